// Certificates for the TLS tests, made by the host's openssl (through
// tests/support/HostShell, so under wine too): a test authority (ca.pem), a
// certificate for 127.0.0.1 it signed (server.pem, server.key), one it
// signed for 127.0.0.2 (elsewhere.pem, elsewhere.key), and one for
// 127.0.0.1, self-signed (other.pem, other.key), that stands for a server
// that is not who it claims.
#pragma once

#include <filesystem>
#include <string>

namespace vorn::test {

// Makes them in folder (which must exist) and returns server.pem's SHA-256
// fingerprint as openssl prints it ("AB:CD:..."); raises std::runtime_error
// with openssl's output when it fails.
std::string MakeTestCertificates(const std::filesystem::path& folder);

}  // namespace vorn::test
