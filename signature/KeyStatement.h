// The key statement: the signing keys the program trusts, signed by the
// root key, which the maker keeps offline. Served as "keys.sig" beside the
// packages and fetched before the release statement. Replacing or revoking
// a signing key is a new key statement; the root itself is replaced by a
// root change, signed by the old root and the new, kept at the head of the
// same file so that a program built with any earlier root can follow them.
//
// UTF-8, each line ended by LF (CR LF is read too). First the root changes,
// oldest first (none while the first root serves), each:
//   format: vorn-root 1
//   version: 2                 2 for the first change, one more for each next
//   root: 5a1c...              the new root key (64 lower-case hex digits)
//   old-signature: 9a0c...     Ed25519 by the root before it, of the three lines above
//   new-signature: 77e2...     Ed25519 by the new root, of the same three lines
// then the key statement itself:
//   format: vorn-keys 1
//   version: 5                 1 to 2^63-1, higher for each new statement
//   key: 5a1c... 2027-12-31    1 to 16 signing keys, each with the last day
//                              (UTC) its statements are good
//   lower: ZAV.ZIP 3           0 to 16: the recorded release of that package
//                              becomes at most 3 (0 forgets it), once, when
//                              this version is first seen
//   signature: 9a0c...         Ed25519 by the newest root of the lines of
//                              this block above
// At most kKeyStatementLimit bytes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "signature/PackageSignature.h"

namespace vorn {

constexpr size_t kKeyStatementLimit = 16384;
constexpr size_t kMaxSigningKeys = 16;
constexpr size_t kMaxLowered = 16;

struct RootChange {
  int64_t Version = 0;
  PublicKey Root{};
  Signature OldSig{};
  Signature NewSig{};
  bool operator==(const RootChange&) const = default;
};

struct SigningKey {
  PublicKey Key{};
  int64_t Expires = 0;  // days since 1970-01-01
  bool operator==(const SigningKey&) const = default;
};

struct KeyStatement {
  std::vector<RootChange> Roots;
  int64_t Version = 0;
  std::vector<SigningKey> Keys;
  std::vector<std::pair<std::string, int64_t>> Lowered;
  Signature Sig{};
  bool operator==(const KeyStatement&) const = default;
};

// The signed lines of a root change, and of the key statement's own block.
std::string RootChangeText(const RootChange& change);
std::string KeysText(const KeyStatement& statement);
// The whole file.
std::string KeyFileText(const KeyStatement& statement);

// Reads the form above strictly; raises ESignatureError saying what is
// wrong. No signature is checked here.
KeyStatement ReadKeyStatement(const std::string& text);

// The root change to newRoot, the given version, signed by both roots.
RootChange MakeRootChange(const SecretKey& oldRoot, const SecretKey& newRoot, int64_t version);
// Signs the key statement's block with the root's secret key; raises
// ESignatureError for a statement that cannot be written in the form above.
std::string SignKeys(const SecretKey& root, KeyStatement& statement);

}  // namespace vorn
