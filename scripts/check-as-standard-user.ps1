# SetupZAV.exe on a Windows machine as a technician runs it, as a newly made
# standard user (in Users only, never an administrator), driven by the
# scripted-run variables (app/ScriptedRun.h), its packages served by
# pyftpdlib on 127.0.0.1:
#   1. a first installation (release 1);
#   2. an update to release 2 while a file of the module (Librax.dll) is held
#      open by another program: the copy reports the system's error in its
#      box and the file keeps its old content;
#   3. the same update once the file is free: the module is release 2.
# Run by .github/workflows/windows.yml as the runner's administrator; needs
# a real Windows machine (users, logons, sharing modes), not wine.
#
#   check-as-standard-user.ps1 -Program SetupZAV.exe -Python PYTHON3 -Served FOLDER -Work FOLDER
#
# FOLDER\1 and FOLDER\2 are the served roots of the two releases
# (scripts/make-packages FOLDER\N\vorn\Area_Download --templates N).
# Each run's output (the answered boxes and the log) is kept as WORK\NAME.txt.
param(
  [Parameter(Mandatory)] [string] $Program,
  [Parameter(Mandatory)] [string] $Python,
  [Parameter(Mandatory)] [string] $Served,
  [Parameter(Mandatory)] [string] $Work
)
$ErrorActionPreference = 'Stop'
$source = Split-Path -Parent $PSScriptRoot
$user = 'vorntech'
$product = 'C:\VornZAV'

New-Item -ItemType Directory -Force $Work | Out-Null
# The user writes its output here and runs the program from here.
icacls $Work /grant '*S-1-1-0:(OI)(CI)M' | Out-Null
$bin = Join-Path $Work 'bin'
New-Item -ItemType Directory -Force $bin | Out-Null
Copy-Item $Program $bin
$setup = Join-Path $bin 'SetupZAV.exe'

# A password of this run only.
$password = 'Vz1!' + -join ((48..57) + (65..90) + (97..122) | Get-Random -Count 20 | ForEach-Object { [char]$_ })
net user $user $password /add /y | Out-Null
if ($LASTEXITCODE -ne 0) { throw "net user $user /add failed" }
$credential = New-Object System.Management.Automation.PSCredential(".\$user", (ConvertTo-SecureString $password -AsPlainText -Force))
$servers = @()

function Fail([string] $why) { throw "check-as-standard-user: $why" }

# pyftpdlib on a free port of 127.0.0.1 serving one release; its port.
function Start-Server([string] $release) {
  $ready = Join-Path $Work "ready-$release"
  $server = Start-Process $Python -PassThru -NoNewWindow -RedirectStandardOutput (Join-Path $Work "server-$release.out") `
    -RedirectStandardError (Join-Path $Work "server-$release.txt") `
    -ArgumentList @("$source\scripts\ftp-server.py", '--root', (Join-Path $Served $release), '--port', '0', '--ready-file', $ready)
  $script:servers += $server
  for ($i = 0; $i -lt 150 -and -not (Test-Path $ready); $i++) { Start-Sleep -Milliseconds 100 }
  if (-not (Test-Path $ready)) { Fail "the FTP server of release $release did not start" }
  return ((Get-Content $ready) -split ' ')[1]
}

# One scripted run of the program as the user ("BtnAvanti": the whole
# sequence); its output as text.
function Invoke-Setup([string] $name, [string] $port) {
  $out = Join-Path $Work "$name.txt"
  $batch = Join-Path $Work "$name.cmd"
  $temp = "C:\Users\$user\AppData\Local\Temp"
  # The variables are set here rather than inherited: the user's own
  # temporary folder, the server, the script.
  @(
    '@echo off'
    "if not exist `"$temp`" mkdir `"$temp`""
    "set `"TEMP=$temp`""
    "set `"TMP=$temp`""
    'set "VORN_FTP_HOST=127.0.0.1"'
    "set `"VORN_FTP_PORT=$port`""
    'set "VORN_SCRIPT_PASSWORD=quimbel"'
    'set "VORN_SCRIPT_PRESS=BtnAvanti"'
    "set `"VORN_SCRIPT_SCREENSHOT=$Work\$name.png`""
    "`"$setup`" >`"$out`" 2>&1"
    "echo exit %ERRORLEVEL%>>`"$out`""
  ) | Set-Content -Encoding ascii $batch
  $run = Start-Process cmd.exe -ArgumentList '/c', "`"$batch`"" -Credential $credential -LoadUserProfile `
    -WorkingDirectory $bin -PassThru
  if (-not $run.WaitForExit(600000)) {
    Stop-Process -Id $run.Id -Force
    Fail "$name did not end within 10 minutes"
  }
  $text = Get-Content -Raw -Encoding utf8 $out
  Write-Host "----- $name -----"
  Write-Host $text
  if ($text -notmatch 'exit 0') { Fail "$name did not end with status 0" }
  return $text
}

function Release-Of-Librax { return (Get-Content -Raw (Join-Path $product 'Librax.dll')) }

try {
  if ((net localgroup Administrators) -contains $user) { Fail "$user is an administrator" }
  $port1 = Start-Server '1'
  $port2 = Start-Server '2'

  $first = Invoke-Setup 'first-installation' $port1
  if ($first -notmatch 'Installazione terminata\.') { Fail 'the first installation did not end' }
  if (-not (Test-Path (Join-Path $product 'VornZAV.exe'))) { Fail "no $product\VornZAV.exe" }
  if ((Release-Of-Librax) -notmatch 'release 1') { Fail 'Librax.dll is not release 1' }

  # Another program holds the file open, sharing reading only.
  $held = [System.IO.File]::Open((Join-Path $product 'Librax.dll'), 'Open', 'Read', 'Read')
  try {
    $busy = Invoke-Setup 'update-file-held-open' $port2
  } finally {
    $held.Dispose()
  }
  if ($busy -notmatch '\[Error Copying File or Folder\][^\r\n]*Librax\.dll') { Fail 'the held file gave no error box' }
  if ((Release-Of-Librax) -notmatch 'release 1') { Fail 'the held Librax.dll lost its content' }

  $update = Invoke-Setup 'update' $port2
  if ($update -notmatch 'Installazione terminata\.') { Fail 'the update did not end' }
  if ((Release-Of-Librax) -notmatch 'release 2') { Fail 'Librax.dll is not release 2 after the update' }
  Write-Host 'check-as-standard-user: first installation, update with a file held open, update: as expected'
} finally {
  foreach ($server in $servers) { Stop-Process -Id $server.Id -Force -ErrorAction SilentlyContinue }
  net user $user /delete | Out-Null
}
