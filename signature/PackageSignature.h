// The signature primitives of the release statements: Ed25519 (RFC 8032,
// nettle) and SHA-512 of a package, keys as text, the strict reading of the
// statements' "key: value" lines, whole-file reading and replacing.
//
// Keys are one line of 64 hex digits (lower or upper case; blanks and line
// ends after them ignored): the public keys the program or a statement
// names, and the secret keys (32-byte seeds) the maker keeps.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

class WinFile;

using PublicKey = std::array<uint8_t, 32>;
using SecretKey = std::array<uint8_t, 32>;
using Signature = std::array<uint8_t, 64>;
using Digest = std::array<uint8_t, 64>;
// Called between the blocks of a long reading (the window's event processing).
using KeepAlive = std::function<void()>;

// A text that is not what it should be, or a file that cannot be read or written.
class ESignatureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string ToHex(const uint8_t* bytes, size_t count);
template <size_t N>
std::string ToHex(const std::array<uint8_t, N>& bytes) {
  return ToHex(bytes.data(), N);
}

// Raise ESignatureError naming what was expected.
PublicKey ParsePublicKey(const std::string& text);
SecretKey ParseSecretKey(const std::string& text);

PublicKey PublicKeyOf(const SecretKey& secret);
// Plain Ed25519 of a message.
Signature Sign(const SecretKey& secret, const std::string& message);
bool Verify(const PublicKey& key, const std::string& message, const Signature& signature);
// The first 16 hex digits of the key's SHA-512: what a person compares.
std::string KeyFingerprint(const PublicKey& key);

// The lines of a statement, each ended by LF (CR LF is read too), read one
// by one in a fixed order; every refusal raises ESignatureError saying what
// was expected. The text must end with a line end and be at most limit
// bytes long.
class StatementLines {
 public:
  StatementLines(const std::string& text, size_t limit);
  bool AtEnd() const { return next_ == lines_.size(); }
  // The next line starts with "key: ".
  bool Next(std::string_view key) const;
  // The value of the next line, which must be "key: value".
  std::string_view Take(std::string_view key);
  int64_t TakeDecimal(std::string_view key);       // 0 to 2^63-1, written plainly
  int64_t TakePositive(std::string_view key);      // 1 to 2^63-1
  int64_t TakeDate(std::string_view key);          // YYYY-MM-DD, days since 1970-01-01
  PublicKey TakeKey(std::string_view key);         // 64 lower-case hex digits
  Signature TakeSignature(std::string_view key);   // 128 lower-case hex digits
  Digest TakeDigest(std::string_view key);         // 128 lower-case hex digits
  // The lines read so far, each with its LF: what a signature covers.
  std::string TextSoFar() const;
  size_t Position() const { return next_; }

 private:
  std::string text_;
  std::vector<std::string_view> lines_;
  size_t next_ = 0;
};

// A number as the statements write it: 1 to 19 digits, no leading zero but
// for 0 itself, at most 2^63-1.
std::optional<int64_t> ParseDecimal(std::string_view text);
// The release number as the statements and the release file write it;
// raises ESignatureError for anything but 1 to 2^63-1 written plainly.
int64_t ParseRelease(const std::string& text);
// A calendar date YYYY-MM-DD (years 1970 to 9999) as days since 1970-01-01,
// and back; ParseDate raises ESignatureError.
int64_t ParseDate(std::string_view text);
std::string FormatDate(int64_t days);
// Today, in UTC, as days since 1970-01-01.
int64_t TodayUtc();
// A package's file name as statements may hold it: 1 to 255 bytes, no
// control character, "/" or "\", no blank at its ends.
bool GoodPackageName(std::string_view name);

// SHA-512 of the file named by a Windows path, read in blocks of 1 MB;
// raises ESignatureError naming the file when it cannot be read.
Digest PackageDigest(const std::string& path, const KeepAlive& keepAlive = {});
// The same of an open file, read from its start to its end; size is the
// number of bytes read.
Digest PackageDigest(WinFile& file, int64_t& size, const KeepAlive& keepAlive = {});

// The whole file named by a Windows path; raises ESignatureError naming it,
// also when the file is longer than limit.
std::string ReadWholeFile(const std::string& path, size_t limit = SIZE_MAX);
// Replaces path whole (the platform's ReplaceFileContent), so path is old or
// new, never half written; raises ESignatureError naming the file.
void ReplaceWholeFile(const std::string& path, const std::string& text);

}  // namespace vorn
