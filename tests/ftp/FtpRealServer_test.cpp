// Downloads from a real FTP server: Debian's pyftpdlib, started on a free
// loopback port by scripts/ftp-server.py and stopped after each test (on
// Windows, under wine, ctest starts them for all tests on the host:
// tests/ftp/ftp-server-fixture). Active mode with "EPRT" and with "PORT",
// passive mode, and the turn to passive mode when the server cannot connect
// back; the files must arrive byte for byte. The vorn-ftpget tool is checked
// against the same server for its output format.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "ftp/FtpClient.h"
#include "ftp/FtpErrors.h"
#include "platform/HostPath.h"
#include "platform/WinPath.h"
#include "tests/ftp/FtpTestSupport.h"
#include "tests/support/Environment.h"
#include "tests/support/HostShell.h"
#include "tests/support/RealWindows.h"
#include "tests/support/RunCommand.h"
#include "tests/support/TestCertificates.h"

#ifndef _WIN32
extern char** environ;
#endif

namespace vorn::test {
namespace {

class FtpRealServer : public TempDriveTest {
 protected:
  void SetUp() override {
    TempDriveTest::SetUp();
    content_ = Pattern(300000);  // not a whole number of blocks
#ifdef _WIN32
    // The host's server serves every test; each puts its files in a folder
    // of its own below the root, named as its scratch folder.
    const std::optional<std::string> folder = GetVariable("VORN_TEST_FTP_FOLDER");
    if (!folder) GTEST_SKIP() << "no FTP server: ctest starts one (tests/ftp/ftp-server-fixture)";
    site_ = "/" + PathText(root_.filename());
    served_ = std::filesystem::path(Wide(*folder)) / "served" / root_.filename();
    std::filesystem::create_directories(served_ / "Area_Download");
    WriteFile(served_ / "Area_Download/ZAV.ZIP", content_);
    // One server per way of serving: "ready" for the plain one, "ready-refuse"
    // and "ready-unreachable" for those given "--active refuse|unreachable".
    std::string readyName = "ready";
    const std::vector<std::string> options = ServerOptions();
    if (options.size() == 2 && options[0] == "--active") readyName += "-" + options[1];
    else if (!options.empty()) GTEST_SKIP() << "the host's servers under wine take no other options";
    const std::string ready = ReadFile(std::filesystem::path(Wide(*folder)) / readyName);
    ASSERT_EQ(std::sscanf(ready.c_str(), "ready %hu", &port_), 1) << "server did not start: " << ready;
#else
    served_ = Host("served");
    std::filesystem::create_directories(served_ / "Area_Download");
    WriteFile(served_ / "Area_Download/ZAV.ZIP", content_);
    PrepareServer();
    if (HasFatalFailure() || IsSkipped()) return;

    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string script = (SourceDir() / "scripts/ftp-server.py").string();
    std::string root = served_.string();
    std::vector<std::string> args{"/usr/bin/python3", script, "--root", root, "--port", "0", "--no-ascii-size"};
    for (const std::string& option : ServerOptions()) args.push_back(option);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ASSERT_EQ(spawned, 0);
    // "ready <port>" once it listens; a server that does not come up fails the test.
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{out[0], POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buffer[64];
      ssize_t n = ::read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      line.append(buffer, static_cast<size_t>(n));
    }
    ::close(out[0]);
    ASSERT_EQ(std::sscanf(line.c_str(), "ready %hu", &port_), 1) << "server did not start: " << line;
#endif
  }

  void TearDown() override {
#ifdef _WIN32
    std::error_code error;
    if (!served_.empty()) std::filesystem::remove_all(served_, error);
#else
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
#endif
    TempDriveTest::TearDown();
  }

  virtual std::vector<std::string> ServerOptions() const { return {}; }
  // Before the server starts (a POSIX host only).
  virtual void PrepareServer() {}

  void Download(bool extended, bool passive = false) {
    TFtpClient client;
    EventLog events;
    events.Attach(client);
    SetUpClient(client, port_);
    client.UseExtensionDataPort = extended;
    client.Passive = passive;
    client.Connect();
    EXPECT_EQ(client.UsingExtDataPort(), extended);
    std::string local = ToWinPath(Host("ZAV.ZIP"));
    client.Size(site_ + "/Area_Download/ZAV.ZIP");
    client.Get(site_ + "/Area_Download/ZAV.ZIP", local, true, true);
    client.Disconnect();
    EXPECT_EQ(ReadFile(Host("ZAV.ZIP")), content_);
    EXPECT_NE(std::find(events.Lines.begin(), events.Lines.end(), "work read 300000"), events.Lines.end());
    EXPECT_EQ(events.Lines.back(), "status 4 Disconnected.");
  }

#ifndef _WIN32
  pid_t pid_ = -1;
#endif
  std::filesystem::path served_;
  std::string site_;  // the remote folder of this test's files ("" is the root)
  uint16_t port_ = 0;
  std::string content_;
};

TEST_F(FtpRealServer, ActiveModeWithEprt) { Download(true); }

TEST_F(FtpRealServer, ActiveModeWithPort) { Download(false); }

TEST_F(FtpRealServer, PassiveModeWithEpsvAndWithPasv) {
  Download(true, true);
  std::filesystem::remove(Host("ZAV.ZIP"));
  Download(false, true);
}

// Runs the tool and returns its output; status receives the exit status.
std::string RunTool(const std::string& command, int& status) {
  test::CommandRun run = test::RunCommand(command);
  status = run.Status;
  return run.Output;
}

TEST_F(FtpRealServer, ToolPrintsEveryEventAsALine) {
  std::string tool = ToolProgram("vorn-ftpget");
  if (!std::filesystem::exists(tool)) GTEST_SKIP() << "vorn-ftpget is not built";
  std::string base = tool + " 127.0.0.1 " + std::to_string(port_) + " zavupdate tovari ";
  int status = -1;
  std::string out = RunTool(base + site_ + "/Area_Download/ZAV.ZIP " + PathText(Host("got.zip")) + " --read-timeout 3000", status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(Host("got.zip")), content_);
  std::string expected =
      "status 1 Connecting to 127.0.0.1.\nstatus 2 Connected.\nstatus 7 Connection established\n"
      "size -1\nstatus 6 Starting FTP transfer\nworkbegin read 0\n";
  for (int64_t count = 32768; count < 300000; count += 32768) expected += "work read " + std::to_string(count) + "\n";
  expected += "work read 300000\nworkend read\nstatus 7 Transfer complete\nstatus 3 Disconnecting.\n"
              "status 4 Disconnected.\nok\n";
  // This server refuses "SIZE" in ASCII mode, which the size query leaves in force.
  EXPECT_EQ(out, expected);

  out = RunTool(base + site_ + "/Area_Download/missing.zip " + PathText(Host("none.zip")), status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("status 8 Transfer aborted\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nerror EFtpReplyRFCError "), std::string::npos) << out;
  EXPECT_EQ(out.substr(out.size() - 3), "\\n\n");  // the message's CR LF, escaped

  // A bound below the file's size: the tool stops there and fails.
  out = RunTool(base + site_ + "/Area_Download/ZAV.ZIP " + PathText(Host("cut.zip")) + " --max-size 100000", status);
  EXPECT_EQ(status, 1) << out;
  EXPECT_EQ(out.substr(out.rfind("error ")), "error EFtpTransferTooLarge Transfer larger than 100000 bytes.\n");
  EXPECT_LE(ReadFile(Host("cut.zip")).size(), 100000u);
}

// A server that cannot reach the client, both ways it shows: it does not
// know "PORT" and "EPRT", or its connection back is refused (425). The
// download turns to passive mode, and the next one starts there; the tool
// does the same and says so.
class FtpRealServerWithoutActive : public FtpRealServer, public ::testing::WithParamInterface<const char*> {
 protected:
  std::vector<std::string> ServerOptions() const override { return {"--active", GetParam()}; }
};

TEST_P(FtpRealServerWithoutActive, DownloadTurnsToPassiveMode) {
  TFtpClient client;
  EventLog events;
  events.Attach(client);
  SetUpClient(client, port_);
  client.Connect();
  std::string local = ToWinPath(Host("ZAV.ZIP"));
  client.Size(site_ + "/Area_Download/ZAV.ZIP");  // as the steps do: it leaves the server in image type
  events.Take();
  client.Get(site_ + "/Area_Download/ZAV.ZIP", local, true, true);
  EXPECT_EQ(ReadFile(Host("ZAV.ZIP")), content_);
  EXPECT_TRUE(client.SwitchedToPassive());
  std::vector<std::string> lines = events.Take();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
            (std::vector<std::string>{"status 6 Starting FTP transfer", "status 8 Transfer aborted",
                                      "status 5 Active mode failed, switching to passive mode",
                                      "status 6 Starting FTP transfer"}));
  EXPECT_EQ(lines.back(), "status 7 Transfer complete");

  std::filesystem::remove(Host("ZAV.ZIP"));
  client.Get(site_ + "/Area_Download/ZAV.ZIP", local, true, true);
  EXPECT_EQ(ReadFile(Host("ZAV.ZIP")), content_);
  lines = events.Take();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "status 6 Starting FTP transfer"), 1);
  client.Disconnect();

  std::string tool = ToolProgram("vorn-ftpget");
  if (!std::filesystem::exists(tool)) GTEST_SKIP() << "vorn-ftpget is not built";
  int status = -1;
  std::string out = RunTool(tool + " 127.0.0.1 " + std::to_string(port_) + " zavupdate tovari " + site_ +
                                "/Area_Download/ZAV.ZIP " + PathText(Host("got.zip")) + " --read-timeout 3000",
                            status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(ReadFile(Host("got.zip")), content_);
  EXPECT_NE(out.find("status 8 Transfer aborted\nstatus 5 Active mode failed, switching to passive mode\n"
                     "status 6 Starting FTP transfer\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.substr(out.size() - 3), "ok\n");
}

INSTANTIATE_TEST_SUITE_P(Active, FtpRealServerWithoutActive, ::testing::Values("refuse", "unreachable"));

// Explicit TLS against servers that require it: pyftpdlib's TLS handler and
// vsftpd, which also refuses a data connection that does not resume the
// control connection's session, with the test certificates
// (tests/support/TestCertificates.h). Each test starts its own server on
// the host through bash, under wine too.
struct TlsCase {
  const char* Server;  // "pyftpdlib" or "vsftpd"
  bool Passive;
};

class FtpTlsServer : public FtpRealServer, public ::testing::WithParamInterface<TlsCase> {
 protected:
  // Not the plain server's set-up: the server is this test's own.
  void SetUp() override {
    TempDriveTest::SetUp();
    content_ = Pattern(300000);
    served_ = Host("served");
    std::filesystem::create_directories(served_ / "Area_Download");
    WriteFile(served_ / "Area_Download/ZAV.ZIP", content_);
    tls_ = Host("tls");
    std::filesystem::create_directories(tls_);
    fingerprint_ = MakeTestCertificates(tls_);
    if (std::string(GetParam().Server) == "vsftpd") {
      StartVsftpd();
      return;
    }
    std::string command = "exec /usr/bin/python3 " + BashQuoted(HostPath(SourceDir() / "scripts/ftp-server.py")) +
                          " --root " + BashQuoted(HostPath(served_)) + " --port 0 --no-ascii-size --tls " +
                          BashQuoted(HostPath(tls_ / "server.pem")) + " " + BashQuoted(HostPath(tls_ / "server.key"));
    for (const std::string& option : ServerOptions()) command += " " + option;
    server_ = std::make_unique<BackgroundScript>(command, Host("server.out"));
    const std::string ready = server_->FirstLine();
    ASSERT_EQ(std::sscanf(ready.c_str(), "ready %hu", &port_), 1) << "server did not start: " << ready;
  }

  // vsftpd needs a fixed port: a free one is taken from the system. It
  // serves the scratch folder to an anonymous login, TLS forced on both.
  // Its own cipher list suits RSA keys only: TLS 1.2 needs a wider one.
  void StartVsftpd() {
    if (RunHostScript("test -x /usr/sbin/vsftpd").Status != 0) GTEST_SKIP() << "vsftpd is not installed (scripts/setup)";
    Socket probe = Socket::Create();
    probe.Bind(0x7F000001, 0);
    const uint16_t port = probe.LocalAddress().Port;
    probe.Close();
    std::filesystem::create_directories(Host("empty"));
    ASSERT_EQ(RunHostScript("chmod o+rx " + BashQuoted(HostPath(Host("served")))).Status, 0);
    // Wine's Schannel does not resume sessions: there vsftpd lets a data
    // connection in without, and the resumption itself needs a real Windows
    // machine (the Debian build checks it with GnuTLS).
    const bool reuse = !UnderWine();
    WriteFile(Host("vsftpd.conf"),
              "listen=YES\nlisten_address=127.0.0.1\nlisten_port=" + std::to_string(port) +
                  "\nbackground=NO\nrun_as_launching_user=YES\nseccomp_sandbox=NO\nlocal_enable=NO\n"
                  "anonymous_enable=YES\nno_anon_password=YES\nanon_root=" + HostPath(Host("served")) +
                  "\nsecure_chroot_dir=" + HostPath(Host("empty")) +
                  "\nssl_enable=YES\nallow_anon_ssl=YES\nforce_anon_logins_ssl=YES\nforce_anon_data_ssl=YES\n"
                  "ssl_ciphers=HIGH\nrequire_ssl_reuse=" + (reuse ? "YES" : "NO") +
                  "\nrsa_cert_file=" + HostPath(tls_ / "server.pem") +
                  "\nrsa_private_key_file=" + HostPath(tls_ / "server.key") + "\n");
    server_ = std::make_unique<BackgroundScript>("exec /usr/sbin/vsftpd " + BashQuoted(HostPath(Host("vsftpd.conf"))),
                                                 Host("server.out"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      try {
        Socket s = Socket::Create();
        s.Connect(SocketAddress{0x7F000001, port}, 500);
        break;
      } catch (const SocketError&) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "vsftpd did not start";
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    vsftpdPort_ = port;
    // No chroot without root's help: the remote paths are the host's.
    site_ = HostPath(served_);
  }

  void TearDown() override {
    server_.reset();
    FtpRealServer::TearDown();
  }

  void SetUpTlsClient(TFtpClient& client) {
    SetUpClient(client, vsftpdPort_ ? vsftpdPort_ : port_);
    if (vsftpdPort_) client.Username = "anonymous";
    client.Passive = GetParam().Passive;
    client.UseTLS = utUseRequireTLS;
    client.TLSTrust.CaFile = ToWinPath(tls_ / "ca.pem");
  }

  std::filesystem::path tls_;
  std::string fingerprint_;
  std::unique_ptr<BackgroundScript> server_;
  uint16_t vsftpdPort_ = 0;
};

TEST_P(FtpTlsServer, DownloadsOverTlsResumingTheSessionOnEveryDataConnection) {
  TFtpClient client;
  EventLog events;
  events.Attach(client);
  SetUpTlsClient(client);
  client.Connect();
  const std::string remote = site_ + "/Area_Download/ZAV.ZIP";
  // Twice on one connection: each data connection resumes the session anew.
  for (const char* name : {"one.zip", "two.zip"}) {
    client.Size(remote);  // as the steps do: it leaves the server in image type
    client.Get(remote, ToWinPath(Host(name)), true, true);
    EXPECT_TRUE(ReadFile(Host(name)) == content_) << name;
  }
  client.Disconnect();
  EXPECT_FALSE(client.SwitchedToPassive());
  EXPECT_EQ(events.Lines.back(), "status 4 Disconnected.");

  // The tool, by hand, with the same authority.
  std::string tool = ToolProgram("vorn-ftpget");
  if (!std::filesystem::exists(tool)) GTEST_SKIP() << "vorn-ftpget is not built";
  int status = -1;
  std::string out = RunTool(tool + " 127.0.0.1 " + std::to_string(client.Port) + " " + client.Username + " tovari " +
                                remote + " " + PathText(Host("got.zip")) + " --tls required --ca-file " +
                                PathText(tls_ / "ca.pem") + (GetParam().Passive ? " --passive" : ""),
                            status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_TRUE(ReadFile(Host("got.zip")) == content_);
}

INSTANTIATE_TEST_SUITE_P(Servers, FtpTlsServer,
                         ::testing::Values(TlsCase{"pyftpdlib", false}, TlsCase{"pyftpdlib", true},
                                           TlsCase{"vsftpd", false}, TlsCase{"vsftpd", true}),
                         [](const auto& info) {
                           return std::string(info.param.Server) + (info.param.Passive ? "Passive" : "Active");
                         });

// Whom the certificate must satisfy: the refusal is one status line and the
// error, and the login never goes out. A pin accepts only its certificate.
class FtpTlsTrust : public FtpTlsServer {};

TEST_P(FtpTlsTrust, CertificateIsRefusedOrAcceptedAsTheTrustSays) {
  struct Trust {
    const char* Name;
    std::string CaFile, Pin;
    bool Accepted;
  };
  const std::vector<Trust> trusts{
      {"the system's authorities", "", "", false},
      {"another authority", ToWinPath(tls_ / "other.pem"), "", false},
      {"the pinned fingerprint", "", fingerprint_, true},
      {"another fingerprint", "", std::string(64, 'a'), false},
  };
  for (const Trust& trust : trusts) {
    SCOPED_TRACE(trust.Name);
    TFtpClient client;
    EventLog events;
    events.Attach(client);
    SetUpTlsClient(client);
    client.TLSTrust = TlsTrust{trust.CaFile, trust.Pin};
    if (trust.Accepted) {
      client.Connect();
      client.Size(site_ + "/Area_Download/ZAV.ZIP");
      client.Get(site_ + "/Area_Download/ZAV.ZIP", ToWinPath(Host("pinned.zip")), true, true);
      client.Disconnect();
      EXPECT_TRUE(ReadFile(Host("pinned.zip")) == content_);
      continue;
    }
    try {
      client.Connect();
      ADD_FAILURE() << "connected";
    } catch (const EFtpTlsError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("TLS certificate refused: ", 0), 0u) << e.what();
    }
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(std::count_if(events.Lines.begin(), events.Lines.end(),
                            [](const std::string& l) { return l.rfind("status 5 TLS certificate refused: ", 0) == 0; }),
              1);
  }
}

INSTANTIATE_TEST_SUITE_P(Pyftpdlib, FtpTlsTrust, ::testing::Values(TlsCase{"pyftpdlib", true}));

// A server that cuts the control connection (and the data connection) in
// the middle of the first download: the client connects again, once, with
// TLS again, and the transfer goes on from where it stopped.
class FtpTlsCut : public FtpTlsServer {
 protected:
  std::vector<std::string> ServerOptions() const override { return {"--drop-control", "100000"}; }
};

TEST_P(FtpTlsCut, LostControlConnectionIsMadeAgainAndTheTransferResumed) {
  TFtpClient client;
  EventLog events;
  events.Attach(client);
  SetUpTlsClient(client);
  client.ResumePause = 5;
  client.Connect();
  client.Size(site_ + "/Area_Download/ZAV.ZIP");
  events.Take();
  client.Get(site_ + "/Area_Download/ZAV.ZIP", ToWinPath(Host("cut.zip")), true, true);
  client.Disconnect();
  EXPECT_TRUE(ReadFile(Host("cut.zip")) == content_);
  // The statuses in order; the close shows whenever the client next looks,
  // and the point of the cut varies: both are counted apart.
  const std::vector<std::string> lines = events.Take();
  std::vector<std::string> statuses;
  int closed = 0, interrupted = 0;
  for (const std::string& line : lines) {
    if (line == "status 4 Disconnected.") ++closed;
    else if (line.rfind("status 5 Transfer interrupted at ", 0) == 0) ++interrupted;
    else if (line.rfind("status ", 0) == 0) statuses.push_back(line);
  }
  EXPECT_EQ(statuses, (std::vector<std::string>{
                          "status 6 Starting FTP transfer", "status 7 Transfer complete",
                          "status 5 Control connection lost, reconnecting (attempt 2 of 4)",
                          "status 1 Connecting to 127.0.0.1.", "status 2 Connected.", "status 7 Connection established",
                          "status 6 Starting FTP transfer", "status 7 Transfer complete", "status 3 Disconnecting."}));
  EXPECT_EQ(closed, 2);
  EXPECT_EQ(interrupted, 1);
}

INSTANTIATE_TEST_SUITE_P(Pyftpdlib, FtpTlsCut, ::testing::Values(TlsCase{"pyftpdlib", false}, TlsCase{"pyftpdlib", true}),
                         [](const auto& info) { return std::string(info.param.Passive ? "Passive" : "Active"); });

}  // namespace
}  // namespace vorn::test
