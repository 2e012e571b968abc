// The installation steps behind the window's buttons: the engine package
// ("Download ed Installa DBE"), the module package ("Zavario"), the alias and
// folders ("Alias e sistemazione file"), the hidden alignment button and the
// one-button sequence ("Installa/Aggiorna").
//
// The object owns the components the steps drive, FtpClient1 and
// ZipUnpacker1, and the engine objects of the alignment, and wires their
// events to the window's handlers. The window runs the steps one at a time;
// a step pressed by another step runs at once, nested.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "alignment/ArchiveAlignment.h"
#include "app/PackageFolder.h"
#include "app/StepJournal.h"
#include "engine/Database.h"
#include "engine/Query.h"
#include "engine/Session.h"
#include "ftp/FtpClient.h"
#include "platform/OpenFolder.h"
#include "platform/ShellStart.h"
#include "signature/PackageSignature.h"
#include "signature/ReleaseStatement.h"
#include "signature/TrustCheck.h"
#include "zip/Extract.h"
#include "zip/ZipUnpacker.h"

namespace vorn {

class TSetup_ZAV;
struct SharedWork;

// The download server: compiled-in values; tests may put in their own.
struct DownloadServer {
  std::string Host = VORN_FTP_HOST;
  std::string Username = VORN_FTP_USER;
  std::string Password = "tovari";
  uint16_t Port = 21;
  std::string SiteFolder = VORN_FTP_SITE;  // at the start of the remote paths
  int32_t TransferTimeout = 100000;        // milliseconds
  // Explicit TLS on every connection ("required") or none ("off"); the
  // certificate pinned by its SHA-256, or (empty) checked against the
  // host's authorities.
  bool TlsRequired = std::string_view(VORN_FTP_TLS) == "required";
  std::string TlsPin = VORN_FTP_TLS_PIN;
};

// The maker's trust settings, build settings all, never connection
// settings; tests may put in their own. With a root key, a package is
// unpacked only when the key statement "keys.sig" follows from the root, the
// release statement "release.sig" is signed by a key it lists, is not
// expired, not below the floor, the release installed here or the release
// of a package accepted earlier in this run, and not more than MaxJump
// releases ahead; and the package is the one it names. Without a root key
// no statement is fetched.
struct PackageSigning {
  std::string RootKeyHex = VORN_ROOT_KEY;
  int64_t Floor = VORN_RELEASE_FLOOR;
  int64_t MaxJump = VORN_RELEASE_MAX_JUMP;
};

// Raised when Connect keeps returning without a connection.
class ENotConnected : public std::runtime_error {
 public:
  ENotConnected() : std::runtime_error("Not Connected") {}
};

// True exactly when the engine's "LOCAL SHARE" reads "TRUE" (blanks removed,
// letters upper-cased). Raises the engine's error when it cannot be read.
// The program asks its default session; tests may pass another.
bool IsEngineLocalShareSet(TSession& session);
bool IsEngineLocalShareSet();

class InstallSteps {
 public:
  // programDir: where the alignment finds its templates; normally the
  // running program's folder. A root key that is not a key raises
  // ESignatureError.
  InstallSteps(TSetup_ZAV& window, DownloadServer server = {}, std::string programDir = {},
               const PackageSigning& signing = {});
  ~InstallSteps();
  InstallSteps(const InstallSteps&) = delete;
  InstallSteps& operator=(const InstallSteps&) = delete;

  // Installs the steps as the handlers of the window's buttons.
  void Install();

  void BtnAvantiClick();
  void BtnDBEClick();
  void BtnZAVClick();
  void BtnAliasClick();
  void AllineaVersioneClick();

  TFtpClient& FtpClient1() { return ftpClient1_; }
  TZipUnpacker& ZipUnpacker1() { return zipUnpacker1_; }
  const DownloadServer& Server() const { return server_; }
  // The installation journal the steps write, and how the run went.
  StepJournal& Journal() { return journal_; }

  // The unattended run: the sequence waits for the engine's setup to end
  // instead of asking the user, and the records say how they were made.
  void SetUnattended(bool unattended);
  // Waits, the window alive, until the engine's setup program that the
  // last press of the engine step started has ended (at once when none
  // runs): its files in the work folder are free again only then.
  void WaitForEngineSetupEnd();

  // How many calls of Connect may return without a connection before the
  // step gives up with "Not Connected".
  static constexpr int MaxConnectAttempts = 3;
  // Beside the module: the highest release installed of each package, and
  // the newest root change and key statement accepted.
  static constexpr char ReleaseFileName[] = "Rilasci.txt";
  static constexpr char TrustFileName[] = "Chiavi.txt";
  // On the server, beside the packages, and in the package folder.
  static constexpr char KeyStatementName[] = "keys.sig";
  static constexpr char ReleaseStatementName[] = "release.sig";

 private:
  // The values in which the two download steps differ.
  struct Package {
    std::string RemoteName;   // after "/Area_Download/"
    std::string LocalName;    // after InstTempDir, with its leading "\"
    std::string CheckText;    // " Controllo ..."
    std::string StartText;    // " Inizio download ... dal web..."
    std::string EndText;      // " Fine download ..."
    std::string Label;        // "ZAV", "DBE": in the lines of a copy from the package folder
  };

  // What the fetch-and-unpack steps leave for the rest of the step.
  struct Fetched {
    bool Trusted = false;   // unpacking was allowed (no key, or a good package)
    bool Unpacked = false;  // and every entry was extracted, no error recorded
    int64_t Release = 0;    // the signed release; 0 without a root key
  };

  Fetched FetchAndUnpack(const Package& package);
  bool WorkFolderIsPrivate();
  std::string RunDir() const;
  bool TakesFromPackageFolder(const Package& package);
  void CopyFromPackageFolder(const std::string& name, const std::string& local, int64_t limit);
  bool ConnectToServer();
  std::string RemotePath(const Package& package) const;
  bool Download(const Package& package, int64_t limit);
  std::optional<ReleaseStatement> TrustedRelease();
  std::string FetchStatement(const std::string& name, size_t limit);
  bool PackageMatches(const ReleaseStatement& release, const Package& package, WinFile& file);
  bool Unpack(const std::string& localFile, std::shared_ptr<const WinFile> file);
  bool CopyModuleFiles();
  bool ModuleFilesFree();
  void RecordRelease(const Package& package, int64_t release);
  void WaitForEngineSetup();
  void RecordAliasStep(bool aliasBefore, bool archiveBefore, bool criptaBefore);
  Json PackageEntry(const Package& package) const;
  // How far a download step came with its package.
  struct Progress {
    bool Usable = false;         // the work folder could be used
    bool StatementGood = false;  // the release statement was accepted (with a root key)
    bool Downloaded = false;
  };
  void RecordPackage(const Package& package, const Progress& progress, const Fetched& fetched, WinFile* file,
                     const std::optional<ReleaseStatement>& release);
  void RecordFolderFiles(const std::string& folder, const char* list);

  TSetup_ZAV& window_;
  SharedWork& work_;  // the window's working folders and expected size
  DownloadServer server_;
  std::string programDir_;
  // Beside the program; fromFolder_: the running step takes its files there.
  PackageFolder packageFolder_;
  bool fromFolder_ = false;
  std::optional<TrustSettings> trust_;
  std::optional<int64_t> runRelease_;  // of the first package accepted in this run
  TFtpClient ftpClient1_;
  TZipUnpacker zipUnpacker1_;
  TSession sessionVORN_;
  TDatabase principale_;
  TDatabase database1_;
  TQuery sql_;
  std::unique_ptr<ArchiveAlignment> alignment_;
  bool engineSetupStarted_ = false;  // by the last press of the engine step
  StartedProgram engineSetup_;       // its process, for waiting on its end
  // InstTempDir, opened once when first found private; every later use of
  // it goes through this open folder (RunDir), never its name again.
  OpenFolder runFolder_;
  // This run's verified module package was unpacked there: only then does
  // the alias step copy the templates and the key from it.
  bool moduleUnpacked_ = false;
  StepJournal journal_;
  bool unattended_ = false;
  std::string reason_;  // why the last download or trust check failed
};

}  // namespace vorn
