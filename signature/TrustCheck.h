// Whether a release statement is to be trusted: the chain from the root key
// the program is built with, through the root changes and the key statement
// (KeyStatement.h), to the signing key of the release statement
// (ReleaseStatement.h), held against what the workstation recorded before
// and against the maker's build settings. Every refusal raises ETrustRefused
// with its cause.
#pragma once

#include <cstdint>
#include <string>

#include "signature/KeyStatement.h"
#include "signature/ReleaseStatement.h"

namespace vorn {

enum class TrustVerdict {
  NotAStatement,     // not a key or release statement of this form
  BrokenRootChain,   // a root change not signed by the root before it and the new one
  OldRoot,           // the file lacks a root change the workstation has seen
  BadKeysSignature,  // the key statement is not the newest root's
  OldKeys,           // a key statement older than one seen (a revoked key's way back)
  UnknownKey,        // the release is signed by a key the key statement does not list
  KeyExpired,
  BadSignature,  // not the signing key's signature
  Expired,       // the release statement's own expiry has passed
  BelowFloor,    // below the lowest release the program accepts
  Downgrade,     // below the release installed here
  TooFarAhead,   // a jump larger than the program allows
};

class ETrustRefused : public ESignatureError {
 public:
  ETrustRefused(TrustVerdict verdict, const std::string& reason) : ESignatureError(reason), verdict_(verdict) {}
  TrustVerdict Verdict() const { return verdict_; }

 private:
  TrustVerdict verdict_;
};

// The maker's build settings.
struct TrustSettings {
  PublicKey Root{};     // the root key built in
  int64_t Floor = 1;    // the lowest release accepted, even on a new workstation
  int64_t MaxJump = 1;  // the largest step up from the release installed (or the floor)
};

// What the workstation recorded of the key statements it accepted.
struct TrustRecord {
  int64_t RootVersion = 0;  // the newest root change seen (0: none)
  int64_t KeysVersion = 0;  // the newest key statement seen
};

// A key statement whose chain from the built-in root holds.
struct TrustedKeys {
  KeyStatement Statement;
  int64_t RootVersion = 1;  // of the root that signed it
};

TrustedKeys CheckKeys(const PublicKey& builtInRoot, const std::string& keysText, const TrustRecord& record);

// installed: the highest release recorded on the workstation (0 for none).
ReleaseStatement CheckReleaseStatement(const TrustedKeys& keys, const std::string& releaseText,
                                       const TrustSettings& settings, int64_t installed, int64_t today);

// The English name of a verdict, for the tool and the tests.
const char* VerdictName(TrustVerdict verdict);

}  // namespace vorn
