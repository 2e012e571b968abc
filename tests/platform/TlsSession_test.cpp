// TLS sessions against the host's openssl s_server on loopback, which sends
// every line back reversed: records both ways, a second session that
// resumes the first, as the FTP data connections resume the control
// connection's, and a certificate for another name or address refused.
// Whom a certificate must satisfy is the FTP tests' (tests/ftp).
#include "platform/TlsSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/HostPath.h"
#include "tests/platform/TempDrive.h"
#include "tests/support/HostShell.h"
#include "tests/support/RealWindows.h"
#include "tests/support/TestCertificates.h"

namespace vorn::test {
namespace {

class TlsSessionTest : public TempDrive {
 protected:
  // With the certificate named ("server", "elsewhere"); s_server says
  // "ACCEPT 127.0.0.1:<port>" once it listens.
  uint16_t StartServer(const std::string& certificate = "server") {
    fs::create_directories(Host("tls"));
    MakeTestCertificates(Host("tls"));
    const std::string tls = HostPath(Host("tls")) + "/";
    server_.emplace("exec openssl s_server -accept 127.0.0.1:0 -rev -naccept 2 -cert " +
                        BashQuoted(tls + certificate + ".pem") + " -key " + BashQuoted(tls + certificate + ".key"),
                    Host("server.out"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    for (;;) {
      const std::string out = Read(Host("server.out"));
      if (const size_t at = out.find("ACCEPT 127.0.0.1:");
          at != std::string::npos && out.find('\n', at) != std::string::npos)
        return static_cast<uint16_t>(std::stoul(out.substr(at + 17)));
      if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("s_server did not start: " + out);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // Lines through the session and their reversals back.
  static std::string Echo(TlsSession& session, const std::string& lines) {
    session.SendAll(lines.data(), lines.size());
    std::string got;
    char buffer[256];
    while (std::count(got.begin(), got.end(), '\n') < std::count(lines.begin(), lines.end(), '\n')) {
      const int64_t n = session.Receive(buffer, sizeof buffer, 5000);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
    return got;
  }

  std::optional<BackgroundScript> server_;
};

TEST_F(TlsSessionTest, RecordsGoBothWaysAndASecondSessionResumesTheFirst) {
  const uint16_t port = StartServer();
  const TlsTrust trust{ToWinPath(Host("tls/ca.pem")), ""};
  Socket first = Socket::Create();
  first.Connect(SocketAddress{0x7F000001, port}, 5000);
  TlsSession one(first, trust, "127.0.0.1", nullptr, 5000, 0, {});
  EXPECT_FALSE(one.Resumed());
  EXPECT_EQ(Echo(one, "olleh\n"), "hello\n");
  // More than one record's worth, in lines short enough for s_server.
  const std::string lines =
      std::string(10000, 'a') + "b\n" + std::string(10000, 'c') + "d\n" + std::string(10000, 'e') + "f\n";
  EXPECT_EQ(Echo(one, lines),
            "b" + std::string(10000, 'a') + "\nd" + std::string(10000, 'c') + "\nf" + std::string(10000, 'e') + "\n");
  // s_server serves one connection at a time: the first says goodbye.
  one.Bye();

  Socket second = Socket::Create();
  second.Connect(SocketAddress{0x7F000001, port}, 5000);
  TlsSession two(second, trust, "127.0.0.1", &one, 5000, 0, {});
  EXPECT_EQ(Echo(two, "dlrow\n"), "world\n");
  two.Bye();
  VORN_SKIP_UNDER_WINE("wine's Schannel does not resume TLS sessions");
  EXPECT_TRUE(two.Resumed());
}

// A certificate of the trusted authority, but for another name or address
// than the one the session was asked for, is refused (the trust cases are
// the FTP tests').
TEST_F(TlsSessionTest, ACertificateForAnotherNameOrAddressIsRefused) {
  const uint16_t port = StartServer("elsewhere");
  const TlsTrust trust{ToWinPath(Host("tls/ca.pem")), ""};
  // s_server takes two connections, one after the other.
  for (const char* hostName : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(hostName);
    Socket socket = Socket::Create();
    socket.Connect(SocketAddress{0x7F000001, port}, 5000);
    try {
      TlsSession session(socket, trust, hostName, nullptr, 5000, 0, {});
      ADD_FAILURE() << "accepted";
    } catch (const TlsError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("TLS certificate refused: ", 0), 0u) << e.what();
    }
  }
}

}  // namespace
}  // namespace vorn::test
