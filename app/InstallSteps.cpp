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
#include "alignment/FixedFolder.h"
#include "app/ModuleSwap.h"
#include "alignment/TableJournal.h"
#include "app/StartFailureText.h"
#include "app/V_Main.h"
#include "engine/DBEngine.h"
#include "ftp/FtpErrors.h"
#include "platform/FileSystem.h"
#include "platform/PrivateFolder.h"
#include "platform/ProcessesHolding.h"
#include "platform/Rights.h"
#include "platform/Shell.h"
#include "platform/Wildcard.h"
#include "platform/WinPath.h"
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

// The opened work folder no longer reachable as itself (renamed, or its
// name taken by another).
std::string NotTheSameFolderLine(const std::string& folder) {
  return " Cartella temporanea non sicura, non usata: " + folder + " (non è più la stessa cartella)";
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
      packageFolder_(programDir_),
      trust_(signing.RootKeyHex.empty()
                 ? std::nullopt
                 : std::optional<TrustSettings>({ParsePublicKey(signing.RootKeyHex), signing.Floor, signing.MaxJump})),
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
  // The window stays alive while the client waits on the network, as at
  // every block; "Uscita" then (or closing the window) ends the download.
  ftpClient1_.OnWork = [this](void* sender, TWorkMode mode, int64_t count) {
    window_.FtpClient1Work(sender, mode, count);
    if (window_.TerminateRequested()) ftpClient1_.Abort();
  };
  ftpClient1_.OnWaiting = [this] {
    window_.ProcessMessages();
    if (window_.TerminateRequested()) ftpClient1_.Abort();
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
  // A run killed while it replaced a file leaves that file whole but a
  // name of its own beside it: swept here, in the folders the steps write.
  for (const std::string& folder : {work_.Folders.ProductDir, work_.Folders.ProductDir + "ArchiviVuoti",
                                    work_.Folders.ProductDir + "CriptaCF", programDir_,
                                    ExtractFilePath(TDBEngine::DefaultConfigFile)}) {
    if (!IsLink(ExcludeTrailingBackslash(folder))) SweepReplaceLeftovers(folder);
  }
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

  // "Uscita" during a step: the sequence goes no further.
  if (window_.TerminateRequested()) return;
  window_.Press(TStepButton::BtnZAV);
  if (window_.TerminateRequested()) return;
  window_.Press(TStepButton::BtnAlias);
  window_.AddLogLine(" Installazione terminata.");
  window_.BarrazzaTotale().SetPosition(0);
  window_.SetButtonCaption(TStepButton::BtnAvanti, "Fine");
}

void InstallSteps::BtnDBEClick() {
  engineSetupStarted_ = false;
  const Package package{"dbe_2018.zip", "\\dbe_2018.zip", " Controllo DBE...", " Inizio download DBE dal web...",
                        " Fine download DBE", "DBE"};
  const Fetched fetched = FetchAndUnpack(package);
  if (!fetched.Trusted) return;
  window_.BarrazzaTotale().StepIt();
  window_.AddLogLine(" Fine decompressione del file scaricato");
  window_.AddLogLine(Separator);
  window_.AddLogLine(" Avvio installazione DBE");
  window_.AddLogLine(Separator);
  // Started through the shell (which asks for elevation) from the private
  // folder it was unpacked into, and left to run on its own; a start that
  // fails says why.
  if (!WorkFolderIsPrivate()) return;
  const std::string setupName = "\\Dbe_2018\\Setup.exe";
  // The setup outlives this run's handle on the folder: it is given the
  // folder's present name, checked to be the folder opened.
  const std::string folder = runFolder_.FinalPath();
  if (folder.empty()) {
    window_.AddLogLine(NotTheSameFolderLine(work_.Folders.InstTempDir));
    return;
  }
  engineSetup_ = ShellStart(folder + setupName, "", folder + "\\Dbe_2018");
  engineSetupStarted_ = engineSetup_.Started();
  const std::string setup = work_.Folders.InstTempDir + setupName;
  Json started = Json::Object();
  started.Set("program", setup).Set("started", engineSetupStarted_);
  if (!engineSetupStarted_) started.Set("error", engineSetup_.Error());
  journal_.Set("engine setup", std::move(started));
  if (!engineSetupStarted_) window_.AddLogLine(EngineSetupNotStartedLine(setup, engineSetup_.Error()));
  if (fetched.Unpacked && engineSetupStarted_) RecordRelease(package, fetched.Release);
}

void InstallSteps::BtnZAVClick() {
  const Package package{"ZAV.ZIP", "\\ZAV.ZIP", " Controllo ZAV...", " Inizio download ZAV dal web...",
                        " Fine download ZAV", "ZAV"};
  moduleUnpacked_ = false;
  const Fetched fetched = FetchAndUnpack(package);
  if (!fetched.Trusted) return;
  moduleUnpacked_ = fetched.Unpacked;
  window_.AddLogLine(" Fine decompressione del file scaricato");
  window_.AddLogLine(Separator);
  // Only a package unpacked whole is copied: a part of a release never
  // stands beside the rest of another.
  if (!fetched.Unpacked) {
    window_.AddLogLine(" Pacchetto non decompresso per intero: nessun file copiato in " + work_.Folders.ProductDir);
    window_.AddLogLine(Separator);
    return;
  }
  if (CopyModuleFiles()) RecordRelease(package, fetched.Release);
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
                        AliasStepFolders{work_.Folders.ProductDir, RunDir(), moduleUnpacked_ && !RunDir().empty()});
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

// Instead of the box that asks the user to say when the setup has ended.
void InstallSteps::WaitForEngineSetup() {
  WaitForEngineSetupEnd();
  journal_.Set("engine setup", "waited for its end");
}

void InstallSteps::WaitForEngineSetupEnd() {
  while (!engineSetup_.WaitForEnd(100)) window_.ProcessMessages();
}

void InstallSteps::AllineaVersioneClick() { alignment_->AllineaVersioneClick(); }

// The steps both download buttons share, up to the end of the unpacking.
// The package is downloaded into InstTempDir, a folder only this user can
// write, emptied first so that what the step goes on to copy or start comes
// from this package alone. It is then opened once: the check reads that
// open file and the unpacking reads it again through a second handle on the
// same file, so nothing can change between the two. With a root key the
// release statement comes first, and the package is downloaded only when
// the statement is good. Not trusted (a root key is set and the statement
// or the package is not good, or the folder is not private): the package is
// deleted and the step unpacks, copies and starts nothing. When the package
// folder holds the package, the statements and the package are copied from
// there instead, and no connection is made.
InstallSteps::Fetched InstallSteps::FetchAndUnpack(const Package& package) {
  fromFolder_ = TakesFromPackageFolder(package);
  if (!fromFolder_) {
    try {
      if (!ConnectToServer()) return {};
    } catch (const std::exception& error) {
      journal_.Outcome().DownloadFailed = true;
      journal_.Add("packages", PackageEntry(package).Set("outcome", "not downloaded").Set("reason", error.what()));
      throw;
    }
  }
  window_.AddLogLine(Separator);
  window_.AddLogLine(package.CheckText);
  window_.BarrazzaTotale().StepIt();
  window_.AddLogLine(fromFolder_ ? " Inizio copia " + package.Label + " da " + packageFolder_.PathOf(package.RemoteName)
                                 : package.StartText);
  window_.Barrazza().SetPosition(0);

  Fetched fetched;
  bool usable = WorkFolderIsPrivate();
  const std::string localFile = RunDir() + package.LocalName;
  bool downloaded = false;
  std::shared_ptr<WinFile> file;
  std::optional<ReleaseStatement> release;
  if (usable && !EmptyFolder(RunDir())) {
    window_.AddLogLine(" Cartella temporanea non svuotata, non usata: " + work_.Folders.InstTempDir);
    usable = false;
  }
  reason_.clear();
  bool statementGood = false;
  if (usable) {
    if (trust_) release = TrustedRelease();
    statementGood = release.has_value();
    if (!trust_ || release) {
      // A copy is bounded by the size the statement gives; a download by
      // the client's own bounds.
      const vorn::PackageEntry* entry = release ? release->Find(package.RemoteName) : nullptr;
      downloaded = Download(package, entry ? entry->Size : ftpClient1_.MaxRetrievalWithoutSize);
      if (auto opened = std::make_shared<WinFile>(); opened->TryOpen(localFile, FileOpen::Read)) file = opened;
    }
    if (release && !(downloaded && file && PackageMatches(*release, package, *file))) release.reset();
  }
  packageFolder_.Close();
  // "Uscita" during the download: nothing more is done with the package.
  const bool ending = window_.TerminateRequested();
  fetched.Trusted = usable && !ending && (!trust_ || release.has_value());
  fetched.Release = release ? release->Release : 0;
  if (release && !ending) runRelease_ = release->Release;
  if (usable && !fetched.Trusted) {
    if (!ending) RecordPackage(package, {usable, statementGood, downloaded}, fetched, file.get(), release);
    if (!ending) window_.AddLogLine(" Pacchetto non verificato: " + package.RemoteName);
    file.reset();
    DeleteFile(localFile);
  } else if (fetched.Trusted && downloaded) {
    window_.BarrazzaTotale().StepIt();
  }

  window_.AddLogLine(fromFolder_ ? " Fine copia " + package.Label : package.EndText);
  window_.AddLogLine(Separator);
  if (!usable) RecordPackage(package, {usable, statementGood, downloaded}, fetched, nullptr, release);
  if (fetched.Trusted) {
    window_.AddLogLine(" Inizio decompressione del file scaricato");
    RecordPackage(package, {usable, statementGood, downloaded}, fetched, file.get(), release);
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
// one reached through a link, is not used. The folder found private is kept
// open for the rest of the run.
bool InstallSteps::WorkFolderIsPrivate() {
  if (runFolder_.IsOpen()) {
    if (!RunDir().empty()) return true;
    window_.AddLogLine(NotTheSameFolderLine(work_.Folders.InstTempDir));
    return false;
  }
  const PrivateFolderState state = OpenPrivateFolder(work_.Folders.InstTempDir, runFolder_);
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

// The open InstTempDir as a path that reaches it through its handle; empty
// when it is not open (nothing is then read from or written to it).
std::string InstallSteps::RunDir() const { return runFolder_.Path(); }

// The step takes its files from the package folder when the folder holds
// its package. A program without a root key never does: it checks nothing,
// and would install whatever anyone left there. A link at the folder is
// refused, and the step then takes nothing from anywhere: whoever filled the
// folder meant the workstation to use it, not the server.
bool InstallSteps::TakesFromPackageFolder(const Package& package) {
  packageFolder_.Close();
  if (!packageFolder_.Present()) return false;
  if (!trust_) {
    window_.AddLogLine(" Cartella dei pacchetti ignorata: " + packageFolder_.Path() +
                       " (programma senza chiave di verifica)");
    return false;
  }
  if (!packageFolder_.Open()) {
    if (!packageFolder_.IsLink()) return false;  // a file of that name, no folder
    window_.AddLogLine(" Collegamento non ammesso, non usato: " + packageFolder_.Path());
    return true;
  }
  if (packageFolder_.Holds(package.RemoteName)) return true;
  packageFolder_.Close();
  return false;
}

// Copied as the download goes: the per-item bar follows the bytes, the
// window stays alive, and "Uscita" stops the copy.
void InstallSteps::CopyFromPackageFolder(const std::string& name, const std::string& local, int64_t limit) {
  PackageFolder::Events events;
  events.Begin = [this](int64_t size) {
    work_.ExpectedDownloadSize = static_cast<int32_t>(static_cast<uint32_t>(size));
    window_.FtpClient1WorkBegin(&packageFolder_, wmRead, size);
  };
  events.Work = [this](int64_t count) { window_.FtpClient1Work(&packageFolder_, wmRead, count); };
  events.Stop = [this] { return window_.TerminateRequested(); };
  try {
    packageFolder_.Copy(name, local, limit, events);
  } catch (const FileError& error) {
    if (error.Code() == ERROR_CANT_ACCESS_FILE)
      window_.AddLogLine(" Collegamento non ammesso, non usato: " + packageFolder_.PathOf(name));
    throw;
  }
}

// False when "Uscita" ended the connecting: the step then ends quietly, as
// the program does.
bool InstallSteps::ConnectToServer() {
  if (ftpClient1_.Connected()) ftpClient1_.Disconnect();
  ftpClient1_.Host = server_.Host;
  ftpClient1_.Username = server_.Username;
  ftpClient1_.Password = server_.Password;
  ftpClient1_.Port = server_.Port;
  ftpClient1_.TransferTimeout = server_.TransferTimeout;
  ftpClient1_.UseTLS = server_.TlsRequired ? utUseRequireTLS : utNoTLSSupport;
  ftpClient1_.TLSTrust = TlsTrust{"", server_.TlsPin};
  // Connect raises when it fails; one that returns without a connection is
  // tried again, but not for ever.
  for (int attempt = 0; attempt < MaxConnectAttempts; ++attempt) {
    try {
      ftpClient1_.Connect();
    } catch (const EFtpAborted&) {
      return false;
    }
    if (ftpClient1_.Connected()) return true;
  }
  throw ENotConnected();
}

std::string InstallSteps::RemotePath(const Package& package) const {
  return server_.SiteFolder + "/Area_Download/" + package.RemoteName;
}

// A failed download does not end the step: the unpacking goes on with what
// an earlier run left. It is logged, so that the technician knows.
bool InstallSteps::Download(const Package& package, int64_t limit) {
  const std::string remoteFile = RemotePath(package);
  try {
    if (fromFolder_) {
      CopyFromPackageFolder(package.RemoteName, RunDir() + package.LocalName, limit);
    } else {
      work_.ExpectedDownloadSize = static_cast<int32_t>(static_cast<uint32_t>(ftpClient1_.Size(remoteFile)));
      ftpClient1_.Get(remoteFile, RunDir() + package.LocalName, true, true);
    }
    return true;
  } catch (const std::exception& error) {
    reason_ = OnOneLine(error.what());
    window_.AddLogLine((fromFolder_ ? " Errore nella copia: " : " Errore nel download: ") + reason_);
    return false;
  }
}

// The statements come over the same connection before the package: the
// key statement, which must follow from the built-in root and be no older
// than one seen here, then the release statement, which a key it lists must
// have signed (TrustCheck). A newer key statement lowers the releases it
// names first. A statement the server lacks counts as a bad one; an expired
// one has a line of its own, so that a mirror left behind is noticed.
std::optional<ReleaseStatement> InstallSteps::TrustedRelease() {
  InstalledReleases installed(work_.Folders.ProductDir + ReleaseFileName);
  InstalledReleases seen(work_.Folders.ProductDir + TrustFileName,
                         "The newest root change and key statement accepted here (root N, keys N)");
  for (InstalledReleases* file : {&installed, &seen}) {
    try {
      file->Load();
    } catch (const ESignatureError&) {
      window_.AddLogLine(" File dei rilasci illeggibile: " + file->Path());
      reason_ = "cannot read " + file->Path();
      return std::nullopt;
    }
  }
  std::string keysText, releaseText;
  try {
    keysText = FetchStatement(KeyStatementName, kKeyStatementLimit);
    releaseText = FetchStatement(ReleaseStatementName, kReleaseStatementLimit);
  } catch (const std::exception& error) {
    reason_ = std::string("no key or release statement: ") + OnOneLine(error.what());
    return std::nullopt;
  }
  try {
    const TrustedKeys keys = CheckKeys(trust_->Root, keysText, {seen.Highest("root"), seen.Highest("keys")});
    try {
      if (keys.Statement.Version > seen.Highest("keys")) {
        for (const auto& [name, lowered] : keys.Statement.Lowered) installed.Lower(name, lowered);
      }
      seen.Record("root", keys.RootVersion);
      seen.Record("keys", keys.Statement.Version);
    } catch (const ESignatureError&) {
      window_.AddLogLine(" Impossibile registrare il rilascio in " + seen.Path());
      reason_ = "cannot write " + seen.Path();
      return std::nullopt;
    }
    ReleaseStatement release = CheckReleaseStatement(keys, releaseText, *trust_, installed.HighestOfAll(), TodayUtc());
    // Packages of one run come from one release.
    if (runRelease_ && release.Release != *runRelease_) {
      reason_ = "release " + std::to_string(release.Release) + " is not the run's release " +
                std::to_string(*runRelease_);
      return std::nullopt;
    }
    return release;
  } catch (const ETrustRefused& refusal) {
    reason_ = std::string(VerdictName(refusal.Verdict())) + ": " + refusal.what();
    if (refusal.Verdict() == TrustVerdict::Expired) {
      const ReleaseStatement expired = ReadReleaseStatement(releaseText);
      window_.AddLogLine(" Pacchetto non verificato: rilascio " + std::to_string(expired.Release) + " scaduto il " +
                         FormatDate(expired.Expires));
    }
  }
  return std::nullopt;
}

// Into InstTempDir (downloaded, or copied from the package folder), read
// whole and deleted; raises when it cannot be fetched or is longer than
// limit.
std::string InstallSteps::FetchStatement(const std::string& name, size_t limit) {
  const std::string remote = server_.SiteFolder + "/Area_Download/" + name;
  const std::string local = RunDir() + "\\" + name;
  DeleteFile(local);
  if (!fromFolder_) {
    // The bar's maximum when the transfer does not tell it: this file's size.
    work_.ExpectedDownloadSize = -1;
    try {
      const int64_t size = ftpClient1_.Size(remote);
      if (size > static_cast<int64_t>(limit)) throw ESignatureError(name + " is too long");
      work_.ExpectedDownloadSize = static_cast<int32_t>(size);
    } catch (const ESignatureError&) {
      throw;
    } catch (const std::exception&) {
    }
  }
  try {
    if (fromFolder_) {
      CopyFromPackageFolder(name, local, static_cast<int64_t>(limit));
    } else {
      ftpClient1_.Get(remote, local, true, true);
    }
    std::string text = ReadWholeFile(local, limit);
    DeleteFile(local);
    return text;
  } catch (...) {
    DeleteFile(local);
    throw;
  }
}

// The package downloaded is the one its release statement names.
bool InstallSteps::PackageMatches(const ReleaseStatement& release, const Package& package, WinFile& file) {
  const PackageCheck check = CheckPackage(release, package.RemoteName, file, [this] { window_.ProcessMessages(); });
  if (!check.Good()) reason_ = check.Reason;
  return check.Good();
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
  zipUnpacker1_.SetExtrBaseDir(RunDir() + "\\");
  // Whole: no error recorded and every record extracted (the list counts
  // the files, the folders apart).
  return zipUnpacker1_.Extract() == 0 &&
         zipUnpacker1_.SuccessCnt() == zipUnpacker1_.Count() + zipUnpacker1_.DirOnlyCnt();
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

namespace {

constexpr const char* ModuleFiles[] = {"Pontex.exe", "Vorn.ico",        "VornZAV.exe", "Riservo.exe", "Quadra.exe",
                                       "Librax.dll", "Oriolo_2022.exe", "Livella.exe", "Stemma.png"};

std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

}  // namespace

// A running module holds its programs: on Windows they cannot be replaced
// until it ends. Who holds them is logged and the technician is asked to
// close them; "Annulla" leaves the module as it is.
bool InstallSteps::ModuleFilesFree() {
  std::vector<std::string> targets;
  for (const char* name : ModuleFiles) targets.push_back(work_.Folders.ProductDir + name);
  for (;;) {
    const THeldFiles held = FilesHeld(targets);
    if (held.Empty()) return true;
    const std::string who = held.Programs.empty() ? Joined(held.Files) : Joined(held.Programs);
    window_.AddLogLine(" File del modulo in uso: " + who);
    if (!window_.AskRetry("Chiudere i programmi che usano i file del modulo: " + who +
                          "\nPremere Riprova dopo averli chiusi, Annulla per non aggiornare il modulo.")) {
      window_.AddLogLine(" Aggiornamento del modulo annullato");
      window_.AddLogLine(Separator);
      return false;
    }
  }
}

// True when every file was copied: only then is the release recorded.
// The templates are not programs (the alignment reads them, the archive
// takes copies): they go through the shell as before, file by file. The
// module's programs are replaced all or none (ModuleSwap); a name the
// package lacks is left to the shell, which reports it, and the rest are
// still replaced together. A swap stopped by a kill is finished or rolled
// back here, at the next run. The journal gets every file the copies leave
// (name, size, SHA-256, and whether it replaced one), and the shortcuts.
bool InstallSteps::CopyModuleFiles() {
  ModuleSwap(work_.Folders.ProductDir, {std::begin(ModuleFiles), std::end(ModuleFiles)}).Recover();
  if (!ModuleFilesFree()) return false;
  const std::string source = RunDir();
  if (source.empty()) return false;
  // A link at the product folder or at its templates' folder would take
  // the programs anywhere: nothing is copied through one.
  if (RefusedLink(window_, work_.Folders.ProductDir) ||
      RefusedLink(window_, work_.Folders.ProductDir + "ArchiviVuoti")) {
    return false;
  }
  struct Copied {
    std::string Source;
    std::string Target;
    bool Existed = false;
  };
  auto noted = [](const std::string& from, const std::string& target) {
    return Copied{from, target, FileExists(target)};
  };
  std::vector<Copied> files;
  const std::string templates = source + "\\ArchiviVuoti";
  for (const DirEntry& entry : ListDirectory(templates)) {
    if (!entry.IsDirectory)
      files.push_back(noted(templates + "\\" + entry.Name, work_.Folders.ProductDir + "ArchiviVuoti\\" + entry.Name));
  }
  for (const char* name : ModuleFiles)
    files.push_back(noted(source + "\\" + name, work_.Folders.ProductDir + name));
  bool copied =
      ShellFileOp(ShellOwner, source + "\\ArchiviVuoti\\*.*", work_.Folders.ProductDir + "ArchiviVuoti", "Copy") == 0;
  SetProductRightsOfFolder(work_.Folders.ProductDir + "ArchiviVuoti", ProductItem::Folder, ProductItem::Setting);
  std::vector<std::string> present;
  for (const char* name : ModuleFiles) {
    if (FileExists(source + "\\" + name)) {
      present.emplace_back(name);
    } else {
      ShellFileOp(ShellOwner, source + "\\" + name, work_.Folders.ProductDir, "Copy");
      copied = false;
    }
  }
  ModuleSwap module(work_.Folders.ProductDir, std::move(present));
  copied = module.Install(source + "\\") && copied;
  window_.BarrazzaTotale().StepIt();

  const std::string desktop = GetDesktopFolder();
  std::vector<Copied> shortcuts;
  for (const char* name : {"\\Vorn_ZAV.lnk", "\\Oriolo_2022.lnk"}) {
    shortcuts.push_back(noted(source + name, desktop + name));
    ShellFileOp(ShellOwner, source + name, desktop, "Copy");
  }
  window_.AddLogLine(" File copiato in " + work_.Folders.ProductDir);
  window_.AddLogLine(Separator);

  for (const auto& [list, copies] : {std::pair{"files", &files}, std::pair{"shortcuts", &shortcuts}}) {
    for (const Copied& copy : *copies) {
      if (FileExists(copy.Source)) journal_.Add(list, StepJournal::FileEntry(copy.Target, copy.Existed));
    }
  }
  return copied;
}

// A package's name and where it comes from (the server and path, no
// password; or the file in the package folder).
Json InstallSteps::PackageEntry(const Package& package) const {
  Json entry = Json::Object();
  entry.Set("name", package.RemoteName)
      .Set("source", fromFolder_ ? packageFolder_.PathOf(package.RemoteName)
                                 : "ftp://" + server_.Username + "@" + server_.Host + ":" +
                                       std::to_string(server_.Port) + RemotePath(package));
  return entry;
}

// The package as the step found it: its size and SHA-512 when it came, its
// release and the fingerprint of the key that signed the release when
// trusted, and otherwise why it was not used.
void InstallSteps::RecordPackage(const Package& package, const Progress& progress, const Fetched& fetched,
                                 WinFile* file, const std::optional<ReleaseStatement>& release) {
  Json entry = PackageEntry(package);
  if (file && progress.Downloaded) {
    try {
      int64_t size = 0;
      const Digest digest = PackageDigest(*file, size, [this] { window_.ProcessMessages(); });
      entry.Set("size", size).Set("sha512", ToHex(digest));
    } catch (const std::exception&) {
    }
  }
  if (!progress.Usable) {
    entry.Set("outcome", "not downloaded").Set("reason", "the temporary folder cannot be used");
    journal_.Outcome().DownloadFailed = true;
  } else if (trust_ && !progress.StatementGood) {
    entry.Set("outcome", "refused").Set("reason", reason_);
    journal_.Outcome().PackageRefused = true;
  } else if (!progress.Downloaded) {
    entry.Set("outcome", "download failed").Set("reason", reason_);
    journal_.Outcome().DownloadFailed = true;
  } else if (!fetched.Trusted) {
    entry.Set("outcome", "refused").Set("reason", reason_);
    journal_.Outcome().PackageRefused = true;
  } else if (release) {
    entry.Set("release", release->Release).Set("key", KeyFingerprint(release->SigningKey)).Set("outcome", "verified");
  } else {
    entry.Set("outcome", "not signed (no root key in this build)");
  }
  journal_.Add("packages", std::move(entry));
}

}  // namespace vorn
