/*
 * Runs one host shell script in which openssl makes a test authority, two certificates the
 * authority signs (the signedFor pieces) and one self-signed certificate, then prints server.pem's
 * SHA-256 fingerprint. The commands are joined with &&, so the first one that fails ends the
 * script, and its status reaches the check below.
 */
#include "tests/support/TestCertificates.h"

#include <stdexcept>

#include "tests/support/HostShell.h"

namespace vorn::test {

std::string MakeTestCertificates(const std::filesystem::path& folder) {
  const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
  // A certificate request for an address, signed by the test authority.
  auto signedFor = [&](const std::string& name, const std::string& address) {
    return "printf 'subjectAltName=IP:" + address + "\\n' > " + name + ".san && openssl req" + key + "-keyout " +
           name + ".key -out " + name + ".csr -subj /CN=" + address + " 2>/dev/null && openssl x509 -req -in " + name +
           ".csr -CA ca.pem -CAkey ca.key -CAcreateserial -out " + name + ".pem -days 2 -extfile " + name +
           ".san 2>/dev/null && ";
  };
  const CommandRun made = RunHostScript(
      "cd " + BashQuoted(HostPath(folder)) + " && openssl req -x509" + key +
      "-keyout ca.key -out ca.pem -days 2 -subj /CN=VornTestCA 2>/dev/null && " + signedFor("server", "127.0.0.1") +
      signedFor("elsewhere", "127.0.0.2") + "openssl req -x509" + key +
      "-keyout other.key -out other.pem -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 2>/dev/null "
      "&& openssl x509 -in server.pem -noout -fingerprint -sha256");
  const size_t equals = made.Output.find('=');
  if (made.Status != 0 || equals == std::string::npos) throw std::runtime_error("openssl failed: " + made.Output);
  // A SHA-256 fingerprint is 32 bytes written as hex pairs joined by colons, so it is 32 × 3 − 1 =
  // 95 characters, and the newline after it is left out.
  return made.Output.substr(equals + 1, 95);
}

}  // namespace vorn::test
