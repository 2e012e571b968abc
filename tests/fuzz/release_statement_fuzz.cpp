// libFuzzer target: arbitrary bytes as a downloaded release statement
// ("release.sig"), as a key file, as a date and as a release number. Each is
// read or refused with ESignatureError, never a crash; what is read is the
// one form written: writing it again gives the input back (line ends
// aside), and reading that gives the same values. The check of a statement
// read refuses it with a cause, since nothing here is signed by the key
// statement's key.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "signature/ReleaseStatement.h"
#include "signature/TrustCheck.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/StatementFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const vorn::ReleaseStatement parsed = vorn::ReadReleaseStatement(text);
    const std::string again = vorn::ReleaseText(parsed) + "signature: " + vorn::ToHex(parsed.Sig) + "\n";
    fuzz::Check(again == fuzz::WithoutCarriageReturns(text));
    fuzz::Check(vorn::ReadReleaseStatement(again) == parsed);
    fuzz::Check(parsed.Release >= 1 && !parsed.Packages.empty() && parsed.Packages.size() <= vorn::kMaxReleasePackages);
    for (const vorn::PackageEntry& entry : parsed.Packages) {
      fuzz::Check(entry.Size >= 0 && parsed.Find(entry.Name) == &entry);
    }
    // RFC 8032's first test key, whose secret signs no seed, is the only
    // key listed: every statement is refused.
    vorn::TrustedKeys keys;
    keys.Statement.Keys = {{fuzz::UnusedKey(), parsed.Expires}};
    try {
      vorn::CheckReleaseStatement(keys, text, {fuzz::UnusedKey(), 1, INT64_MAX}, 0, parsed.Expires);
      fuzz::Check(false);
    } catch (const vorn::ETrustRefused& refusal) {
      fuzz::Check(refusal.Verdict() == vorn::TrustVerdict::UnknownKey ||
                  refusal.Verdict() == vorn::TrustVerdict::BadSignature);
    }
  } catch (const vorn::ETrustRefused&) {
    fuzz::Check(false);
  } catch (const vorn::ESignatureError&) {
  }
  try {
    const vorn::PublicKey key = vorn::ParsePublicKey(text);
    std::string lower;
    for (const char c : text.substr(0, 64)) lower += static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
    fuzz::Check(vorn::ToHex(key) == lower);
    fuzz::Check(vorn::KeyFingerprint(key).size() == 16);
  } catch (const vorn::ESignatureError&) {
  }
  try {
    const int64_t days = vorn::ParseDate(text);
    fuzz::Check(days >= 0 && vorn::FormatDate(days) == text);
  } catch (const vorn::ESignatureError&) {
  }
  try {
    const int64_t release = vorn::ParseRelease(text);
    fuzz::Check(release >= 1 && std::to_string(release) == text);
  } catch (const vorn::ESignatureError&) {
  }
  return 0;
}
