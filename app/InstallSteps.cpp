// The installation steps. Each one logs its progress, steps the overall bar
// at fixed points and leaves expected failures in the log; an error that is
// not expected (no connection to the server) ends the step and reaches the
// window's error box.
#include "app/InstallSteps.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>
#include <vector>

#include "alignment/AliasConfiguration.h"
#include "alignment/TableJournal.h"
#include "app/V_Main.h"
#include "engine/DBEngine.h"
#include "platform/FileSystem.h"
#include "platform/PrivateFolder.h"
#include "platform/Shell.h"
#include "platform/Wildcard.h"
#include "platform/WinFile.h"
#include "signature/InstalledReleases.h"

namespace vorn {

namespace {

const std::string Separator = " ****************************************";
constexpr int ShellOwner = 128;

std::string TrimBlanks(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// The text on one log line: a server's reply comes with CR LF after each of
// its lines, and every line break (CR LF, a lone CR or LF, and the other
// breaks the log pane would honour) becomes one blank; breaks at the end go.
std::string OnOneLine(const std::string& text) {
  std::string line;
  size_t pending = 0;  // breaks seen since the last character kept
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    size_t breakSize = 0;
    if (c == '\r') breakSize = (i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
    else if (c == '\n' || c == '\v' || c == '\f') breakSize = 1;
    else if (text.compare(i, 2, "\xC2\x85") == 0) breakSize = 2;  // NEL
    else if (text.compare(i, 3, "\xE2\x80\xA8") == 0 || text.compare(i, 3, "\xE2\x80\xA9") == 0) breakSize = 3;
    if (breakSize > 0) {
      ++pending;
      i += breakSize;
      continue;
    }
    line.append(std::exchange(pending, 0), ' ');
    line += text[i++];
  }
  return line;
}

}  // namespace

bool IsEngineLocalShareSet(TSession& session) {
  std::vector<std::string> params;
  session.GetConfigParams("\\SYSTEM\\INIT", "", params);
  std::string value;
  for (const std::string& line : params) {
    const size_t equals = line.find('=');
    if (equals != std::string::npos && SameText(line.substr(0, equals), "LOCAL SHARE")) {
      value = line.substr(equals + 1);
      break;
    }
  }
  value = TrimBlanks(value);
  std::transform(value.begin(), value.end(), value.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
  return value == "TRUE";
}

bool IsEngineLocalShareSet() { return IsEngineLocalShareSet(DefaultSession()); }

InstallSteps::InstallSteps(TSetup_ZAV& window, DownloadServer server, std::string programDir,
                           const PackageSigning& signing)
    : window_(window),
      work_(window.Work()),
      server_(std::move(server)),
      programDir_(programDir.empty() ? GetProgramFolder() : std::move(programDir)),
      packageKey_(signing.KeyHex.empty() ? std::nullopt : std::optional<PublicKey>(ParsePublicKey(signing.KeyHex))),
      zipUnpacker1_(&window, &window.ZipDialogs()),
      sessionVORN_("SessionVORN_1"),
      principale_(sessionVORN_),
      database1_(sessionVORN_),
      sql_(sessionVORN_),
      journal_(window.Work()) {
  // The settings the window gives its components once, for the whole run.
  ftpClient1_.IPVersion = IpV4;
  ftpClient1_.AutoLogin = true;
  ftpClient1_.ListenTimeout = 100000;
  ftpClient1_.UseExtensionDataPort = true;
  ftpClient1_.OnStatus = [this](void* sender, TFtpStatus status, const std::string& text) {
    window_.FtpClient1Status(sender, status, text);
  };
  ftpClient1_.OnWorkBegin = [this](void* sender, TWorkMode mode, int64_t max) {
    window_.FtpClient1WorkBegin(sender, mode, max);
  };
  ftpClient1_.OnWork = [this](void* sender, TWorkMode mode, int64_t count) {
    window_.FtpClient1Work(sender, mode, count);
  };

  zipUnpacker1_.SetExtrOptions(ExtrDirNames | ExtrOverWrite | ExtrForceDirs);
  zipUnpacker1_.OnProgress = [this](void* sender, TZUProgressDetails& details) {
    window_.ZipUnpacker1Progress(sender, details);
  };

  sessionVORN_.SetPrivateDir("C:\\");
  principale_.SetDatabaseName("Calanco");
  database1_.SetDatabaseName("Tab");
  database1_.SetAliasName("ZAV");
  sql_.SetDatabaseName("Calanco");
  alignment_ = std::make_unique<ArchiveAlignment>(window_, sessionVORN_, principale_, sql_, programDir_);
  alignment_->OnTable = [this](const TableOutcome& outcome) {
    journal_.Add("tables", TableJournalEntry(outcome));
    if (outcome.Result == TableOutcome::TResult::Failed || outcome.Result == TableOutcome::TResult::Ended)
      journal_.Outcome().TablesNotAligned = true;
  };
}

InstallSteps::~InstallSteps() = default;

// Every press of a step writes its record in the journal; the press of
// "Fine", which only ends the program, writes none.
void InstallSteps::Install() {
  using Step = void (InstallSteps::*)();
  auto install = [this](TStepButton button, Step step) {
    window_.InstallStep(button, [this, step](TStepButton sender) {
      if (sender == TStepButton::BtnAvanti && window_.ButtonCaption(sender) == "Fine") {
        window_.Terminate();
        return;
      }
      journal_.Run(sender, [this, step] { (this->*step)(); });
    });
  };
  install(TStepButton::BtnAvanti, &InstallSteps::BtnAvantiClick);
  install(TStepButton::BtnDBE, &InstallSteps::BtnDBEClick);
  install(TStepButton::BtnZAV, &InstallSteps::BtnZAVClick);
  install(TStepButton::BtnAlias, &InstallSteps::BtnAliasClick);
  install(TStepButton::AllineaVersione, &InstallSteps::AllineaVersioneClick);
}

void InstallSteps::SetUnattended(bool unattended) {
  unattended_ = unattended;
  journal_.SetUnattended(unattended);
}

void InstallSteps::BtnAvantiClick() {
  if (window_.ButtonCaption(TStepButton::BtnAvanti) == "Fine") {
    window_.Terminate();
    return;
  }

  // The engine counts as installed whenever its configuration can be read;
  // the value read decides nothing.
  bool engineFound = true;
  try {
    if (IsEngineLocalShareSet()) IsEngineLocalShareSet();
  } catch (const std::exception&) {
    engineFound = false;
  }

  journal_.Set("engine", engineFound ? "found" : "not found");
  if (engineFound) {
    window_.AddLogLine(Separator);
    window_.AddLogLine(" DBE risulta già installato...");
    for (int i = 0; i < 3; ++i) window_.BarrazzaTotale().StepIt();
  } else {
    engineSetupStarted_ = false;
    window_.Press(TStepButton::BtnDBE);
    // The engine's installer runs on its own: the user says when it is done.
    // When nothing was started (the package was refused), there is nothing
    // to wait for.
    if (engineSetupStarted_ && unattended_) {
      WaitForEngineSetup();
    } else if (engineSetupStarted_) {
      window_.ShowMessageBox(MessageBoxKind::Information,
                             "Attendere fin quando DBE finisce l'installazione. premere OK a termine "
                             "dell'installazione del DBE.");
    }
  }

  window_.Press(TStepButton::BtnZAV);
  window_.Press(TStepButton::BtnAlias);
  window_.AddLogLine(" Installazione terminata.");
  window_.BarrazzaTotale().SetPosition(0);
  window_.SetButtonCaption(TStepButton::BtnAvanti, "Fine");
}

void InstallSteps::BtnDBEClick() {
  engineSetupStarted_ = false;
  const Package package{"dbe_2018.zip", "\\dbe_2018.zip", " Controllo DBE...", " Inizio download DBE dal web...",
                        " Fine download DBE"};
  const Fetched fetched = FetchAndUnpack(package);
  if (!fetched.Trusted) return;
  window_.BarrazzaTotale().StepIt();
  window_.AddLogLine(" Fine decompressione del file scaricato");
  window_.AddLogLine(Separator);
  window_.AddLogLine(" Avvio installazione DBE");
  window_.AddLogLine(Separator);
  // Started from the private folder it was unpacked into, and left to run
  // on its own. Started or not, nothing is logged.
  engineSetupStarted_ = WorkFolderIsPrivate() && StartEngineSetup(work_.Folders.InstTempDir + "\\Dbe_2018\\Setup.exe");
  if (fetched.Unpacked && engineSetupStarted_) RecordRelease(package, fetched.Release);
}

void InstallSteps::BtnZAVClick() {
  const Package package{"ZAV.ZIP", "\\ZAV.ZIP", " Controllo ZAV...", " Inizio download ZAV dal web...",
                        " Fine download ZAV"};
  const Fetched fetched = FetchAndUnpack(package);
  if (!fetched.Trusted) return;
  window_.AddLogLine(" Fine decompressione del file scaricato");
  window_.AddLogLine(Separator);
  CopyModuleFiles();
  if (fetched.Unpacked) RecordRelease(package, fetched.Release);
}

void InstallSteps::BtnAliasClick() {
  bool aliasBefore = true;
  try {
    aliasBefore = DefaultSession().IsAlias(ArchiveAlignment::ModuleAlias);
  } catch (const std::exception&) {
  }
  const bool archiveBefore = DirectoryExists(work_.Folders.ProductDir + "Archivi");
  const bool criptaBefore = DirectoryExists(work_.Folders.ProductDir + "CriptaCF");
  try {
    vorn::BtnAliasClick(window_, DefaultSession(), *alignment_,
                        AliasStepFolders{work_.Folders.ProductDir, work_.Folders.InstTempDir});
  } catch (...) {
    RecordAliasStep(aliasBefore, archiveBefore, criptaBefore);
    throw;
  }
  RecordAliasStep(aliasBefore, archiveBefore, criptaBefore);
}

// What the alias step changed: the alias and the engine's configuration,
// and the folders it made with the files copied into them.
void InstallSteps::RecordAliasStep(bool aliasBefore, bool archiveBefore, bool criptaBefore) {
  bool aliasAfter = aliasBefore;
  try {
    aliasAfter = DefaultSession().IsAlias(ArchiveAlignment::ModuleAlias);
  } catch (const std::exception&) {
  }
  Json alias = Json::Object();
  alias.Set("name", ArchiveAlignment::ModuleAlias);
  if (!aliasBefore && aliasAfter) {
    alias.Set("path", work_.Folders.ProductDir + "Archivi").Set("driver", "NATIVE").Set("added", true);
    journal_.Set("configuration", "saved");
  } else {
    alias.Set("added", false);
  }
  journal_.Set("alias", std::move(alias));
  if (!archiveBefore) RecordFolderFiles(work_.Folders.ProductDir + "Archivi", "files");
  if (!criptaBefore) RecordFolderFiles(work_.Folders.ProductDir + "CriptaCF", "files");
}

// A folder the step made, and the files now in it.
void InstallSteps::RecordFolderFiles(const std::string& folder, const char* list) {
  if (!DirectoryExists(folder)) return;
  journal_.Add("folders created", folder);
  for (const DirEntry& entry : ListDirectory(folder)) {
    if (!entry.IsDirectory) journal_.Add(list, StepJournal::FileEntry(folder + "\\" + entry.Name, false));
  }
}

// Started from the private folder it was unpacked into. The unattended run
// keeps hold of it, to wait for its end.
bool InstallSteps::StartEngineSetup(const std::string& program) {
  const bool started = (unattended_ ? ShellExecuteAndKeep(program, engineSetup_) : ShellExecute(program)) > 32;
  journal_.Set("engine setup", Json::Object().Set("program", program).Set("started", started));
  return started;
}

// Instead of the box that asks the user to say when the setup has ended.
void InstallSteps::WaitForEngineSetup() {
  while (!engineSetup_.WaitFor(std::chrono::milliseconds(100))) window_.ProcessMessages();
  journal_.Set("engine setup", "waited for its end");
}

void InstallSteps::AllineaVersioneClick() { alignment_->AllineaVersioneClick(); }

// The steps both download buttons share, up to the end of the unpacking.
// The package is downloaded into InstTempDir, a folder only this user can
// write, emptied first so that what the step goes on to copy or start comes
// from this package alone. It is then opened once: the check reads that
// open file and the unpacking reads it again through a second handle on the
// same file, so nothing can change between the two. Not trusted (a key is
// set and the package is not good, or the folder is not private): the
// package is deleted and the step unpacks, copies and starts nothing.
InstallSteps::Fetched InstallSteps::FetchAndUnpack(const Package& package) {
  try {
    ConnectToServer();
  } catch (const std::exception& error) {
    journal_.Outcome().DownloadFailed = true;
    journal_.Add("packages", PackageEntry(package).Set("outcome", "not downloaded").Set("reason", error.what()));
    throw;
  }
  window_.AddLogLine(Separator);
  window_.AddLogLine(package.CheckText);
  window_.BarrazzaTotale().StepIt();
  window_.AddLogLine(package.StartText);
  window_.Barrazza().SetPosition(0);

  Fetched fetched;
  const std::string localFile = work_.Folders.InstTempDir + package.LocalName;
  bool usable = WorkFolderIsPrivate();
  bool downloaded = false;
  std::shared_ptr<WinFile> file;
  std::optional<int64_t> release;
  if (usable && !EmptyFolder(work_.Folders.InstTempDir)) {
    window_.AddLogLine(" Cartella temporanea non svuotata, non usata: " + work_.Folders.InstTempDir);
    usable = false;
  }
  reason_.clear();
  if (usable) {
    downloaded = Download(package);
    if (auto opened = std::make_shared<WinFile>(); opened->TryOpen(localFile, FileOpen::Read)) file = opened;
    if (packageKey_ && downloaded && file) release = VerifiedRelease(package, *file);
  }
  fetched.Trusted = usable && (!packageKey_ || release.has_value());
  fetched.Release = release.value_or(0);
  if (usable && !fetched.Trusted) {
    RecordPackage(package, usable, downloaded, fetched, file.get());
    window_.AddLogLine(" Pacchetto non verificato: " + package.RemoteName);
    file.reset();
    DeleteFile(localFile);
  } else if (fetched.Trusted && downloaded) {
    window_.BarrazzaTotale().StepIt();
  }

  window_.AddLogLine(package.EndText);
  window_.AddLogLine(Separator);
  if (!usable) RecordPackage(package, usable, downloaded, fetched, nullptr);
  if (fetched.Trusted) {
    window_.AddLogLine(" Inizio decompressione del file scaricato");
    RecordPackage(package, usable, downloaded, fetched, file.get());
    fetched.Unpacked = Unpack(localFile, std::move(file));
    if (!fetched.Unpacked) journal_.Add("packages not unpacked", package.RemoteName);
    // Closed first: on Windows an open file keeps its name.
    zipUnpacker1_.ReleaseZipFile();
    DeleteFile(localFile);
  }
  window_.Repaint();
  window_.Barrazza().SetPosition(0);
  return fetched;
}

// InstTempDir must be this user's alone: made owner-only when missing, its
// rights for others taken away when it is ours; another user's folder, or
// one reached through a link, is not used.
bool InstallSteps::WorkFolderIsPrivate() {
  const PrivateFolderState state = MakePrivateFolder(work_.Folders.InstTempDir);
  if (state == PrivateFolderState::Private) return true;
  const char* why = "";
  switch (state) {
    case PrivateFolderState::Private: break;
    case PrivateFolderState::NotCreated: why = "non si può creare"; break;
    case PrivateFolderState::NotAFolder: why = "non è una cartella"; break;
    case PrivateFolderState::OtherOwner: why = "appartiene a un altro utente"; break;
    case PrivateFolderState::OpenParent: why = "altri utenti possono sostituirla"; break;
  }
  window_.AddLogLine(" Cartella temporanea non sicura, non usata: " + work_.Folders.InstTempDir + " (" + why + ")");
  return false;
}

void InstallSteps::ConnectToServer() {
  if (ftpClient1_.Connected()) ftpClient1_.Disconnect();
  ftpClient1_.Host = server_.Host;
  ftpClient1_.Username = server_.Username;
  ftpClient1_.Password = server_.Password;
  ftpClient1_.Port = server_.Port;
  ftpClient1_.TransferTimeout = server_.TransferTimeout;
  // Connect raises when it fails; one that returns without a connection is
  // tried again, but not for ever.
  for (int attempt = 0; attempt < MaxConnectAttempts; ++attempt) {
    ftpClient1_.Connect();
    if (ftpClient1_.Connected()) return;
  }
  throw ENotConnected();
}

std::string InstallSteps::RemotePath(const Package& package) const {
  return server_.SiteFolder + "/Area_Download/" + package.RemoteName;
}

// A failed download does not end the step: the unpacking goes on with what
// an earlier run left. It is logged, so that the technician knows.
bool InstallSteps::Download(const Package& package) {
  const std::string remoteFile = RemotePath(package);
  try {
    work_.ExpectedDownloadSize = static_cast<int32_t>(static_cast<uint32_t>(ftpClient1_.Size(remoteFile)));
    ftpClient1_.Get(remoteFile, work_.Folders.InstTempDir + package.LocalName, true, true);
    return true;
  } catch (const std::exception& error) {
    reason_ = OnOneLine(error.what());
    window_.AddLogLine(" Errore nel download: " + reason_);
    return false;
  }
}

// "NAME.sig" comes over the same connection right after the package; a
// signature the server lacks counts as a bad one. The signed release of a
// good package, unless it is below the highest installed here (a downgrade).
std::optional<int64_t> InstallSteps::VerifiedRelease(const Package& package, WinFile& file) {
  const std::string remoteSignature = RemotePath(package) + ".sig";
  const std::string localSignature = work_.Folders.InstTempDir + package.LocalName + ".sig";
  DeleteFile(localSignature);
  std::optional<int64_t> release;
  try {
    // The bar's maximum when the transfer does not tell it: this file's size.
    work_.ExpectedDownloadSize = -1;
    try {
      work_.ExpectedDownloadSize = static_cast<int32_t>(static_cast<uint32_t>(ftpClient1_.Size(remoteSignature)));
    } catch (const std::exception&) {
    }
    ftpClient1_.Get(remoteSignature, localSignature, true, true);
    const PackageCheck check = CheckPackage(*packageKey_, package.RemoteName, file,
                                            ReadWholeFile(localSignature, kSignatureFileLimit),
                                            [this] { window_.ProcessMessages(); });
    reason_ = check.Reason;
    if (check.Good()) {
      InstalledReleases installed(work_.Folders.ProductDir + ReleaseFileName);
      try {
        installed.Load();
        const int64_t highest = installed.Highest(package.RemoteName);
        if (check.Statement->Release >= highest) {
          release = check.Statement->Release;
        } else {
          reason_ = "release " + std::to_string(check.Statement->Release) + " is below the installed release " +
                    std::to_string(highest);
        }
      } catch (const ESignatureError&) {
        reason_ = "the releases file cannot be read: " + installed.Path();
        window_.AddLogLine(" File dei rilasci illeggibile: " + installed.Path());
      }
    }
  } catch (const std::exception& error) {
    reason_ = std::string("no signature: ") + OnOneLine(error.what());
  }
  DeleteFile(localSignature);
  return release;
}

// Read through the open file when there is one; by name otherwise (nothing
// was downloaded: the component reports the missing file as usual).
bool InstallSteps::Unpack(const std::string& localFile, std::shared_ptr<const WinFile> file) {
  zipUnpacker1_.FSpecArgs().clear();
  if (file) {
    zipUnpacker1_.SetZipFile(localFile, std::move(file));
  } else {
    zipUnpacker1_.SetZipFileName(localFile);
  }
  zipUnpacker1_.SetExtrBaseDir(work_.Folders.InstTempDir + "\\");
  return zipUnpacker1_.Extract() == 0;
}

// Once a package has been used (unpacked, and the engine's setup started or
// the module's files copied), its release is the lowest one accepted from
// then on.
void InstallSteps::RecordRelease(const Package& package, int64_t release) {
  if (release <= 0) return;
  InstalledReleases installed(work_.Folders.ProductDir + ReleaseFileName);
  try {
    installed.Load();
    installed.Record(package.RemoteName, release);
  } catch (const ESignatureError&) {
    window_.AddLogLine(" Impossibile registrare il rilascio in " + installed.Path());
  }
}

// The journal gets every file the copies leave (name, size, SHA-256, and
// whether it replaced one), and the shortcuts.
void InstallSteps::CopyModuleFiles() {
  struct Copied {
    std::string Source;
    std::string Target;
    bool Existed = false;
  };
  auto copied = [](const std::string& source, const std::string& target) {
    return Copied{source, target, FileExists(target)};
  };
  std::vector<Copied> files;
  const std::string templates = work_.Folders.InstTempDir + "\\ArchiviVuoti";
  for (const DirEntry& entry : ListDirectory(templates)) {
    if (!entry.IsDirectory)
      files.push_back(copied(templates + "\\" + entry.Name, work_.Folders.ProductDir + "ArchiviVuoti\\" + entry.Name));
  }
  ShellFileOp(ShellOwner, templates + "\\*.*", work_.Folders.ProductDir + "ArchiviVuoti", "Copy");
  for (const char* name : {"\\Pontex.exe", "\\Vorn.ico", "\\VornZAV.exe", "\\Riservo.exe", "\\Quadra.exe",
                           "\\Librax.dll", "\\Oriolo_2022.exe", "\\Livella.exe", "\\Stemma.png"}) {
    files.push_back(copied(work_.Folders.InstTempDir + name, work_.Folders.ProductDir + (name + 1)));
    ShellFileOp(ShellOwner, work_.Folders.InstTempDir + name, work_.Folders.ProductDir, "Copy");
  }
  window_.BarrazzaTotale().StepIt();

  const std::string desktop = GetDesktopFolder();
  std::vector<Copied> shortcuts;
  for (const char* name : {"\\Vorn_ZAV.lnk", "\\Oriolo_2022.lnk"}) {
    shortcuts.push_back(copied(work_.Folders.InstTempDir + name, desktop + name));
    ShellFileOp(ShellOwner, work_.Folders.InstTempDir + name, desktop, "Copy");
  }
  window_.AddLogLine(" File copiato in " + work_.Folders.ProductDir);
  window_.AddLogLine(Separator);

  for (const auto& [list, copies] : {std::pair{"files", &files}, std::pair{"shortcuts", &shortcuts}}) {
    for (const Copied& copy : *copies) {
      if (FileExists(copy.Source)) journal_.Add(list, StepJournal::FileEntry(copy.Target, copy.Existed));
    }
  }
}

// A package's name and where it comes from (the server and path, no password).
Json InstallSteps::PackageEntry(const Package& package) const {
  Json entry = Json::Object();
  entry.Set("name", package.RemoteName)
      .Set("source", "ftp://" + server_.Username + "@" + server_.Host + ":" + std::to_string(server_.Port) +
                         RemotePath(package));
  return entry;
}

// The package as the step found it: its size and SHA-512 when it came, its
// signed release and the key that signed it when trusted, and otherwise why
// it was not used.
void InstallSteps::RecordPackage(const Package& package, bool usable, bool downloaded, const Fetched& fetched,
                                 WinFile* file) {
  Json entry = PackageEntry(package);
  if (file && downloaded) {
    try {
      int64_t size = 0;
      const Digest digest = PackageDigest(*file, size, [this] { window_.ProcessMessages(); });
      entry.Set("size", size).Set("sha512", ToHex(digest));
    } catch (const std::exception&) {
    }
  }
  if (packageKey_) entry.Set("key", KeyFingerprint(*packageKey_));
  if (!usable) {
    entry.Set("outcome", "not downloaded").Set("reason", "the temporary folder cannot be used");
    journal_.Outcome().DownloadFailed = true;
  } else if (!downloaded) {
    entry.Set("outcome", "download failed").Set("reason", reason_);
    journal_.Outcome().DownloadFailed = true;
  } else if (!fetched.Trusted) {
    entry.Set("outcome", "refused").Set("reason", reason_);
    journal_.Outcome().PackageRefused = true;
  } else {
    if (packageKey_) entry.Set("release", fetched.Release);
    entry.Set("outcome", packageKey_ ? "verified" : "not signed (no key in this build)");
  }
  journal_.Add("packages", std::move(entry));
}

}  // namespace vorn
