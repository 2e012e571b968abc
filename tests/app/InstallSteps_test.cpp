// The installation steps end to end: the real window of the front end under
// test (offscreen for Qt), the real FTP client against Debian's pyftpdlib
// serving the demo packages on a port of the test's own, the real zip
// component, engine and alignment.
#include "app/InstallSteps.h"
#include "app/ServerSettings.h"
#include "app/Unattended.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <thread>
#include <tuple>

#include "app/V_Main.h"
#include "engine/DBEngine.h"
#include "engine/DatabaseError.h"
#include "engine/Query.h"
#include "engine/Session.h"
#include "engine/Table.h"
#include "journal/Journal.h"
#include "platform/FileSystem.h"
#include "platform/HostPath.h"
#include "platform/Shell.h"
#include "platform/ShellStart.h"
#include "platform/WinPath.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/Environment.h"
#include "tests/support/HostShell.h"
#include "tests/support/OtherUser.h"
#include "tests/support/RunCommand.h"
#ifdef _WIN32
#include "app/win32/Boxes.h"
#include "app/win32/Dialogs.h"
#include "platform/win32/FaultInjection.h"
#include "platform/win32/Retry.h"
#include "tests/support/HeldFile.h"

#include <windows.h>
#undef CopyFile
#undef DeleteFile
#undef GetFileAttributes
#undef MoveFile
#undef SetFileAttributes
#undef ShellExecute
#endif

namespace vorn {
namespace {

namespace fs = std::filesystem;

fs::path SourceFolder() {
  const char* named = std::getenv("VORN_SOURCE_DIR");
  return named ? fs::path(named) : fs::path(VORN_TEST_SOURCE_DIR);
}

std::string DemoKeyText(const char* name) {
  return test::ScratchFolder::Read(SourceFolder() / "scripts" / "demo-signing-key" / name);
}

// A download server on a free loopback port, stopped with the test.
class DemoServer {
 public:
  explicit DemoServer(const fs::path& root, const std::string& extra = "")
      : process_("exec /usr/bin/python3 " + test::BashQuoted(test::HostPath(SourceFolder() / "scripts" / "ftp-server.py")) +
                     " --root " + test::BashQuoted(test::HostPath(root)) + " --port 0 " + extra,
                 root.parent_path() / ("ftp-server-" + std::to_string(++started_) + ".out")) {
    // "ready PORT"
    const std::string line = process_.FirstLine();
    port_ = static_cast<uint16_t>(std::stoul(line.substr(line.find(' ') + 1)));
  }
  uint16_t Port() const { return port_; }

 private:
  static inline int started_ = 0;
  test::BackgroundScript process_;
  uint16_t port_ = 0;
};

class InstallStepsTest : public test::FrontEndTest {
 protected:
  InstallStepsTest() {
    download_ = drive_.Tmp().parent_path() / "ftp";
    fs::create_directories(download_ / "vorn" / "Area_Download");
    // The folders the start-up makes.
    WorkingFolders& folders = window_->Work().Folders;
    folders.TempPath = GetTempFolder();
    folders.InstTempDir = folders.TempPath + "Inst_Temp";
    folders.ProductDir = "C:\\VornZAV\\";
    for (const char* folder : {"C:\\VornZAV", "C:\\VornZAV\\Referti_da_Inviare\\", "C:\\VornZAV\\Referti_Inviati\\",
                               "C:\\VornZAV\\ArchiviVuoti\\"}) {
      ForceDirectories(folder);
    }
    ForceDirectories(folders.InstTempDir);
    window_->SetAccessDialog(dialog_.get());
  }

  fs::path Packages() const { return download_ / "vorn" / "Area_Download"; }
  const std::string& InstTempDir() const { return window_->Work().Folders.InstTempDir; }

  void MakePackages(int templates = 1) {
    const std::string script = test::BashQuoted(test::HostPath(SourceFolder() / "scripts" / "make-packages")) + " " +
                               test::BashQuoted(test::HostPath(Packages())) + " --build " +
                               test::BashQuoted(test::HostPath(test::BuildFolder())) + " --templates " +
                               std::to_string(templates) + " >/dev/null";
    ASSERT_EQ(test::RunHostScript(script).Status, 0);
  }

  DownloadServer Server(uint16_t port) {
    DownloadServer server;
    server.Host = "127.0.0.1";
    server.Port = port;
    server.SiteFolder = "/vorn";
    return server;
  }

  std::vector<std::string> Log() const {
    std::vector<std::string> lines;
    const std::vector<std::string> all = LogLines();
    for (size_t i = logStart_; i < all.size(); ++i) lines.push_back(all[i].substr(std::min<size_t>(8, all[i].size())));  // without "HH.MM.SS"
    return lines;
  }
  // The lines logged so far no longer count.
  void ClearLog() { logStart_ = LogLines().size();
  }
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    std::istringstream text(window_->LogText());
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
  }
  bool Logged(const std::string& text) const {
    const auto lines = Log();
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }
  size_t Position(const std::string& text) const {
    const auto lines = Log();
    return static_cast<size_t>(std::find(lines.begin(), lines.end(), text) - lines.begin());
  }

  fs::path Host(const std::string& winPath) const { return *ToHostPath(winPath); }

  // The build's root key is the maker's choice; the tests choose their own.
  const PackageSigning NoKey{""};
  const PackageSigning DemoKey{DemoKeyText("DEMO-public.key"), 1, 100};

  // The sequence with the engine's setup waited for, as the technician
  // waits before pressing OK in the information box: the engine step, once
  // it has started the setup, returns only when the setup has written the
  // engine's configuration.
  void InstallWaitingForEngine(InstallSteps& steps) {
    steps.Install();
    window_->InstallStep(TStepButton::BtnDBE, [this, &steps](TStepButton) {
      steps.BtnDBEClick();
      // As the user does before pressing OK: on Windows a setup still
      // running holds its files in the work folder that the next step empties.
      steps.WaitForEngineSetupEnd();
      WaitForEngine(Host("C:\\DBE\\DBE.CFG"));
    });
  }
  static void WaitForEngine(const fs::path& config) {
    for (int i = 0; i < 200 && !fs::exists(config); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  test::TempDrive drive_;
  fs::path download_;
  size_t logStart_ = 0;
  std::unique_ptr<TSetup_ZAV> window_ = test::NewMainWindow();
  std::unique_ptr<IAccessDialog> dialog_ = test::NewAccessDialog();
};

// Answers message boxes with OK and any other dialog with Escape.
class Answerer : public test::ModalAnswerer {
 public:
  Answerer()
      : test::ModalAnswerer([this](const std::string& caption) {
          dialogs.push_back(caption);
          PressEscapeInOpenDialog();
        }) {}
  std::vector<std::string> dialogs;
};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Signed packages and a program built with their key, as the demo runs.
TEST_F(InstallStepsTest, FirstInstallationFromNothing) {
  MakePackages();
  DemoServer server(download_);
  InstallSteps steps(*window_, Server(server.Port()), "C:\\VornZAV\\", DemoKey);
  InstallWaitingForEngine(steps);
  const fs::path config = Host("C:\\DBE\\DBE.CFG");
  int informationBoxes = 0;
  Answerer answerer;

#ifndef _WIN32
  // Nothing the steps make is writable by others, whatever the umask; the
  // key is its owner's alone.
  const mode_t mask = umask(0);
#endif
  window_->StepButtonClicked(TStepButton::BtnAvanti);
#ifndef _WIN32
  umask(mask);
  std::vector<fs::path> made = {config};
  for (const auto& entry : fs::recursive_directory_iterator(Host("C:\\VornZAV"))) made.push_back(entry.path());
  for (const fs::path& path : made) {
    EXPECT_EQ(fs::symlink_status(path).permissions() & fs::perms::others_write, fs::perms::none) << path;
  }
  EXPECT_EQ(fs::status(Host("C:\\VornZAV\\CriptaCF\\LEGGIMI.txt")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
#endif
  for (const auto& box : answerer.Boxes()) {
    if (box.Caption == "Information") ++informationBoxes;
  }

  EXPECT_EQ(informationBoxes, 1);
  EXPECT_TRUE(fs::exists(config)) << "the engine's setup program was not started";
  EXPECT_NO_THROW(IsEngineLocalShareSet());
  for (const char* name : {"Pontex.exe", "Vorn.ico", "VornZAV.exe", "Riservo.exe", "Quadra.exe", "Librax.dll",
                           "Oriolo_2022.exe", "Livella.exe", "Stemma.png"}) {
    EXPECT_TRUE(FileExists(std::string("C:\\VornZAV\\") + name)) << name;
  }
  const std::string desktop = GetDesktopFolder();
  EXPECT_TRUE(FileExists(desktop + "\\Vorn_ZAV.lnk"));
  EXPECT_TRUE(FileExists(desktop + "\\Oriolo_2022.lnk"));
  EXPECT_TRUE(FileExists("C:\\VornZAV\\Archivi\\Pazienti.db"));
  EXPECT_TRUE(FileExists("C:\\VornZAV\\CriptaCF\\LEGGIMI.txt"));
  // The alias was saved: a fresh engine on the same file knows it.
  TDBEngine later;
  EXPECT_TRUE(later.DefaultSession().IsAlias("ZAV"));
  // The packages are gone; the folder, the user's alone, holds what the
  // module step unpacked and nothing of the engine's package before it.
  EXPECT_FALSE(FileExists(InstTempDir() + "\\ZAV.ZIP"));
  EXPECT_FALSE(FileExists(InstTempDir() + "\\dbe_2018.zip"));
  EXPECT_TRUE(FileExists(InstTempDir() + "\\VornZAV.exe"));
  EXPECT_FALSE(DirectoryExists(InstTempDir() + "\\Dbe_2018"));
#ifndef _WIN32
  EXPECT_EQ(fs::status(Host(InstTempDir())).permissions() & fs::perms::all, fs::perms::owner_all);
#endif
  // Both releases are recorded beside the module once used.
  EXPECT_EQ(test::ScratchFolder::Read(Host("C:\\VornZAV\\Rilasci.txt")).substr(
                test::ScratchFolder::Read(Host("C:\\VornZAV\\Rilasci.txt")).find('\n') + 1),
            "ZAV.ZIP 1\ndbe_2018.zip 1\n# end\n");

  EXPECT_EQ(window_->ButtonCaption(TStepButton::BtnAvanti), "Fine");
  EXPECT_EQ(window_->BarrazzaTotale().Position(), 0);
  EXPECT_FALSE(Logged(" DBE risulta già installato..."));
  EXPECT_FALSE(Logged(" Pacchetto non verificato: dbe_2018.zip"));
  EXPECT_FALSE(Logged(" Pacchetto non verificato: ZAV.ZIP"));
  EXPECT_FALSE(FileExists(InstTempDir() + "\\keys.sig"));
  EXPECT_FALSE(FileExists(InstTempDir() + "\\release.sig"));
  EXPECT_NE(test::ScratchFolder::Read(Host("C:\\VornZAV\\Chiavi.txt")).find("\nkeys 1\nroot 1\n"), std::string::npos);
  const std::vector<std::string> order = {" Controllo DBE...",
                                          " Inizio download DBE dal web...",
                                          " Fine download DBE",
                                          " Avvio installazione DBE",
                                          " Controllo ZAV...",
                                          " Inizio download ZAV dal web...",
                                          " Fine download ZAV",
                                          " File copiato in C:\\VornZAV\\",
                                          " Inizio configurazione Alias: ZAV",
                                          " Inizio configurazione CriptaCF",
                                          " Installazione terminata."};
  for (size_t i = 0; i < order.size(); ++i) {
    ASSERT_TRUE(Logged(order[i])) << order[i];
    if (i > 0) {
      EXPECT_LT(Position(order[i - 1]), Position(order[i])) << order[i];
    }
  }
  EXPECT_FALSE(window_->TerminateRequested());

  // "Fine" pressed again ends the program, without a line.
  const size_t lines = Log().size();
  window_->StepButtonClicked(TStepButton::BtnAvanti);
  EXPECT_TRUE(window_->TerminateRequested());
  EXPECT_EQ(Log().size(), lines);
}

TEST_F(InstallStepsTest, AnUpdateAlignsTheArchiveAndKeepsItsRows) {
  MakePackages();
  DemoServer server(download_);
  Answerer answerer;
  {
    InstallSteps steps(*window_, Server(server.Port()), "C:\\VornZAV\\", NoKey);
    InstallWaitingForEngine(steps);
    window_->StepButtonClicked(TStepButton::BtnAvanti);
    ASSERT_EQ(window_->ButtonCaption(TStepButton::BtnAvanti), "Fine");
  }
  // Rows entered by the module meanwhile.
  const std::string tool = "\"" + test::ToolProgram("vorn-dbe") + "\"";
  ASSERT_EQ(test::RunCommand(tool + " insert 'C:\\VornZAV\\Archivi' Pazienti '' Rossi Mario 1970-01-02 nota").Status, 0);
  ASSERT_EQ(test::RunCommand(tool + " insert 'C:\\VornZAV\\Archivi' Pazienti '' Bianchi Anna 1980-03-04 ''").Status, 0);

  // The next release: templates gained and changed fields.
  MakePackages(2);
  window_->SetButtonCaption(TStepButton::BtnAvanti, "Installa/Aggiorna");
  ClearLog();
  InstallSteps steps(*window_, Server(server.Port()), "C:\\VornZAV\\", NoKey);
  steps.Install();
  window_->StepButtonClicked(TStepButton::BtnAvanti);

  EXPECT_TRUE(Logged(" DBE risulta già installato..."));
  EXPECT_TRUE(Logged(" ALLINEAMENTO ARCHIVI ESEGUITO CORRETTAMENTE"));
  EXPECT_TRUE(Logged(" Allineamento: Pazienti"));
  EXPECT_EQ(window_->ButtonCaption(TStepButton::BtnAvanti), "Fine");

  TTable table(DefaultSession());
  table.SetDatabaseName("ZAV");
  table.SetTableName("Pazienti");
  table.Open();
  std::vector<std::string> names;
  for (const auto& field : table.Fields()) names.push_back(field.FieldName);
  EXPECT_EQ(names, (std::vector<std::string>{"ID", "COGNOME", "NOME", "NATO_IL", "NOTE", "CODICE_FISCALE", "PESO"}));
  EXPECT_EQ(table.RecordCount(), 2);
  table.Close();
}

TEST_F(InstallStepsTest, AnUnreachableServerShowsTheErrorAndStopsTheSequence) {
  // A port nobody listens on: take one and let it go.
  uint16_t port;
  {
    DemoServer server(download_);
    port = server.Port();
  }
  ForceDirectories("C:\\DBE");
  std::ofstream(Host("C:\\DBE\\DBE.CFG")) << "[\\SYSTEM\\INIT]\nLOCAL SHARE=FALSE\n";
  InstallSteps steps(*window_, Server(port), "C:\\VornZAV\\", NoKey);
  steps.Install();
  Answerer answerer;
  window_->StepButtonClicked(TStepButton::BtnAvanti);

  ASSERT_EQ(answerer.Boxes().size(), 1u);
  EXPECT_EQ(answerer.Boxes()[0].Caption, "VORN - Zavario");
  EXPECT_TRUE(Contains(answerer.Boxes()[0].Text, "Socket Error # 10061"));
  EXPECT_EQ(window_->ButtonCaption(TStepButton::BtnAvanti), "Installa/Aggiorna");
  EXPECT_FALSE(Logged(" Controllo ZAV..."));
  EXPECT_FALSE(Logged(" Installazione terminata."));
}

// "Uscita" pressed while the engine's package downloads, or while the step
// connects: the download or the connecting ends at once, nothing of the
// package is unpacked or started, the sequence goes no further, and no box
// asks anything.
TEST_F(InstallStepsTest, ExitDuringADownloadEndsItAndTheSequence) {
  MakePackages();
  DemoServer server(download_);
  for (const bool atBlock : {true, false}) {
    SCOPED_TRACE(atBlock ? "at the first block" : "while connecting");
    auto window = test::NewMainWindow();
    window->Work().Folders = window_->Work().Folders;
    InstallSteps steps(*window, Server(server.Port()), "C:\\VornZAV\\", NoKey);
    steps.Install();
    // The click comes while the window processes its events.
    if (atBlock) {
      steps.FtpClient1().OnWork = [&, wired = steps.FtpClient1().OnWork](void* sender, TWorkMode mode, int64_t count) {
        window->Button3Click();
        wired(sender, mode, count);
      };
    } else {
      steps.FtpClient1().OnWaiting = [&, wired = steps.FtpClient1().OnWaiting] {
        window->Button3Click();
        wired();
      };
    }
    Answerer answerer;
    window->StepButtonClicked(TStepButton::BtnAvanti);

    const std::string log = window->LogText();
    EXPECT_TRUE(window->TerminateRequested());
    EXPECT_TRUE(answerer.Boxes().empty());
    EXPECT_TRUE(answerer.dialogs.empty());
    EXPECT_EQ(Contains(log, " Controllo DBE..."), atBlock);
    EXPECT_EQ(Contains(log, " Errore nel download: Aborted by the user."), atBlock);
    EXPECT_FALSE(Contains(log, " Inizio decompressione del file scaricato"));
    EXPECT_FALSE(Contains(log, " Controllo ZAV..."));
    EXPECT_FALSE(Contains(log, " Installazione terminata."));
    EXPECT_FALSE(FileExists(InstTempDir() + "\\Dbe_2018\\Setup.exe"));
  }
}

TEST_F(InstallStepsTest, AMissingRemoteFileIsLoggedAndTheStepGoesOn) {
  MakePackages();
  fs::remove(Packages() / "ZAV.ZIP");
  DemoServer server(download_);
  InstallSteps steps(*window_, Server(server.Port()), "C:\\VornZAV\\", NoKey);
  Answerer answerer;
  steps.BtnZAVClick();

  // The server's reply is one log line: its CR LF adds no line without a time.
  const auto lines = Log();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.rfind(" Errore nel download: ", 0) == 0; }),
            1);
  for (const std::string& line : LogLines()) {
    EXPECT_TRUE(std::regex_search(line, std::regex("^\\d\\d\\.\\d\\d\\.\\d\\d "))) << "[" << line << "]";
  }
  EXPECT_TRUE(Logged(" Fine download ZAV"));
  // Nothing was unpacked, so nothing is copied.
  EXPECT_FALSE(Logged(" File copiato in C:\\VornZAV\\"));
  EXPECT_TRUE(Logged(" Pacchetto non decompresso per intero: nessun file copiato in C:\\VornZAV\\"));
  // The check's step only: none for the download, none for the copies.
  EXPECT_EQ(window_->BarrazzaTotale().Position(), 1);
}

// A server that cannot connect back to the workstation (425): the step's
// download turns to passive mode, says so in the log, and delivers.
TEST_F(InstallStepsTest, AServerThatCannotConnectBackDeliversInPassiveMode) {
  MakePackages();
  DemoServer server(download_, "--active unreachable");
  InstallSteps steps(*window_, Server(server.Port()), "C:\\VornZAV\\", NoKey);
  Answerer answerer;
  steps.BtnZAVClick();

  for (const std::string& line : Log()) EXPECT_NE(line.rfind(" Errore nel download: ", 0), 0u) << line;
  EXPECT_TRUE(Logged(" Active mode failed, switching to passive mode"));
  EXPECT_TRUE(steps.FtpClient1().SwitchedToPassive());
  EXPECT_TRUE(FileExists("C:\\VornZAV\\VornZAV.exe"));
  EXPECT_EQ(window_->BarrazzaTotale().Position(), 3);
}

TEST_F(InstallStepsTest, AServerWithoutSizeStillDeliversThePackage) {
  MakePackages();
  DemoServer server(download_, "--no-size");
  InstallSteps steps(*window_, Server(server.Port()), "C:\\VornZAV\\", NoKey);
  Answerer answerer;
  steps.BtnZAVClick();

  for (const std::string& line : Log()) EXPECT_NE(line.rfind(" Errore nel download: ", 0), 0u) << line;
  EXPECT_TRUE(FileExists("C:\\VornZAV\\VornZAV.exe"));
  EXPECT_EQ(window_->BarrazzaTotale().Position(), 3);
}

// A server that tells the size in ASCII mode (the demo server, like most)
// gives a per-item bar that follows the bytes, of the two statements and
// then of the package; one that refuses it there gives a busy bar
// throughout. Both leave the bar empty when the step ends.
TEST_F(InstallStepsTest, ThePerItemBarFollowsTheBytesWhenTheServerTellsTheSize) {
  MakePackages();
  const auto sizeOf = [&](const char* name) { return static_cast<int32_t>(fs::file_size(Packages() / name)); };
  const std::vector<int32_t> sizes = {sizeOf("keys.sig"), sizeOf("release.sig"), sizeOf("ZAV.ZIP")};
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "SIZE refused in ASCII mode" : "SIZE answered");
    DemoServer server(download_, refused ? "--no-ascii-size" : "");
    InstallSteps steps(*window_, Server(server.Port()), "C:\\VornZAV\\", DemoKey);
    steps.Install();
    int transfer = 0;
    steps.FtpClient1().OnWorkBegin = [&, shown = steps.FtpClient1().OnWorkBegin](void* sender, TWorkMode mode,
                                                                                int64_t max) {
      ++transfer;
      shown(sender, mode, max);
    };
    std::vector<std::tuple<int, bool, int32_t>> seen;  // transfer, busy, maximum at every block
    steps.FtpClient1().OnWork = [&](void* sender, TWorkMode mode, int64_t count) {
      seen.emplace_back(transfer, window_->Barrazza().Busy(), window_->Barrazza().Max());
      window_->FtpClient1Work(sender, mode, count);
    };
    Answerer answerer;
    window_->StepButtonClicked(TStepButton::BtnZAV);

    ASSERT_TRUE(FileExists("C:\\VornZAV\\VornZAV.exe"));
    EXPECT_EQ(window_->Work().ExpectedDownloadSize, refused ? -1 : sizes[2]);
    ASSERT_EQ(transfer, 3);
    std::set<int> transfers;
    for (const auto& [which, busy, max] : seen) {
      transfers.insert(which);
      EXPECT_EQ(busy, refused);
      if (!refused) {
        EXPECT_EQ(max, sizes[which - 1]) << "transfer " << which;
      }
    }
    EXPECT_EQ(transfers, (std::set<int>{1, 2, 3}));
    fs::remove(Host("C:\\VornZAV\\Rilasci.txt"));
    EXPECT_FALSE(window_->Barrazza().Busy());
    EXPECT_EQ(window_->Barrazza().Position(), 0);
  }
}

TEST_F(InstallStepsTest, APackageLackingAFileInstallsTheOthersAndTheShellSaysWhich) {
  MakePackages();
  ASSERT_EQ(test::RunHostScript("zip -q -d " + test::BashQuoted(test::HostPath(Packages() / "ZAV.ZIP")) + " Quadra.exe").Status, 0);
  DemoServer server(download_);
  InstallSteps steps(*window_, Server(server.Port()), "C:\\VornZAV\\", NoKey);
  Answerer answerer;
  steps.BtnZAVClick();

  EXPECT_FALSE(FileExists("C:\\VornZAV\\Quadra.exe"));
  EXPECT_TRUE(FileExists("C:\\VornZAV\\Livella.exe"));
  ASSERT_EQ(answerer.Boxes().size(), 1u);
  EXPECT_TRUE(Contains(answerer.Boxes()[0].Text, "Quadra.exe"));
}

// What the module step does with the statements beside the package: with
// the root key, only a release statement that follows from the root (through
// the key statement), is not expired, not below the floor or the release
// installed, not too far ahead, and names this very package (its size and
// digest) lets it be unpacked. The attacks an update system must withstand
// are among the cases: a frozen mirror, a new workstation offered a release
// below the program's floor, a revoked key's statements served again, a
// release number far ahead (and the maker's way back from one).
struct SignatureCase {
  const char* Name;
  bool Key;
  void (*Change)(const fs::path& packages);
  bool Installed;
  const char* Line = nullptr;  // the start of a line of its own that the case logs
  int64_t Floor = 1;
};

void PrintTo(const SignatureCase& c, std::ostream* out) { *out << c.Name; }

void Overwrite(const fs::path& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }
// Removed first: mingw's copy_file refuses to overwrite.
void CopyOver(const fs::path& from, const fs::path& to) {
  fs::remove(to);
  fs::copy_file(from, to);
}
fs::path ReleaseFile() { return *ToHostPath("C:\\VornZAV\\Rilasci.txt"); }
fs::path TrustFile() { return *ToHostPath("C:\\VornZAV\\Chiavi.txt"); }

// The maker's side, with the demo keys or others.
const SecretKey DemoRoot() { return ParseSecretKey(DemoKeyText("DEMO-secret.key")); }
const SecretKey DemoSigning() { return ParseSecretKey(DemoKeyText("DEMO-signing-secret.key")); }
const SecretKey OtherKey() { return ParseSecretKey(std::string(64, '7')); }
void ResignRelease(const fs::path& packages, const std::function<void(ReleaseStatement&)>& change,
                   const SecretKey& signer = DemoSigning()) {
  ReleaseStatement statement = ReadReleaseStatement(test::ScratchFolder::Read(packages / "release.sig"));
  change(statement);
  Overwrite(packages / "release.sig", SignRelease(signer, statement));
}
void ResignKeys(const fs::path& packages, const std::function<void(KeyStatement&)>& change,
                const SecretKey& root = DemoRoot()) {
  KeyStatement statement = ReadKeyStatement(test::ScratchFolder::Read(packages / "keys.sig"));
  change(statement);
  Overwrite(packages / "keys.sig", SignKeys(root, statement));
}
// The signing key replaced by another in key statement 2.
void RotateSigningKey(const fs::path& packages) {
  ResignKeys(packages, [](KeyStatement& keys) {
    keys.Version = 2;
    keys.Keys = {{PublicKeyOf(OtherKey()), TodayUtc() + 30}};
  });
  ResignRelease(packages, [](ReleaseStatement&) {}, OtherKey());
}
const std::string Locked = "ZAV.ZIP 9223372036854775807\ndbe_2018.zip 9223372036854775807\n# end\n";

const SignatureCase SignatureCases[] = {
    {"GoodSignature", true, [](const fs::path&) {}, true},
    // Nothing fetches the statements, so not even a bad one matters.
    {"NoKeyFetchesNoStatement", false,
     [](const fs::path& packages) { Overwrite(packages / "release.sig", std::string(128, '0') + "\n"); }, true},
    // The release installed before, again: a re-installation.
    {"SameReleaseAgain", true, [](const fs::path&) { Overwrite(ReleaseFile(), "ZAV.ZIP 1\n# end\n"); }, true},
    // The workstation's release counts, whichever package it was recorded for.
    {"LowerRelease", true, [](const fs::path&) { Overwrite(ReleaseFile(), "dbe_2018.zip 2\n# end\n"); }, false},
    {"UnreadableReleaseFile", true, [](const fs::path&) { Overwrite(ReleaseFile(), "ZAV.ZIP two\n"); }, false,
     " File dei rilasci illeggibile: C:\\VornZAV\\Rilasci.txt"},
    {"UnreadableTrustFile", true, [](const fs::path&) { Overwrite(TrustFile(), "keys\n"); }, false,
     " File dei rilasci illeggibile: C:\\VornZAV\\Chiavi.txt"},
    // Cut short: "dbe_2018.zip 12" as "dbe_2018.zip 1" is no lower release.
    {"ReleaseFileCutShort", true, [](const fs::path&) { Overwrite(ReleaseFile(), "dbe_2018.zip 1"); }, false,
     " File dei rilasci illeggibile: C:\\VornZAV\\Rilasci.txt"},
    // The per-package statement of before, in the release statement's place.
    {"PerPackageStatementOfBefore", true,
     [](const fs::path& packages) {
       Overwrite(packages / "release.sig", "format: vorn-package-signature 1\nname: ZAV.ZIP\nsize: 1\nsha512: " +
                                               std::string(128, '0') + "\nrelease: 1\nsignature: " +
                                               std::string(128, '0') + "\n");
     },
     false},
    {"MissingReleaseStatement", true, [](const fs::path& packages) { fs::remove(packages / "release.sig"); }, false},
    {"MissingKeyStatement", true, [](const fs::path& packages) { fs::remove(packages / "keys.sig"); }, false},
    {"ReleaseStatementTooLong", true,
     [](const fs::path& packages) { Overwrite(packages / "release.sig", std::string(5000, '#')); }, false},
    {"BadSignature", true,
     [](const fs::path& packages) {
       std::string text = test::ScratchFolder::Read(packages / "release.sig");
       char& digit = text[text.find("signature: ") + 11];
       digit = digit == '0' ? '1' : '0';
       Overwrite(packages / "release.sig", text);
     },
     false},
    // One byte more, as a comment of the archive: still a good archive.
    {"PackageChangedAfterSigning", true,
     [](const fs::path& packages) {
       std::string zip = test::ScratchFolder::Read(packages / "ZAV.ZIP");
       ASSERT_EQ(zip.substr(zip.size() - 22, 4), "PK\x05\x06");
       ASSERT_EQ(zip.substr(zip.size() - 2), std::string(2, '\0'));
       zip[zip.size() - 2] = 1;
       Overwrite(packages / "ZAV.ZIP", zip + "!");
       EXPECT_EQ(test::RunHostScript("unzip -tqq " + test::BashQuoted(test::HostPath(packages / "ZAV.ZIP"))).Status, 0);
     },
     false},
    // With a key, a failed download leaves nothing to copy either.
    {"MissingPackage", true, [](const fs::path& packages) { fs::remove(packages / "ZAV.ZIP"); }, false},
    // The engine package served as the module.
    {"OtherPackageUnderThisName", true,
     [](const fs::path& packages) { CopyOver(packages / "dbe_2018.zip", packages / "ZAV.ZIP"); }, false},
    {"ReleaseWithoutThisPackage", true,
     [](const fs::path& packages) { ResignRelease(packages, [](ReleaseStatement& r) { r.Packages.resize(1); }); },
     false},
    // A mirror that keeps serving a release after its expiry is noticed;
    // the maker's re-signing with a new expiry makes it good again.
    {"FrozenMirror", true,
     [](const fs::path& packages) { ResignRelease(packages, [](ReleaseStatement& r) { r.Expires = TodayUtc() - 1; }); },
     false, " Pacchetto non verificato: rilascio 1 scaduto il "},
    {"ResignedWithANewExpiry", true,
     [](const fs::path& packages) {
       ResignRelease(packages, [](ReleaseStatement& r) { r.Expires = TodayUtc() - 1; });
       ResignRelease(packages, [](ReleaseStatement& r) { r.Expires = TodayUtc() + 5; });
     },
     true},
    // A new workstation (nothing recorded) and a program built when
    // release 2 was current: release 1 is refused.
    {"NewWorkstationBelowTheFloor", true, [](const fs::path&) {}, false, nullptr, 2},
    // The signing key replaced, then the old key statement served again
    // after the new one was seen: the revoked key signs nothing.
    {"SigningKeyRotated", true, RotateSigningKey, true},
    {"RevokedKeyStatementServedAgain", true, [](const fs::path&) { Overwrite(TrustFile(), "keys 2\n# end\n"); }, false},
    // The root replaced by a change signed by the old root and the new.
    {"RootReplaced", true,
     [](const fs::path& packages) {
       ResignKeys(
           packages, [](KeyStatement& keys) { keys.Roots = {MakeRootChange(DemoRoot(), OtherKey(), 2)}; }, OtherKey());
     },
     true},
    // A release number far ahead was recorded (by a stolen key or a slip):
    // the genuine release is refused, until the maker's key statement
    // lowers the recorded releases.
    {"LockedOutByAReleaseFarAhead", true, [](const fs::path&) { Overwrite(ReleaseFile(), Locked); }, false},
    {"LockOutUndoneByTheRoot", true,
     [](const fs::path& packages) {
       Overwrite(ReleaseFile(), Locked);
       ResignKeys(packages, [](KeyStatement& keys) {
         keys.Version = 2;
         keys.Lowered = {{"ZAV.ZIP", 1}, {"dbe_2018.zip", 1}};
       });
     },
     true},
    {"ReleaseFarAhead", true,
     [](const fs::path& packages) { ResignRelease(packages, [](ReleaseStatement& r) { r.Release = INT64_MAX; }); },
     false},
};

class PackageSignatureTest : public InstallStepsTest, public ::testing::WithParamInterface<SignatureCase> {};

TEST_P(PackageSignatureTest, OnlyAGoodSignatureLetsTheModuleIn) {
  const SignatureCase& c = GetParam();
  MakePackages();
  c.Change(Packages());
  DemoServer server(download_);
  PackageSigning signing = c.Key ? DemoKey : NoKey;
  signing.Floor = c.Floor;
  InstallSteps steps(*window_, Server(server.Port()), "C:\\VornZAV\\", signing);
  int transfers = 0;
  steps.FtpClient1().OnWorkBegin = [&, shown = steps.FtpClient1().OnWorkBegin](void* sender, TWorkMode mode,
                                                                              int64_t max) {
    ++transfers;
    shown(sender, mode, max);
  };
  Answerer answerer;
  steps.BtnZAVClick();

  EXPECT_FALSE(FileExists(InstTempDir() + "\\ZAV.ZIP"));
  EXPECT_FALSE(FileExists(InstTempDir() + "\\release.sig"));
  EXPECT_FALSE(FileExists(InstTempDir() + "\\keys.sig"));
  EXPECT_TRUE(Logged(" Fine download ZAV"));
  const auto lines = Log();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [&](const std::string& line) {
                            return line.rfind(" File dei rilasci", 0) == 0 ||
                                   line.rfind(" Pacchetto non verificato: rilascio", 0) == 0 ||
                                   (c.Line && line.rfind(c.Line, 0) == 0);
                          }),
            c.Line ? 1 : 0);
  if (c.Installed) {
    EXPECT_EQ(transfers, c.Key ? 3 : 1) << "the package, and the two statements only with a key";
    // The release used is recorded with a key; without one there is none.
    if (c.Key) {
      EXPECT_NE(test::ScratchFolder::Read(ReleaseFile()).find("ZAV.ZIP 1\n"), std::string::npos);
    } else {
      EXPECT_FALSE(fs::exists(ReleaseFile()));
    }
    EXPECT_FALSE(Logged(" Pacchetto non verificato: ZAV.ZIP"));
    EXPECT_TRUE(FileExists("C:\\VornZAV\\VornZAV.exe"));
    EXPECT_TRUE(Logged(" File copiato in C:\\VornZAV\\"));
    EXPECT_EQ(window_->BarrazzaTotale().Position(), 3);
    return;
  }
  ASSERT_TRUE(Logged(" Pacchetto non verificato: ZAV.ZIP"));
  EXPECT_LT(Position(" Inizio download ZAV dal web..."), Position(" Pacchetto non verificato: ZAV.ZIP"));
  EXPECT_LT(Position(" Pacchetto non verificato: ZAV.ZIP"), Position(" Fine download ZAV"));
  // Nothing unpacked, nothing copied, no shell complaint about missing files.
  EXPECT_FALSE(Logged(" Inizio decompressione del file scaricato"));
  EXPECT_FALSE(FileExists(InstTempDir() + "\\VornZAV.exe"));
  EXPECT_FALSE(FileExists("C:\\VornZAV\\VornZAV.exe"));
  EXPECT_FALSE(Logged(" File copiato in C:\\VornZAV\\"));
  EXPECT_TRUE(answerer.Boxes().empty());
  // A refusal records no release.
  if (fs::exists(ReleaseFile())) {
    EXPECT_EQ(test::ScratchFolder::Read(ReleaseFile()).find("ZAV.ZIP 1\n"), std::string::npos);
  }
  // The check's step only: the download counts as failed.
  EXPECT_EQ(window_->BarrazzaTotale().Position(), 1);
}

INSTANTIATE_TEST_SUITE_P(Signatures, PackageSignatureTest, ::testing::ValuesIn(SignatureCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A package whose extraction fails after its first entry (a damaged
// entry further on) copies nothing: every module file stays as it was.
TEST_F(InstallStepsTest, AHalfFailedExtractionCopiesNothing) {
  MakePackages();
  std::string zip = test::ScratchFolder::Read(Packages() / "ZAV.ZIP");
  // The recorded CRC-32 of the second record with data, wrong.
  int withData = 0;
  for (size_t at = zip.find("PK\x01\x02"); at != std::string::npos; at = zip.find("PK\x01\x02", at + 4)) {
    if (zip.compare(at + 24, 4, std::string(4, '\0')) != 0 && ++withData == 2) {
      zip[at + 16] = static_cast<char>(zip[at + 16] ^ 0x55);
      break;
    }
  }
  ASSERT_EQ(withData, 2);
  Overwrite(Packages() / "ZAV.ZIP", zip);
  DemoServer server(download_);
  const char* names[] = {"Pontex.exe", "Vorn.ico", "VornZAV.exe", "Riservo.exe", "Quadra.exe",
                         "Librax.dll", "Oriolo_2022.exe", "Livella.exe", "Stemma.png"};
  for (const char* name : names) test::ScratchFolder::Write(Host(std::string("C:\\VornZAV\\") + name), "old");
  InstallSteps steps(*window_, Server(server.Port()), "C:\\VornZAV\\", NoKey);
  Answerer answerer;
  steps.BtnZAVClick();
  for (const char* name : names) {
    EXPECT_EQ(test::ScratchFolder::Read(Host(std::string("C:\\VornZAV\\") + name)), "old") << name;
  }
  EXPECT_FALSE(Logged(" File copiato in C:\\VornZAV\\"));
  EXPECT_TRUE(Logged(" Pacchetto non decompresso per intero: nessun file copiato in C:\\VornZAV\\"));
  EXPECT_FALSE(fs::exists(ReleaseFile()));
}

// An engine package that fails its check is not unpacked and its setup is
// not started; the step ends normally, as after a failed download, so that
// the sequence goes on.
TEST_F(InstallStepsTest, AnUnverifiedEnginePackageStartsNothing) {
  MakePackages();
  // A release statement that names the module alone.
  ResignRelease(Packages(), [](ReleaseStatement& r) { r.Packages.erase(r.Packages.begin()); });
  DemoServer server(download_);
  InstallSteps steps(*window_, Server(server.Port()), "C:\\VornZAV\\", DemoKey);
  Answerer answerer;
  EXPECT_NO_THROW(steps.BtnDBEClick());

  EXPECT_TRUE(Logged(" Pacchetto non verificato: dbe_2018.zip"));
  EXPECT_TRUE(Logged(" Fine download DBE"));
  EXPECT_FALSE(Logged(" Avvio installazione DBE"));
  EXPECT_FALSE(FileExists(InstTempDir() + "\\dbe_2018.zip"));
  EXPECT_FALSE(DirectoryExists(InstTempDir() + "\\Dbe_2018"));
  // Nothing ran: no setup writes the engine's configuration.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(fs::exists(Host("C:\\DBE\\DBE.CFG")));
  EXPECT_TRUE(answerer.Boxes().empty());
  EXPECT_EQ(window_->BarrazzaTotale().Position(), 1);

  // In the sequence: nothing was started, so there is nothing to wait for.
  steps.Install();
  window_->StepButtonClicked(TStepButton::BtnAvanti);
  EXPECT_TRUE(Logged(" File copiato in C:\\VornZAV\\"));
  for (const auto& box : answerer.Boxes()) EXPECT_NE(box.Caption, "Information") << box.Text;
  EXPECT_FALSE(fs::exists(Host("C:\\DBE\\DBE.CFG")));
}

// Packages of one run come from one release: a release statement that
// changes between the engine's step and the module's (a mirror mixing two
// releases) leaves the module out; the next run takes the new release whole.
TEST_F(InstallStepsTest, OneRunTakesThePackagesOfOneRelease) {
  MakePackages();
  DemoServer server(download_);
  Answerer answerer;
  {
    InstallSteps steps(*window_, Server(server.Port()), "C:\\VornZAV\\", DemoKey);
    steps.BtnDBEClick();
    WaitForEngine(Host("C:\\DBE\\DBE.CFG"));
    EXPECT_TRUE(Logged(" Avvio installazione DBE"));
    ResignRelease(Packages(), [](ReleaseStatement& r) { r.Release = 2; });
    steps.BtnZAVClick();
    EXPECT_TRUE(Logged(" Pacchetto non verificato: ZAV.ZIP"));
    EXPECT_FALSE(FileExists("C:\\VornZAV\\VornZAV.exe"));
  }
  InstallSteps steps(*window_, Server(server.Port()), "C:\\VornZAV\\", DemoKey);
  steps.BtnZAVClick();
  EXPECT_TRUE(FileExists("C:\\VornZAV\\VornZAV.exe"));
  EXPECT_NE(test::ScratchFolder::Read(ReleaseFile()).find("ZAV.ZIP 2\ndbe_2018.zip 1\n"), std::string::npos);
}


// The engine's setup that cannot start says why in the log, and the
// sequence does not wait for it (no "Attendere..." box). Windows gives the
// refusals of elevation, policy and antivirus; every host can miss a file.
struct StartFailureCase {
  const char* Name;
  uint32_t Refusal;   // the code the system gives; 0: the package lacks Setup.exe
  const char* Cause;  // "" the system's own text
};

void PrintTo(const StartFailureCase& c, std::ostream* out) { *out << c.Name; }

const StartFailureCase StartFailureCases[] = {
    {"SetupMissing", 0, "file non trovato "},
#ifdef _WIN32
    {"ElevationRefused", 1223, "autorizzazione di amministratore negata"},
    {"BlockedByPolicy", 1260, "bloccata dai criteri di sicurezza del sistema"},
    {"BlockedByApplicationControl", 577, "bloccata dal controllo delle applicazioni"},
    {"BlockedByAntivirus", 225, "bloccata dall'antivirus"},
    {"Other", 5, ""},
#endif
};

class EngineSetupStartTest : public InstallStepsTest, public ::testing::WithParamInterface<StartFailureCase> {};

TEST_P(EngineSetupStartTest, ASetupThatCannotStartLeavesItsCauseInTheLog) {
  const StartFailureCase& c = GetParam();
  MakePackages();
  if (c.Refusal == 0) {
    ASSERT_EQ(test::RunHostScript("zip -q -d " + test::BashQuoted(test::HostPath(Packages() / "dbe_2018.zip")) +
                                  " Dbe_2018/Setup.exe").Status, 0);
  }
  DemoServer server(download_);
  InstallSteps steps(*window_, Server(server.Port()), "C:\\VornZAV\\", NoKey);
  steps.Install();
#ifdef _WIN32
  win32::ScopedFaults faults;
  if (c.Refusal != 0) win32::InjectFault(win32::TFaultCall::Start, 1, c.Refusal);
#endif
  Answerer answerer;
  window_->StepButtonClicked(TStepButton::BtnAvanti);

  const std::string setup = InstTempDir() + "\\Dbe_2018\\Setup.exe";
  // Windows tells the missing folder (the package had no other file there)
  // from a missing file; the POSIX start says "not found" for both.
#ifdef _WIN32
  const int missing = DirectoryExists(InstTempDir() + "\\Dbe_2018") ? 2 : 3;
#else
  const int missing = 2;
#endif
  const int code = c.Refusal == 0 ? missing : static_cast<int>(c.Refusal);
  const std::string cause = c.Refusal == 0 ? c.Cause + setup : *c.Cause ? c.Cause : StartErrorText(code);
  const std::string line = " Installazione DBE non avviata: " + cause + " (codice " + std::to_string(code) + ")";
  ASSERT_TRUE(Logged(line)) << line;
  EXPECT_EQ(Position(line), Position(" Avvio installazione DBE") + 2) << "right after the start's own lines";
  for (const auto& box : answerer.Boxes()) EXPECT_NE(box.Caption, "Information") << box.Text;
  EXPECT_TRUE(Logged(" Controllo ZAV...")) << "the sequence goes on";
  EXPECT_FALSE(fs::exists(Host("C:\\DBE\\DBE.CFG")));
}

INSTANTIATE_TEST_SUITE_P(Causes, EngineSetupStartTest, ::testing::ValuesIn(StartFailureCases),
                         [](const auto& info) { return std::string(info.param.Name); });

#ifdef _WIN32
// Answers the next question with "Riprova" once the file is let go, as a
// technician does after closing the module.
struct RetryOnceLetGo {
  static inline test::HeldFile* Held = nullptr;
  static inline HWND Answered = nullptr;
  static inline int Questions = 0;
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    const HWND box = win32::ActiveModalWindow();
    if (!box || box == Answered || !win32::IsMessageBox(box) || !GetDlgItem(box, IDRETRY)) return;
    Answered = box;
    ++Questions;
    Held->Release();
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDRETRY, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDRETRY)));
  }
};

// A running module holds its files: the step names who holds them and asks
// to close them. "Annulla" leaves every file as it was and records no
// release; "Riprova" once the module is closed replaces them all and
// records it. A copy that fails after its waits records nothing either.
TEST_F(InstallStepsTest, AnUpdateWhileAModuleFileIsHeldIsAllOldOrAllNew) {
  MakePackages();
  DemoServer server(download_);
  const char* names[] = {"Pontex.exe", "Vorn.ico", "VornZAV.exe", "Riservo.exe", "Quadra.exe",
                         "Librax.dll", "Oriolo_2022.exe", "Livella.exe", "Stemma.png"};
  for (const char* name : names) test::ScratchFolder::Write(Host(std::string("C:\\VornZAV\\") + name), "old");
  const auto allOld = [&] {
    return std::all_of(std::begin(names), std::end(names), [&](const char* name) {
      return test::ScratchFolder::Read(Host(std::string("C:\\VornZAV\\") + name)) == "old";
    });
  };
  const fs::path releases = Host("C:\\VornZAV\\Rilasci.txt");
  {
    test::HeldFile held(Host("C:\\VornZAV\\Livella.exe"));
    InstallSteps steps(*window_, Server(server.Port()), "C:\\VornZAV\\", DemoKey);
    Answerer answerer;
    steps.BtnZAVClick();
    EXPECT_TRUE(allOld());
    EXPECT_FALSE(fs::exists(releases));
    EXPECT_TRUE(Logged(" File del modulo in uso: C:\\VornZAV\\Livella.exe"));
    EXPECT_TRUE(Logged(" Aggiornamento del modulo annullato"));
    EXPECT_FALSE(Logged(" File copiato in C:\\VornZAV\\"));
    ASSERT_EQ(answerer.Boxes().size(), 1u);
    EXPECT_EQ(answerer.Boxes()[0].Caption, "VORN - Zavario");
    EXPECT_TRUE(Contains(answerer.Boxes()[0].Text, "Livella.exe"));
  }
  {
    // The first copy (the templates) meets a file busy beyond the waits.
    win32::ScopedFaults faults;
    win32::InjectFault(win32::TFaultCall::Copy, 1, 32, static_cast<int>(std::size(win32::RetryPausesMs)) + 1);
    InstallSteps steps(*window_, Server(server.Port()), "C:\\VornZAV\\", DemoKey);
    Answerer answerer;
    steps.BtnZAVClick();
    EXPECT_TRUE(Logged(" File copiato in C:\\VornZAV\\"));
    EXPECT_FALSE(fs::exists(releases));
  }
  {
    ClearLog();
    for (const char* name : names) test::ScratchFolder::Write(Host(std::string("C:\\VornZAV\\") + name), "old");
    test::HeldFile held(Host("C:\\VornZAV\\Livella.exe"));
    RetryOnceLetGo::Held = &held;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, &RetryOnceLetGo::Tick);
    InstallSteps steps(*window_, Server(server.Port()), "C:\\VornZAV\\", DemoKey);
    steps.BtnZAVClick();
    KillTimer(nullptr, timer);
    EXPECT_EQ(RetryOnceLetGo::Questions, 1);
    EXPECT_FALSE(Logged(" Aggiornamento del modulo annullato"));
    for (const char* name : names) {
      EXPECT_NE(test::ScratchFolder::Read(Host(std::string("C:\\VornZAV\\") + name)), "old") << name;
    }
    ASSERT_TRUE(fs::exists(releases));
    EXPECT_NE(test::ScratchFolder::Read(releases).find("ZAV.ZIP 1\n"), std::string::npos);
  }
}
#endif

// Modes, owners and links of a Debian folder; on Windows the folder's
// rights are platform/'s own tests' business.
#ifndef _WIN32
// InstTempDir is used only when it is this user's alone: a folder open to
// others is closed to them first, a link or another user's folder is not
// used; and what the step copies comes from the package just unpacked.
TEST_F(InstallStepsTest, TheWorkFolderIsTheUsersAloneAndHoldsOnlyThePackage) {
  MakePackages();
  ASSERT_EQ(test::RunHostScript("zip -q -d " + test::BashQuoted(test::HostPath(Packages() / "ZAV.ZIP")) + " Quadra.exe").Status, 0);
  DemoServer server(download_);
  const fs::path work = Host(InstTempDir());
  // Left by an earlier run, or planted: not copied.
  test::ScratchFolder::Write(work / "Quadra.exe", "planted");
  fs::create_directories(work / "ArchiviVuoti");
  test::ScratchFolder::Write(work / "ArchiviVuoti" / "Vecchia.db", "planted");
  fs::permissions(work / "ArchiviVuoti", fs::perms::owner_read | fs::perms::owner_exec);
  fs::permissions(work, fs::perms::all);
  {
    InstallSteps steps(*window_, Server(server.Port()), "C:\\VornZAV\\", NoKey);
    Answerer answerer;
    steps.BtnZAVClick();
    EXPECT_EQ(fs::status(work).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_TRUE(FileExists("C:\\VornZAV\\Livella.exe"));
    EXPECT_FALSE(FileExists("C:\\VornZAV\\Quadra.exe"));
    EXPECT_FALSE(fs::exists(work / "Quadra.exe"));
    EXPECT_FALSE(FileExists("C:\\VornZAV\\ArchiviVuoti\\Vecchia.db"));
    EXPECT_TRUE(FileExists("C:\\VornZAV\\ArchiviVuoti\\Medici.db"));
  }

  // A link in its place, to a folder anyone may write.
  const fs::path elsewhere = download_.parent_path() / "elsewhere";
  fs::create_directories(elsewhere);
  fs::remove_all(work);
  fs::create_directory_symlink(elsewhere, work);
  fs::remove(Host("C:\\VornZAV\\Livella.exe"));
  std::vector<std::pair<std::string, std::function<void()>>> unsafe = {{"a link", [] {}}};
  // Another user came first, and left the key that would encrypt the
  // reports and a template: the alias step must copy neither.
  if (const std::optional<test::OtherUser> other = test::SecondLocalUser()) {
    unsafe.emplace_back("another user's folder", [&, other] {
      fs::remove(work);
      test::ScratchFolder::Write(work / "CriptaCF" / "Chiave.bin", "chiave altrui");
      test::ScratchFolder::Write(work / "ArchiviVuoti" / "Piantata.db", "planted");
      ASSERT_EQ(test::RunHostScript("chown -R " + std::to_string(other->Uid) + ":" + std::to_string(other->Gid) +
                                    " " + test::BashQuoted(work.string()))
                    .Status,
                0);
    });
  }
  ForceDirectories("C:\\DBE");
  std::ofstream(Host("C:\\DBE\\DBE.CFG")) << "[\\SYSTEM\\INIT]\nLOCAL SHARE=FALSE\n";
  for (const auto& [what, make] : unsafe) {
    SCOPED_TRACE(what);
    make();
    ClearLog();
    InstallSteps steps(*window_, Server(server.Port()), "C:\\VornZAV\\", NoKey);
    Answerer answerer;
    steps.BtnZAVClick();
    const auto lines = Log();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& line) {
                              return line.rfind(" Cartella temporanea non sicura, non usata: " + InstTempDir(), 0) == 0;
                            }),
              1);
    EXPECT_TRUE(Logged(" Fine download ZAV"));
    EXPECT_FALSE(Logged(" Inizio decompressione del file scaricato"));
    EXPECT_FALSE(FileExists("C:\\VornZAV\\Livella.exe"));
    steps.BtnAliasClick();
    EXPECT_FALSE(fs::exists(Host("C:\\VornZAV\\CriptaCF")));
    EXPECT_FALSE(fs::exists(Host("C:\\VornZAV\\Archivi")));
    EXPECT_TRUE(Logged(" Pacchetto del modulo non estratto in questa esecuzione, cartella non creata: "
                       "C:\\VornZAV\\CriptaCF"));
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_TRUE(answerer.Boxes().empty());
  }
}

// A link standing at the templates' folder of the module (or at the module's
// folder itself) would take the copies anywhere: refused, nothing copied
// through it, nothing recorded.
TEST_F(InstallStepsTest, ALinkAtAFixedFolderIsRefusedAndNothingGoesThroughIt) {
  MakePackages();
  DemoServer server(download_);
  const fs::path elsewhere = download_.parent_path() / "elsewhere";
  fs::create_directories(elsewhere);
  fs::remove_all(Host("C:\\VornZAV\\ArchiviVuoti"));
  fs::create_directory_symlink(elsewhere, Host("C:\\VornZAV\\ArchiviVuoti"));
  InstallSteps steps(*window_, Server(server.Port()), "C:\\VornZAV\\", NoKey);
  Answerer answerer;
  steps.BtnZAVClick();

  EXPECT_TRUE(Logged(" Collegamento non ammesso, non usato: C:\\VornZAV\\ArchiviVuoti"));
  EXPECT_FALSE(Logged(" File copiato in C:\\VornZAV\\"));
  EXPECT_FALSE(FileExists("C:\\VornZAV\\VornZAV.exe"));
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

// The folder above InstTempDir swapped, during the download, for a link to
// a tree of someone else's holding programs of theirs: the run goes on in
// the folder it checked and opened, and installs nothing from that tree.
TEST_F(InstallStepsTest, AFolderAboveSwappedDuringTheRunInstallsNothingOfTheirs) {
  MakePackages();
  DemoServer server(download_);
  const fs::path temp = Host(ExcludeTrailingBackslash(window_->Work().Folders.TempPath));
  const fs::path theirs = download_.parent_path() / "theirs";
  for (const char* name : {"Inst_Temp/VornZAV.exe", "Inst_Temp/Livella.exe", "Inst_Temp/ArchiviVuoti/Medici.db",
                           "Inst_Temp/CriptaCF/Chiave.bin"}) {
    test::ScratchFolder::Write(theirs / name, "planted");
  }
  InstallSteps steps(*window_, Server(server.Port()), "C:\\VornZAV\\", NoKey);
  bool swapped = false;
  steps.FtpClient1().OnWork = [&, wired = steps.FtpClient1().OnWork](void* sender, TWorkMode mode, int64_t count) {
    if (!swapped) {
      swapped = true;
      fs::rename(temp, temp.string() + ".old");
      fs::create_directory_symlink(theirs, temp);
    }
    wired(sender, mode, count);
  };
  Answerer answerer;
  steps.BtnZAVClick();

  ASSERT_TRUE(swapped);
  for (const char* name : {"C:\\VornZAV\\VornZAV.exe", "C:\\VornZAV\\Livella.exe",
                           "C:\\VornZAV\\ArchiviVuoti\\Medici.db"}) {
    ASSERT_TRUE(FileExists(name)) << name;
    EXPECT_NE(test::ScratchFolder::Read(Host(name)), "planted") << name;
  }
  EXPECT_TRUE(Logged(" File copiato in C:\\VornZAV\\"));
  EXPECT_FALSE(fs::exists(theirs / "Inst_Temp" / "ZAV.ZIP"));
  fs::remove(temp);
  fs::rename(temp.string() + ".old", temp);
}
#endif

// The package folder beside the program, filled as from a USB stick: what
// the server would give each step.
fs::path PackageFolderHost() { return *ToHostPath("C:\\VornZAV\\Pacchetti"); }
void FillPackageFolder(const fs::path& packages) {
  fs::create_directories(PackageFolderHost());
  for (const char* name : {"keys.sig", "release.sig", "dbe_2018.zip", "ZAV.ZIP"})
    CopyOver(packages / name, PackageFolderHost() / name);
}
std::string JournalText() { return test::ScratchFolder::Read(*ToHostPath(JournalPath("C:\\VornZAV\\"))); }

// Where the network does not reach: a first installation and an update
// with no server at all, every package and statement from the folder, each
// checked as a download is; the folder itself is left as it was.
TEST_F(InstallStepsTest, AFirstInstallationAndAnUpdateFromThePackageFolderWithoutAServer) {
  MakePackages();
  FillPackageFolder(Packages());
  // Nobody listens on port 1 of the loopback address.
  const DownloadServer nowhere = Server(1);
  Answerer answerer;
  {
    InstallSteps steps(*window_, nowhere, "C:\\VornZAV\\", DemoKey);
    InstallWaitingForEngine(steps);
    window_->StepButtonClicked(TStepButton::BtnAvanti);
    ASSERT_EQ(window_->ButtonCaption(TStepButton::BtnAvanti), "Fine");
  }
  EXPECT_NO_THROW(IsEngineLocalShareSet());
  EXPECT_TRUE(FileExists("C:\\VornZAV\\VornZAV.exe"));
  EXPECT_TRUE(FileExists("C:\\VornZAV\\Archivi\\Pazienti.db"));
  if (HasFailure()) {
    for (const std::string& line : Log()) std::printf("log: %s\n", line.c_str());
  }
  const std::vector<std::string> order = {" Controllo DBE...",
                                          " Inizio copia DBE da C:\\VornZAV\\Pacchetti\\dbe_2018.zip",
                                          " Fine copia DBE",
                                          " Inizio decompressione del file scaricato",
                                          " Avvio installazione DBE",
                                          " Controllo ZAV...",
                                          " Inizio copia ZAV da C:\\VornZAV\\Pacchetti\\ZAV.ZIP",
                                          " Fine copia ZAV",
                                          " File copiato in C:\\VornZAV\\",
                                          " Installazione terminata."};
  for (size_t i = 0; i < order.size(); ++i) {
    ASSERT_TRUE(Logged(order[i])) << order[i];
    if (i > 0) {
      EXPECT_LT(Position(order[i - 1]), Position(order[i])) << order[i];
    }
  }
  for (const std::string& line : Log()) {
    EXPECT_EQ(line.find("Connect"), std::string::npos) << "no connection: " << line;
    EXPECT_EQ(line.find("download"), std::string::npos) << line;
  }
  EXPECT_TRUE(answerer.Boxes().size() == 1 && answerer.Boxes()[0].Caption == "Information");
  const std::string journal = JournalText();
  EXPECT_NE(journal.find(R"("name":"ZAV.ZIP","source":"C:\\VornZAV\\Pacchetti\\ZAV.ZIP")"), std::string::npos)
      << journal;
  EXPECT_NE(journal.find(R"("name":"dbe_2018.zip","source":"C:\\VornZAV\\Pacchetti\\dbe_2018.zip")"),
            std::string::npos);
  EXPECT_EQ(journal.find("ftp://"), std::string::npos);
  // The per-item bar was told the size of the package copied last.
  EXPECT_EQ(window_->Work().ExpectedDownloadSize, static_cast<int32_t>(fs::file_size(PackageFolderHost() / "ZAV.ZIP")));
  EXPECT_EQ(std::distance(fs::directory_iterator(PackageFolderHost()), fs::directory_iterator()), 4);
  for (const char* name : {"ZAV.ZIP", "keys.sig", "release.sig"}) EXPECT_FALSE(FileExists(InstTempDir() + "\\" + name));

  // The next release, brought the same way.
  MakePackages(2);
  FillPackageFolder(Packages());
  window_->SetButtonCaption(TStepButton::BtnAvanti, "Installa/Aggiorna");
  ClearLog();
  InstallSteps steps(*window_, nowhere, "C:\\VornZAV\\", DemoKey);
  steps.Install();
  window_->StepButtonClicked(TStepButton::BtnAvanti);
  EXPECT_TRUE(Logged(" DBE risulta già installato..."));
  EXPECT_TRUE(Logged(" Inizio copia ZAV da C:\\VornZAV\\Pacchetti\\ZAV.ZIP"));
  EXPECT_TRUE(Logged(" Allineamento: Pazienti"));
  EXPECT_TRUE(Logged(" ALLINEAMENTO ARCHIVI ESEGUITO CORRETTAMENTE"));
  EXPECT_EQ(window_->ButtonCaption(TStepButton::BtnAvanti), "Fine");
  EXPECT_NE(test::ScratchFolder::Read(ReleaseFile()).find("ZAV.ZIP 2\n"), std::string::npos);
}

// What the module step does with what the folder holds. A package there is
// checked as a downloaded one and refused as one, without turning to the
// server; a program without a root key takes nothing from the folder.
struct PackageFolderCase {
  const char* Name;
  bool Key;
  void (*Change)(const fs::path& folder, const fs::path& elsewhere);
  const char* Source;      // where the package came from, or was refused from: "folder", "server"
  bool Installed;
  const char* Outcome;         // in the journal
  const char* Line = nullptr;  // a line of its own that the case logs
};

void PrintTo(const PackageFolderCase& c, std::ostream* out) { *out << c.Name; }

const PackageFolderCase PackageFolderCases[] = {
    {"LetterCaseAside", true, [](const fs::path& folder, const fs::path&) {
       fs::rename(folder / "ZAV.ZIP", folder / "zav.zip");
     }, "folder", true, "verified"},
    // One byte changed: the size is right, the digest is not.
    {"TamperedPackage", true, [](const fs::path& folder, const fs::path&) {
       std::string zip = test::ScratchFolder::Read(folder / "ZAV.ZIP");
       zip[zip.size() / 2] ^= 1;
       Overwrite(folder / "ZAV.ZIP", zip);
     }, "folder", false, "refused"},
    // Longer than its release says: not even copied whole.
    {"LongerPackage", true, [](const fs::path& folder, const fs::path&) {
       Overwrite(folder / "ZAV.ZIP", test::ScratchFolder::Read(folder / "ZAV.ZIP") + "!");
     }, "folder", false, "download failed", " Errore nella copia: C:\\VornZAV\\Pacchetti\\ZAV.ZIP is longer than "},
    {"MissingReleaseStatement", true, [](const fs::path& folder, const fs::path&) {
       fs::remove(folder / "release.sig");
     }, "folder", false, "refused"},
    {"OnlyTheEnginePackage", true, [](const fs::path& folder, const fs::path&) {
       fs::remove(folder / "ZAV.ZIP");
     }, "server", true, "verified"},
    {"NoRootKey", false, [](const fs::path&, const fs::path&) {}, "server", true, "not signed (no root key in this build)",
     " Cartella dei pacchetti ignorata: C:\\VornZAV\\Pacchetti (programma senza chiave di verifica)"},
#ifndef _WIN32
    {"LinkAtTheFolder", true, [](const fs::path& folder, const fs::path& elsewhere) {
       fs::rename(folder, elsewhere);
       fs::create_directory_symlink(elsewhere, folder);
     }, "folder", false, "refused", " Collegamento non ammesso, non usato: C:\\VornZAV\\Pacchetti"},
    {"LinkAtThePackage", true, [](const fs::path& folder, const fs::path& elsewhere) {
       fs::create_directories(elsewhere);
       fs::rename(folder / "ZAV.ZIP", elsewhere / "ZAV.ZIP");
       fs::create_symlink(elsewhere / "ZAV.ZIP", folder / "ZAV.ZIP");
     }, "folder", false, "download failed", " Collegamento non ammesso, non usato: C:\\VornZAV\\Pacchetti\\ZAV.ZIP"},
#endif
};

class PackageFolderStepTest : public InstallStepsTest, public ::testing::WithParamInterface<PackageFolderCase> {};

TEST_P(PackageFolderStepTest, TakesThePackageFromTheFolderOnlyWhenItPassesEveryCheck) {
  const PackageFolderCase& c = GetParam();
  MakePackages();
  FillPackageFolder(Packages());
  c.Change(PackageFolderHost(), download_.parent_path() / "elsewhere");
  const bool server = std::string(c.Source) == "server";
  std::optional<DemoServer> running;
  if (server) running.emplace(download_);
  InstallSteps steps(*window_, Server(server ? running->Port() : 1), "C:\\VornZAV\\", c.Key ? DemoKey : NoKey);
  steps.Install();
  Answerer answerer;
  window_->StepButtonClicked(TStepButton::BtnZAV);

  EXPECT_TRUE(answerer.Boxes().empty()) << answerer.Boxes()[0].Text;
  const auto lines = Log();
  if (c.Line) {
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&](const std::string& line) { return line.rfind(c.Line, 0) == 0; }))
        << c.Line;
  }
  EXPECT_EQ(Logged(" Inizio download ZAV dal web..."), server);
  EXPECT_EQ(Logged(" Inizio copia ZAV da C:\\VornZAV\\Pacchetti\\ZAV.ZIP"), !server);
  EXPECT_EQ(Logged(" Pacchetto non verificato: ZAV.ZIP"), !c.Installed);
  EXPECT_EQ(FileExists("C:\\VornZAV\\VornZAV.exe"), c.Installed);
  EXPECT_EQ(window_->BarrazzaTotale().Position(), c.Installed ? 3 : 1);
  EXPECT_FALSE(FileExists(InstTempDir() + "\\ZAV.ZIP"));
  const std::string journal = JournalText();
  EXPECT_NE(journal.find(server ? R"("source":"ftp://)" : R"("source":"C:\\VornZAV\\Pacchetti\\ZAV.ZIP")"),
            std::string::npos)
      << journal;
  EXPECT_NE(journal.find(std::string(R"("outcome":")") + c.Outcome + "\""), std::string::npos) << journal;
}

INSTANTIATE_TEST_SUITE_P(Folder, PackageFolderStepTest, ::testing::ValuesIn(PackageFolderCases),
                         [](const auto& info) { return std::string(info.param.Name); });

#ifdef _WIN32
constexpr bool OnWindows = true;
#else
constexpr bool OnWindows = false;
#endif

// The download server's settings: compiled-in defaults, replaced one by one
// by the variables that are set; a wrong value is refused by name.
TEST(DownloadServerFromEnvironmentTest, VariablesReplaceTheDefaultsAndWrongValuesAreRefused) {
  test::ScratchFolder scratch("vorn_settings_test");
  const char* names[] = {"VORN_FTP_HOST",     "VORN_FTP_PORT", "VORN_FTP_USER",
                         "VORN_FTP_PASSWORD", "VORN_FTP_SITE", "VORN_FTP_TLS"};
  for (const char* name : names) {
    scratch.Keep(name);
    test::UnsetVariable(name);
  }
  const DownloadServer defaults = DownloadServerFromEnvironment();
  EXPECT_EQ(defaults.Host, VORN_FTP_HOST);
  EXPECT_EQ(defaults.Port, 21);
  EXPECT_EQ(defaults.Username, VORN_FTP_USER);
  EXPECT_EQ(defaults.Password, "tovari");
  EXPECT_EQ(defaults.SiteFolder, VORN_FTP_SITE);
  EXPECT_EQ(defaults.TlsRequired, std::string(VORN_FTP_TLS) == "required");

  test::SetVariable("VORN_FTP_HOST", "localhost");
  test::SetVariable("VORN_FTP_PORT", "2121");
  test::SetVariable("VORN_FTP_USER", "tecnico");
  // Windows has no empty variables: setting one to "" removes it.
  const std::string empty = OnWindows ? "x" : "";
  test::SetVariable("VORN_FTP_PASSWORD", empty);
  test::SetVariable("VORN_FTP_SITE", OnWindows ? "/x" : "");
  const DownloadServer set = DownloadServerFromEnvironment();
  EXPECT_EQ(set.Host, "localhost");
  EXPECT_EQ(set.Port, 2121);
  EXPECT_EQ(set.Username, "tecnico");
  EXPECT_EQ(set.Password, empty);
  EXPECT_EQ(set.SiteFolder, OnWindows ? "/x" : "");
  test::SetVariable("VORN_FTP_PORT", "65535");
  EXPECT_EQ(DownloadServerFromEnvironment().Port, 65535);
  test::SetVariable("VORN_FTP_PORT", "1");
  EXPECT_EQ(DownloadServerFromEnvironment().Port, 1);
  test::SetVariable("VORN_FTP_TLS", "off");
  EXPECT_FALSE(DownloadServerFromEnvironment().TlsRequired);
  test::SetVariable("VORN_FTP_TLS", "required");
  EXPECT_TRUE(DownloadServerFromEnvironment().TlsRequired);
  test::SetVariable("VORN_FTP_TLS", "off");

  const std::pair<const char*, const char*> wrong[] = {
      {"VORN_FTP_PORT", "0"},      {"VORN_FTP_PORT", "65536"},   {"VORN_FTP_PORT", "-21"},
      {"VORN_FTP_PORT", ""},       {"VORN_FTP_PORT", " 21"},     {"VORN_FTP_PORT", "0x15"},
      {"VORN_FTP_PORT", "999999"}, {"VORN_FTP_HOST", ""},        {"VORN_FTP_HOST", "  "},
      {"VORN_FTP_USER", ""},       {"VORN_FTP_USER", "a\r\nDELE x"}, {"VORN_FTP_SITE", "vorn"},
      {"VORN_FTP_PASSWORD", "x\ny"}, {"VORN_FTP_TLS", "on"}, {"VORN_FTP_TLS", "Required"},
  };
  for (const auto& [name, value] : wrong) {
    if (OnWindows && *value == '\0') continue;
    const std::string before = std::getenv(name) ? std::getenv(name) : "";
    test::SetVariable(name, value);
    try {
      DownloadServerFromEnvironment();
      ADD_FAILURE() << name << "=" << value << " was taken";
    } catch (const EInvalidSetting& error) {
      EXPECT_NE(std::string(error.what()).find(name), std::string::npos) << error.what();
    }
    test::SetVariable(name, before.c_str());
  }
}

// The setting decides nothing in the sequence, but it is read as the engine
// writes it: blanks around it and letter case do not matter.
TEST(IsEngineLocalShareSetTest, ReadsTheSettingLoosely) {
  test::TempDrive drive;
  ForceDirectories("C:\\DBE");
  const fs::path config = *ToHostPath("C:\\DBE\\DBE.CFG");
  const auto readWith = [&](const std::string& lines) {
    std::ofstream(config, std::ios::trunc) << "[\\SYSTEM\\INIT]\r\n" << lines;
    TDBEngine engine;  // a fresh reading of the file
    return IsEngineLocalShareSet(engine.DefaultSession());
  };
  EXPECT_TRUE(readWith("LOCAL SHARE=TRUE\r\n"));
  EXPECT_TRUE(readWith("LOCAL SHARE=  true \r\n"));
  EXPECT_FALSE(readWith("LOCAL SHARE=FALSE\r\n"));
  EXPECT_FALSE(readWith("LOCAL SHARE=\r\n"));
  EXPECT_FALSE(readWith("LANGDRIVER=ascii\r\n"));
  EXPECT_FALSE(readWith("LOCAL SHARE=TRUE YES\r\n"));

  fs::remove(config);
  TDBEngine missing;
  EXPECT_THROW(IsEngineLocalShareSet(missing.DefaultSession()), EDatabaseError);
}

// A server that logs the client in and hangs up at once: Connect returns
// without a connection every time.
TEST_F(InstallStepsTest, ConnectingGivesUpAfterThreeAttempts) {
  const fs::path script = download_.parent_path() / "hang-up.py";
  test::ScratchFolder::Write(script, R"(
import socket, sys
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(5)
print(listener.getsockname()[1], flush=True)
listener.settimeout(20)
for attempt in range(5):
    try:
        conn, _ = listener.accept()
    except socket.timeout:
        break
    conn.settimeout(5)
    conn.sendall(b"220 ready\r\n")
    buffered = b""
    types = 0
    try:
        while types < 2:
            data = conn.recv(4096)
            if not data:
                break
            buffered += data
            while b"\r\n" in buffered:
                line, buffered = buffered.split(b"\r\n", 1)
                verb = line.split(b" ")[0].upper()
                reply = {b"USER": b"331 password", b"PASS": b"230 in", b"FEAT": b"211 none",
                         b"SYST": b"215 UNIX", b"TYPE": b"200 ok"}.get(verb, b"500 no")
                if verb == b"TYPE":
                    types += 1
                if types == 2:
                    # The last reply leaves in one segment with the end of
                    # the connection, so the client sees both at once.
                    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_CORK, 1)
                conn.sendall(reply + b"\r\n")
    except OSError:
        pass
    conn.close()
    print("closed", flush=True)
)");
  std::optional<test::BackgroundScript> hangUp;
  hangUp.emplace("exec /usr/bin/python3 " + test::BashQuoted(test::HostPath(script)), download_.parent_path() / "hang-up.out");
  const uint16_t port = static_cast<uint16_t>(std::stoul(hangUp->FirstLine()));

  InstallSteps steps(*window_, Server(port), "C:\\VornZAV\\", NoKey);
  steps.Install();
  Answerer answerer;
  window_->StepButtonClicked(TStepButton::BtnZAV);
  hangUp.reset();

  ASSERT_EQ(answerer.Boxes().size(), 1u);
  EXPECT_EQ(answerer.Boxes()[0].Text, "Not Connected.");
  EXPECT_FALSE(Logged(" Controllo ZAV..."));
  int connections = 0;
  for (const std::string& line : Log()) connections += line == " Connected." ? 1 : 0;
  EXPECT_EQ(connections, InstallSteps::MaxConnectAttempts);
}

// The unattended run: the whole sequence with no box and no dialog (the
// engine's setup waited for by its process), the log lines printed and in
// the log file, an exit status for each way a run can end, and the journal
// recording it. A first installation and an update come first, so that the
// later cases meet an installed module.
enum class UnattendedEnd { Done, WrongPassword, ServerDown, PackageFolder, RefusedPackage, TableNotAligned };

struct UnattendedCase {
  const char* Name;
  UnattendedEnd End;
  int Status;
  const char* InJournal;  // in the records of the run that ends so
};

void PrintTo(const UnattendedCase& c, std::ostream* out) { *out << c.Name; }

const UnattendedCase UnattendedCases[] = {
    {"InstallationThenUpdate", UnattendedEnd::Done, UnattendedDone, R"("outcome":"aligned")"},
    {"WrongPassword", UnattendedEnd::WrongPassword, UnattendedPasswordRefused, ""},
    {"ServerDown", UnattendedEnd::ServerDown, UnattendedDownloadFailed, R"("outcome":"not downloaded")"},
    // The server down, the next release in the package folder.
    {"ServerDownPackagesInTheFolder", UnattendedEnd::PackageFolder, UnattendedDone,
     R"("name":"ZAV.ZIP","source":"C:\\VornZAV\\Pacchetti\\ZAV.ZIP","size":)"},
    {"RefusedPackage", UnattendedEnd::RefusedPackage, UnattendedPackageRefused,
     R"("outcome":"refused","reason":")"},
    {"TableNotAligned", UnattendedEnd::TableNotAligned, UnattendedTablesNotAligned, R"("outcome":"failed")"},
};

class UnattendedTest : public InstallStepsTest, public ::testing::WithParamInterface<UnattendedCase> {
 protected:
  struct Result {
    int Status = -1;
    std::vector<std::string> Printed;
  };

  // One unattended run of the sequence against the server at port.
  Result RunUnattended(uint16_t port, const PackageSigning& signing, const std::string& password = AccessPassword) {
    Result result;
    window_->SetButtonCaption(TStepButton::BtnAvanti, "Installa/Aggiorna");
    UnattendedRun run(UnattendedSettings{password, LogFile()});
    run.Print = [&result](const std::string& line) { result.Printed.push_back(line); };
    InstallSteps steps(*window_, Server(port), "C:\\VornZAV\\", signing);
    steps.Install();
    result.Status = run.Run(*window_, steps);
    return result;
  }
  std::string LogFile() const { return ToWinPath(download_.parent_path() / "unattended.log"); }
  // The records written since the count given, as text.
  std::string JournalSince(size_t records) const {
    const JournalCheck check = CheckJournal(JournalPath("C:\\VornZAV\\"));
    EXPECT_TRUE(check.Intact()) << check.Problem;
    std::string text;
    for (size_t i = records; i < check.Records.size(); ++i) text += check.Records[i].Record.Dump() + "\n";
    return text;
  }
  size_t JournalRecords() const { return CheckJournal(JournalPath("C:\\VornZAV\\")).Records.size(); }
};

TEST_P(UnattendedTest, EndsWithItsStatusAndItsRecord) {
  const UnattendedCase& c = GetParam();
  MakePackages();
  std::optional<DemoServer> server(std::in_place, download_);
  Answerer answerer;

  // The first installation: the engine's setup is waited for, not asked about.
  Result first = RunUnattended(server->Port(), DemoKey);
  ASSERT_EQ(first.Status, UnattendedDone) << first.Printed.back();
  EXPECT_NO_THROW(IsEngineLocalShareSet());
  EXPECT_TRUE(FileExists("C:\\VornZAV\\Archivi\\Pazienti.db"));
  EXPECT_EQ(first.Printed.back(), "exit status 0: done");
  // Every log line printed, and the same lines in the log file.
  EXPECT_EQ(std::vector<std::string>(first.Printed.begin(), first.Printed.end() - 1), LogLines());
  std::string printed;
  for (const std::string& line : first.Printed) printed += line + "\n";
  EXPECT_EQ(test::ScratchFolder::Read(Host(LogFile())), printed);
  const std::string installation = JournalSince(0);
  for (const char* part : {R"("step":"BtnDBE")", R"("step":"BtnZAV")", R"("step":"BtnAlias")",
                           R"("step":"BtnAvanti","unattended":true,"engine":"not found")",
                           R"("engine setup":"waited for its end","ended":"done")",
                           R"("name":"ZAV.ZIP","source":"ftp://)", R"("release":1,"key":")", R"("outcome":"verified")",
                           R"("name":"C:\\VornZAV\\VornZAV.exe","size":)", R"("alias":{"name":"ZAV","path")"}) {
    EXPECT_NE(installation.find(part), std::string::npos) << part << "\n" << installation;
  }
  EXPECT_EQ(installation.find("Rossi"), std::string::npos);

  // What makes this case's run end as it does.
  const PackageSigning* signing = &DemoKey;
  std::string password = AccessPassword;
  switch (c.End) {
    case UnattendedEnd::Done: MakePackages(2); break;
    case UnattendedEnd::WrongPassword:
      // A program started anew: its window's start-up asks for the password.
      window_ = test::NewMainWindow();
      password = "Quimbel";
      break;
    case UnattendedEnd::ServerDown: server.reset(); break;
    case UnattendedEnd::PackageFolder:
      server.reset();
      MakePackages(2);
      FillPackageFolder(Packages());
      break;
    case UnattendedEnd::RefusedPackage:
      // One byte more than the release statement says.
      Overwrite(Packages() / "ZAV.ZIP", test::ScratchFolder::Read(Packages() / "ZAV.ZIP") + "!");
      break;
    case UnattendedEnd::TableNotAligned: {
      // The archive's date field as text, holding a text that is no date:
      // the change would lose it, so it is refused.
      TTable table(DefaultSession());
      table.SetDatabaseName("ZAV");
      table.SetTableName("Pazienti");
      table.Open();
      TFieldDefs fields = table.Fields();
      table.Close();
      TRecord row(fields.size());
      for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].FieldName != "NATO_IL") continue;
        fields[i].DataType = ftString;
        fields[i].Size = 10;
        row[i] = "mai";
      }
      ASSERT_TRUE(DeleteFile("C:\\VornZAV\\Archivi\\Pazienti.db"));
      table.CreateTable(fields);
      table.Open();
      table.AppendRecord(row);
      table.Close();
      MakePackages(2);
      break;
    }
  }
  const size_t before = JournalRecords();
  uint16_t port = server ? server->Port() : 0;
  if (!server) {
    DemoServer gone(download_);
    port = gone.Port();
  }
  const Result second = RunUnattended(port, *signing, password);

  EXPECT_EQ(second.Status, c.Status);
  EXPECT_EQ(second.Printed.back(),
            "exit status " + std::to_string(c.Status) + ": " + UnattendedStatusText(c.Status));
  EXPECT_TRUE(answerer.Boxes().empty()) << "no box on the screen";
  EXPECT_TRUE(answerer.dialogs.empty()) << "no dialog on the screen";
  const std::string records = JournalSince(before);
  if (c.End == UnattendedEnd::WrongPassword) {
    EXPECT_EQ(records, "") << "nothing ran, nothing is recorded";
  } else {
    EXPECT_NE(records.find(c.InJournal), std::string::npos) << records;
    EXPECT_NE(records.find(R"("step":"BtnAvanti")"), std::string::npos) << records;
  }
}

INSTANTIATE_TEST_SUITE_P(Ends, UnattendedTest, ::testing::ValuesIn(UnattendedCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The program itself, unattended: its options (also the Windows way), the
// password from the variable, the exit status, the log file and a journal
// that vorn-journal finds intact.
TEST(UnattendedProgramTest, RunsWithoutAPersonAndSaysHowItEnded) {
#ifdef _WIN32
  const std::string program = test::BuildFolder() + "/app/SetupZAV.exe";
#else
  const std::string program = test::BuildFolder() + "/app/SetupZAV";
#endif
  if (!fs::exists(program)) GTEST_SKIP() << "SetupZAV is not built";
  test::TempDrive drive;
  test::ScratchFolder variables("vorn_unattended_test");
  for (const char* name : {"TMP", "TEMP", "VORN_PASSWORD", "VORN_FTP_HOST", "VORN_FTP_PORT", "VORN_SCRIPT_PASSWORD",
                           "VORN_SCRIPT_PRESS", "VORN_SCRIPT_SCREENSHOT"}) {
    variables.Keep(name);
    test::UnsetVariable(name);
  }
  test::SetVariable("TMP", test::PathText(drive.Tmp()));
  test::SetVariable("TEMP", test::PathText(drive.Tmp()));
  // Nobody listens on port 1 of the loopback address.
  test::SetVariable("VORN_FTP_HOST", "127.0.0.1");
  test::SetVariable("VORN_FTP_PORT", "1");
  const fs::path log = drive.Tmp() / "setup.log";
  auto run = [&](const std::string& arguments) {
    return test::RunCommand("timeout 120 \"" + program + "\" " + arguments + " 2>&1");
  };

  EXPECT_EQ(run("--unattended --password").Status, UnattendedWrongUsage);
  EXPECT_EQ(run("--unattended --password quimbel --bogus").Status, UnattendedWrongUsage);
  EXPECT_EQ(run("/unattended /password Quimbel").Status, UnattendedPasswordRefused);

  test::SetVariable("VORN_PASSWORD", "quimbel");
  const test::CommandRun down = run("/unattended /log '" + test::PathText(log) + "'");
  EXPECT_EQ(down.Status, UnattendedDownloadFailed) << down.Output;
  EXPECT_NE(down.Output.find("[VORN - Zavario] Socket Error # 10061"), std::string::npos) << down.Output;
  const std::string written = test::ScratchFolder::Read(log);
  EXPECT_NE(written.find("exit status 3: engine or module download failed\n"), std::string::npos) << written;
  EXPECT_NE(down.Output.find(written), std::string::npos) << "the log file holds what was printed";

  const test::CommandRun verify =
      test::RunCommand("\"" + test::ToolProgram("vorn-journal") + "\" verify '" + test::PathText(drive.C() / "VornZAV") + "'");
  EXPECT_EQ(verify.Status, 0) << verify.Output;
  const test::CommandRun show =
      test::RunCommand("\"" + test::ToolProgram("vorn-journal") + "\" show '" + test::PathText(drive.C() / "VornZAV") + "'");
  EXPECT_NE(show.Output.find("  unattended: yes\n"), std::string::npos) << show.Output;
  EXPECT_NE(show.Output.find("      outcome: not downloaded\n"), std::string::npos) << show.Output;
  EXPECT_NE(show.Output.find("  ended: error: Socket Error # 10061"), std::string::npos) << show.Output;
}

}  // namespace
}  // namespace vorn
