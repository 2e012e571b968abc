/*
 * Decides in two steps whether a release statement is to be trusted, turning every refusal into an
 * ETrustRefused that carries its verdict. CheckKeys reads the key statement and walks its root
 * changes from the built-in root to the newest root. It holds that chain against the workstation's
 * record, checks the key statement's signature by that root, and returns the result as
 * TrustedKeys. CheckReleaseStatement needs that result, so CheckKeys must run first; it finds the
 * release's signing key among the listed keys, checks the signature, then applies the expiry,
 * floor, downgrade and jump rules. Parsed wraps both readers so a malformed text becomes a
 * NotAStatement refusal.
 */
#include "signature/TrustCheck.h"

#include <algorithm>

namespace vorn {

namespace {

// Runs the reader and turns its ESignatureError into a NotAStatement refusal. An ETrustRefused is
// caught first and rethrown unchanged: it derives from ESignatureError, so the second handler
// would otherwise relabel its verdict as NotAStatement.
template <typename Statement, typename Read>
Statement Parsed(const std::string& text, Read read) {
  try {
    return read(text);
  } catch (const ETrustRefused&) {
    throw;
  } catch (const ESignatureError& error) {
    throw ETrustRefused(TrustVerdict::NotAStatement, error.what());
  }
}

}  // namespace

// The chain starts after the last root change that names the built-in root and carries that root's
// own NewSig. For example, with changes 2, 3 and 4 where change 2 names the built-in root, next
// becomes 1, RootVersion starts at 2, and changes 3 and 4 are then checked in turn. If no change
// names the built-in root, the walk starts at the first change, which must then be signed by the
// built-in root.
TrustedKeys CheckKeys(const PublicKey& builtInRoot, const std::string& keysText, const TrustRecord& record) {
  TrustedKeys trusted;
  trusted.Statement = Parsed<KeyStatement>(keysText, ReadKeyStatement);
  const std::vector<RootChange>& roots = trusted.Statement.Roots;
  // A program built after a root change starts from the change that named
  // its root; every later change must be signed by the root before it. That
  // change counts only with the built-in root's own signature, so that its
  // version, which the workstation records, is the maker's.
  PublicKey root = builtInRoot;
  size_t next = 0;
  for (size_t i = 0; i < roots.size(); ++i) {
    if (roots[i].Root == builtInRoot && Verify(builtInRoot, RootChangeText(roots[i]), roots[i].NewSig)) next = i + 1;
  }
  // When no change names the built-in root, that root counts as version 1.
  trusted.RootVersion = next == 0 ? 1 : roots[next - 1].Version;
  for (; next < roots.size(); ++next) {
    const RootChange& change = roots[next];
    const std::string text = RootChangeText(change);
    // Both signatures cover the same text: OldSig by the root reached so far and NewSig by the
    // root being introduced. Without OldSig, anyone holding a new key could append a change to it.
    if (!Verify(root, text, change.OldSig) || !Verify(change.Root, text, change.NewSig)) {
      throw ETrustRefused(TrustVerdict::BrokenRootChain,
                          "root change " + std::to_string(change.Version) + " is not signed by both roots");
    }
    root = change.Root;
    trusted.RootVersion = change.Version;
  }
  // This check runs after the whole walk, so it compares the newest root reached with the newest
  // root recorded. For example, a record of 3 and a file that reaches only change 2 gives OldRoot.
  if (trusted.RootVersion < record.RootVersion) {
    throw ETrustRefused(TrustVerdict::OldRoot, "root change " + std::to_string(record.RootVersion) +
                                                   " was seen here and the key statement lacks it");
  }
  // The key statement is verified with the newest root reached, not with the built-in one.
  if (!Verify(root, KeysText(trusted.Statement), trusted.Statement.Sig)) {
    throw ETrustRefused(TrustVerdict::BadKeysSignature, "the key statement is not signed by the root");
  }
  if (trusted.Statement.Version < record.KeysVersion) {
    throw ETrustRefused(TrustVerdict::OldKeys, "key statement " + std::to_string(trusted.Statement.Version) +
                                                   " is older than " + std::to_string(record.KeysVersion) +
                                                   ", seen here");
  }
  return trusted;
}

// The order matters: the key is looked up and the signature verified before any field of the
// statement is trusted for the later checks. The expiry tests use a strict greater-than, so a
// statement or key is still accepted on its expiry day itself; for example, Expires 20000 passes
// with today 20000 and is refused with 20001.
ReleaseStatement CheckReleaseStatement(const TrustedKeys& keys, const std::string& releaseText,
                                       const TrustSettings& settings, int64_t installed, int64_t today) {
  const ReleaseStatement statement = Parsed<ReleaseStatement>(releaseText, ReadReleaseStatement);
  const auto& listed = keys.Statement.Keys;
  // The key is matched by whole public-key equality; when a key is listed more than once, the
  // first listing, with its Expires, is the one used.
  const auto key =
      std::find_if(listed.begin(), listed.end(), [&](const SigningKey& k) { return k.Key == statement.SigningKey; });
  if (key == listed.end()) {
    throw ETrustRefused(TrustVerdict::UnknownKey, "signed by key " + KeyFingerprint(statement.SigningKey) +
                                                      ", which key statement " +
                                                      std::to_string(keys.Statement.Version) + " does not list");
  }
  // Nothing the statement says counts before its signature is known good.
  if (!Verify(key->Key, ReleaseText(statement), statement.Sig)) {
    throw ETrustRefused(TrustVerdict::BadSignature, "not the key's signature");
  }
  if (today > key->Expires) {
    throw ETrustRefused(TrustVerdict::KeyExpired,
                        "key " + KeyFingerprint(key->Key) + " expired on " + FormatDate(key->Expires));
  }
  if (today > statement.Expires) {
    throw ETrustRefused(TrustVerdict::Expired, "release " + std::to_string(statement.Release) + " expired on " +
                                                   FormatDate(statement.Expires));
  }
  if (statement.Release < settings.Floor) {
    throw ETrustRefused(TrustVerdict::BelowFloor, "release " + std::to_string(statement.Release) +
                                                      " is below the lowest accepted, " +
                                                      std::to_string(settings.Floor));
  }
  // A release equal to the installed one passes here and below, because the difference is 0.
  if (statement.Release < installed) {
    throw ETrustRefused(TrustVerdict::Downgrade, "release " + std::to_string(statement.Release) + " is below release " +
                                                     std::to_string(installed) + ", installed here");
  }
  // On a new workstation (installed 0) the jump is measured from the floor. For example, with
  // Floor 5, installed 0 and MaxJump 1, release 6 passes and release 7 is refused, since 7 - 5 = 2
  // > 1.
  const int64_t base = std::max(installed, settings.Floor);
  if (statement.Release - base > settings.MaxJump) {
    throw ETrustRefused(TrustVerdict::TooFarAhead, "release " + std::to_string(statement.Release) + " is more than " +
                                                       std::to_string(settings.MaxJump) + " releases after " +
                                                       std::to_string(base));
  }
  return statement;
}

// Maps each verdict to a fixed English name.
const char* VerdictName(TrustVerdict verdict) {
  switch (verdict) {
    case TrustVerdict::NotAStatement:
      return "not a statement";
    case TrustVerdict::BrokenRootChain:
      return "broken root chain";
    case TrustVerdict::OldRoot:
      return "old root";
    case TrustVerdict::BadKeysSignature:
      return "key statement not signed by the root";
    case TrustVerdict::OldKeys:
      return "old key statement";
    case TrustVerdict::UnknownKey:
      return "unknown key";
    case TrustVerdict::KeyExpired:
      return "key expired";
    case TrustVerdict::BadSignature:
      return "bad signature";
    case TrustVerdict::Expired:
      return "expired";
    case TrustVerdict::BelowFloor:
      return "below the floor";
    case TrustVerdict::Downgrade:
      return "downgrade";
    case TrustVerdict::TooFarAhead:
      return "too far ahead";
  }
  // Reached only for a value outside the enumerators.
  return "refused";
}

}  // namespace vorn
