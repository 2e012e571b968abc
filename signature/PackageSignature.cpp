/*
 * Provides Ed25519 signing and checking through nettle, SHA-512 of packages, hex keys, and decimal
 * and date fields, plus the line reader the statement parsers share. StatementLines splits a whole
 * text once into views of its own copy. It then hands out values in the caller's order through
 * Take and its typed forms, each raising ESignatureError that names the line or field, and
 * TextSoFar rebuilds the signed part. PackageDigest and ReadWholeFile read files in blocks, and
 * ReplaceWholeFile turns the platform's file errors into ESignatureError, so callers catch one
 * type.
 */
#include "signature/PackageSignature.h"

#include <nettle/eddsa.h>
#include <nettle/sha2.h>

#include <chrono>
#include <cstdio>

#include <string_view>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"

namespace vorn {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Exactly 2N digits; upper case only where allowed.
template <size_t N>
std::optional<std::array<uint8_t, N>> HexBytes(std::string_view text, bool upperAllowed) {
  if (text.size() != 2 * N) return std::nullopt;
  std::array<uint8_t, N> bytes{};
  for (size_t i = 0; i < 2 * N; ++i) {
    const char c = text[i];
    // Statement fields pass upperAllowed false, so only key files may use A-F.
    if (!upperAllowed && c >= 'A' && c <= 'F') return std::nullopt;
    const int digit = HexDigit(c);
    if (digit < 0) return std::nullopt;
    // Each pair of digits builds one byte, high digit first: "5a" gives 5*16+10 = 90.
    bytes[i / 2] = static_cast<uint8_t>(bytes[i / 2] * 16 + digit);
  }
  return bytes;
}

// A key file: the digits, then nothing but blanks and line ends.
template <size_t N>
std::optional<std::array<uint8_t, N>> KeyFromText(const std::string& text) {
  size_t end = text.size();
  // Only trailing blanks, tabs and line ends are dropped; a leading blank makes the length wrong
  // and the key is refused.
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r' || text[end - 1] == '\n')) {
    --end;
  }
  return HexBytes<N>(std::string_view(text).substr(0, end), true);
}

const uint8_t* Bytes(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

}  // namespace

std::string ToHex(const uint8_t* bytes, size_t count) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * count);
  for (size_t i = 0; i < count; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

PublicKey ParsePublicKey(const std::string& text) {
  const auto key = KeyFromText<32>(text);
  if (!key) throw ESignatureError("The package key must be 64 hexadecimal digits");
  return *key;
}

SecretKey ParseSecretKey(const std::string& text) {
  const auto key = KeyFromText<32>(text);
  if (!key) throw ESignatureError("The secret key must be 64 hexadecimal digits");
  return *key;
}

PublicKey PublicKeyOf(const SecretKey& secret) {
  PublicKey key;
  ed25519_sha512_public_key(key.data(), secret.data());
  return key;
}

Signature Sign(const SecretKey& secret, const std::string& message) {
  // nettle's signing call needs the public key as well as the seed, so the public key is derived
  // for every signature.
  const PublicKey key = PublicKeyOf(secret);
  Signature signature;
  ed25519_sha512_sign(key.data(), secret.data(), message.size(), Bytes(message), signature.data());
  return signature;
}

bool Verify(const PublicKey& key, const std::string& message, const Signature& signature) {
  return ed25519_sha512_verify(key.data(), message.size(), Bytes(message), signature.data()) == 1;
}

std::string KeyFingerprint(const PublicKey& key) {
  sha512_ctx context;
  sha512_init(&context);
  sha512_update(&context, key.size(), key.data());
  Digest digest;
  sha512_digest(&context, digest.size(), digest.data());
  // Only the first 8 bytes of the digest are used, giving 16 hex digits.
  return ToHex(digest.data(), 8);
}

std::optional<int64_t> ParseDecimal(std::string_view text) {
  // No 19-digit number can overflow uint64_t, so the INT64_MAX check below is exact:
  // "9223372036854775807" passes and "9223372036854775808" does not; "07" is refused for its
  // leading zero, while "0" is read.
  if (text.empty() || text.size() > 19 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
  return static_cast<int64_t>(value);
}

int64_t ParseRelease(const std::string& text) {
  const auto release = ParseDecimal(text);
  if (!release || *release < 1) throw ESignatureError("a release is a whole number from 1 to 2^63-1: " + text);
  return *release;
}

bool GoodPackageName(std::string_view name) {
  // Bytes from 0x80 up pass, so UTF-8 names are allowed; only control bytes, DEL, slashes and
  // blanks at either end are refused.
  if (name.empty() || name.size() > 255 || name.front() == ' ' || name.back() == ' ') return false;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '/' || c == '\\') return false;
  }
  return true;
}

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back (the
// civil-calendar arithmetic of eras of 400 years).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  // Years are counted from March, so February, with its leap day, ends the year. Traced for
  // 1970-01-01: year 1969, era 4, yearOfEra 369, dayOfYear 306, dayOfEra 135080, and 4*146097 +
  // 135080 - 719468 = 0.
  year -= month <= 2;
  const int64_t era = year / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

bool LeapYear(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

int64_t ParseDate(std::string_view text) {
  const auto bad = [&] { return ESignatureError("a date is written YYYY-MM-DD: " + std::string(text)); };
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') throw bad();
  int64_t parts[3] = {};
  const std::string_view fields[3] = {text.substr(0, 4), text.substr(5, 2), text.substr(8, 2)};
  for (int i = 0; i < 3; ++i) {
    for (const char c : fields[i]) {
      if (c < '0' || c > '9') throw bad();
      parts[i] = parts[i] * 10 + (c - '0');
    }
  }
  const auto [year, month, day] = parts;
  static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // February gets 29 days only in leap years: 2000-02-29 is read and 2100-02-29 is refused. Years
  // before 1970 are refused, and four digits keep years at most 9999.
  if (year < 1970 || month < 1 || month > 12 || day < 1 ||
      day > lengths[month - 1] + (month == 2 && LeapYear(year) ? 1 : 0)) {
    throw bad();
  }
  return DaysFromCivil(year, month, day);
}

std::string FormatDate(int64_t days) {
  // This reverses DaysFromCivil: 0 gives era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306 and
  // shifted 10, hence day 1, month 1, year 1970.
  days += 719468;
  const int64_t era = days / 146097;
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t shifted = (5 * dayOfYear + 2) / 153;
  const int64_t day = dayOfYear - (153 * shifted + 2) / 5 + 1;
  const int64_t month = shifted < 10 ? shifted + 3 : shifted - 9;
  const int64_t year = yearOfEra + era * 400 + (month <= 2);
  char text[80];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld", static_cast<long long>(year), static_cast<long long>(month),
                static_cast<long long>(day));
  return text;
}

int64_t TodayUtc() {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch()).count();
  // Rounds down also before 1970, where plain integer division would round toward zero: -1 second
  // gives day -1, not 0.
  return seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
}

// lines_ holds views into text_, this object's own copy, so values taken stay valid while the
// StatementLines lives. An empty text gives no lines.
StatementLines::StatementLines(const std::string& text, size_t limit) : text_(text) {
  if (text_.size() > limit) throw ESignatureError("longer than " + std::to_string(limit) + " bytes");
  std::string_view rest(text_);
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    // A final line without LF is refused, so a text cut mid-line is not read as complete.
    if (end == std::string_view::npos) throw ESignatureError("the last line has no line end");
    std::string_view line = rest.substr(0, end);
    // Only one CR before the LF is removed.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines_.push_back(line);
    rest.remove_prefix(end + 1);
  }
}

bool StatementLines::Next(std::string_view key) const {
  if (AtEnd()) return false;
  const std::string_view line = lines_[next_];
  // The line must be key followed by ": "; the value after it may be empty.
  return line.size() >= key.size() + 2 && line.substr(0, key.size()) == key && line.substr(key.size(), 2) == ": ";
}

std::string_view StatementLines::Take(std::string_view key) {
  if (!Next(key)) {
    throw ESignatureError("line " + std::to_string(next_ + 1) + ": \"" + std::string(key) + ": \" expected");
  }
  // Take advances only past a matching line, so callers test an optional line with Next first.
  return lines_[next_++].substr(key.size() + 2);
}

int64_t StatementLines::TakeDecimal(std::string_view key) {
  const auto value = ParseDecimal(Take(key));
  if (!value) throw ESignatureError(std::string(key) + ": not a plain decimal number");
  return *value;
}

int64_t StatementLines::TakePositive(std::string_view key) {
  const int64_t value = TakeDecimal(key);
  if (value < 1) throw ESignatureError(std::string(key) + ": must be 1 or more");
  return value;
}

int64_t StatementLines::TakeDate(std::string_view key) { return ParseDate(Take(key)); }

PublicKey StatementLines::TakeKey(std::string_view key) {
  const auto value = HexBytes<32>(Take(key), false);
  if (!value) throw ESignatureError(std::string(key) + ": not 64 lower-case hexadecimal digits");
  return *value;
}

Signature StatementLines::TakeSignature(std::string_view key) {
  const auto value = HexBytes<64>(Take(key), false);
  if (!value) throw ESignatureError(std::string(key) + ": not 128 lower-case hexadecimal digits");
  return *value;
}

// A digest and a signature are both 64 bytes, so the same reading serves.
Digest StatementLines::TakeDigest(std::string_view key) { return TakeSignature(key); }

// The lines are rebuilt with LF only, so a file written with CR LF is checked against the same
// bytes as its LF form.
std::string StatementLines::TextSoFar() const {
  std::string text;
  for (size_t i = 0; i < next_; ++i) {
    text += lines_[i];
    text += '\n';
  }
  return text;
}

std::string ReadWholeFile(const std::string& path, size_t limit) {
  WinFile file;
  if (!file.TryOpen(path, FileOpen::Read)) {
    throw ESignatureError("Cannot open " + path + ": " + SysErrorMessage(GetLastError()));
  }
  std::string content;
  char buffer[65536];
  for (;;) {
    const int64_t count = file.Read(buffer, sizeof buffer);
    if (count < 0) throw ESignatureError("Cannot read " + path + ": " + SysErrorMessage(GetLastError()));
    if (count == 0) break;
    // The count is compared with limit minus what is held, so the default SIZE_MAX cannot overflow
    // a sum.
    if (static_cast<size_t>(count) > limit - content.size()) throw ESignatureError(path + " is too long");
    content.append(buffer, static_cast<size_t>(count));
  }
  return content;
}

Digest PackageDigest(WinFile& file, int64_t& size, const KeepAlive& keepAlive) {
  try {
    // Seeks to the start so that a file already read from is hashed whole.
    file.Seek(0, SeekOrigin::Begin);
  } catch (const FileError& error) {
    throw ESignatureError("Cannot read " + file.Path() + ": " + error.what());
  }
  sha512_ctx context;
  sha512_init(&context);
  std::vector<uint8_t> block(1 << 20);
  size = 0;
  for (;;) {
    const int64_t count = file.Read(block.data(), block.size());
    if (count < 0) throw ESignatureError("Cannot read " + file.Path() + ": " + SysErrorMessage(GetLastError()));
    if (count == 0) break;
    sha512_update(&context, static_cast<size_t>(count), block.data());
    // size counts the bytes actually read; CheckPackage compares it with the size it saw before,
    // to catch a file changing during the reading.
    size += count;
    // keepAlive runs once per 1 MB block, when given.
    if (keepAlive) keepAlive();
  }
  Digest digest;
  sha512_digest(&context, digest.size(), digest.data());
  return digest;
}

Digest PackageDigest(const std::string& path, const KeepAlive& keepAlive) {
  WinFile file;
  if (!file.TryOpen(path, FileOpen::Read)) {
    throw ESignatureError("Cannot open " + path + ": " + SysErrorMessage(GetLastError()));
  }
  int64_t size = 0;
  return PackageDigest(file, size, keepAlive);
}

void ReplaceWholeFile(const std::string& path, const std::string& text) {
  try {
    // Only FileError is turned into ESignatureError, keeping its message.
    ReplaceFileContent(path, text);
  } catch (const FileError& error) {
    throw ESignatureError(error.what());
  }
}

}  // namespace vorn
