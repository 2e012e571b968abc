// libFuzzer target: arbitrary bytes as a downloaded key statement
// ("keys.sig"). It is read or refused with ESignatureError, never a crash;
// a key statement read is the one form written (line ends aside), and no
// chain from a root that signed nothing holds.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "signature/KeyStatement.h"
#include "signature/TrustCheck.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/StatementFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const vorn::KeyStatement parsed = vorn::ReadKeyStatement(text);
    fuzz::Check(vorn::KeyFileText(parsed) == fuzz::WithoutCarriageReturns(text));
    fuzz::Check(vorn::ReadKeyStatement(vorn::KeyFileText(parsed)) == parsed);
    fuzz::Check(parsed.Version >= 1 && !parsed.Keys.empty() && parsed.Keys.size() <= vorn::kMaxSigningKeys);
    for (size_t i = 0; i < parsed.Roots.size(); ++i)
      fuzz::Check(parsed.Roots[i].Version == static_cast<int64_t>(i) + 2);
    try {
      vorn::CheckKeys(fuzz::UnusedKey(), text, {});
      fuzz::Check(false);
    } catch (const vorn::ETrustRefused& refusal) {
      fuzz::Check(refusal.Verdict() == vorn::TrustVerdict::BrokenRootChain ||
                  refusal.Verdict() == vorn::TrustVerdict::BadKeysSignature);
    }
  } catch (const vorn::ETrustRefused&) {
    fuzz::Check(false);
  } catch (const vorn::ESignatureError&) {
  }
  return 0;
}
