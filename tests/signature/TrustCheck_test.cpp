// The chain of trust from the root built into the program to a release
// statement, case by case: the happy paths (a signing key replaced, a root
// replaced, a program built with the new root), the attacks an update
// system must withstand (a frozen mirror, an old release on a new
// workstation, a release number far ahead, a revoked key's statements served
// again) and every other refusal, each with its cause.
#include "signature/TrustCheck.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vorn {
namespace {

SecretKey Seed(char digit) { return ParseSecretKey(std::string(64, digit)); }

// One server's statements and one workstation's state, the good case first.
struct World {
  SecretKey Root = Seed('1'), NewRoot = Seed('2'), KeyA = Seed('3'), KeyB = Seed('4');
  PublicKey BuiltIn = PublicKeyOf(Root);
  KeyStatement Keys;
  SecretKey KeysSigner = Root;
  ReleaseStatement Release;
  SecretKey ReleaseSigner = KeyA;
  bool Tampered = false;        // a field changed after signing
  std::string ReplacedRelease;  // served instead of the statement, when set
  TrustRecord Record;
  int64_t Installed = 0;
  TrustSettings Settings{PublicKeyOf(Root), 1, 100};
  int64_t Today = ParseDate("2027-01-15");

  World() {
    Keys.Version = 1;
    Keys.Keys = {{PublicKeyOf(KeyA), ParseDate("2027-12-31")}};
    Release.Release = 5;
    Release.Expires = ParseDate("2027-02-15");
    Release.Packages = {{"ZAV.ZIP", 10, {}}};
  }
  void OnlyKeyB(int64_t version) {
    Keys.Version = version;
    Keys.Keys = {{PublicKeyOf(KeyB), ParseDate("2027-12-31")}};
  }
  void RootChanged() {
    Keys.Roots = {MakeRootChange(Root, NewRoot, 2)};
    KeysSigner = NewRoot;
  }
};

struct TrustCase {
  const char* Name;
  void (*Change)(World&);
  std::optional<TrustVerdict> Refused;  // none: trusted
};

void PrintTo(const TrustCase& c, std::ostream* out) { *out << c.Name; }

const TrustCase TrustCases[] = {
    {"Good", [](World&) {}, std::nullopt},
    {"SameReleaseAgain", [](World& w) { w.Installed = 5; }, std::nullopt},
    {"ExpiresToday", [](World& w) { w.Release.Expires = w.Today; }, std::nullopt},
    // A mirror that keeps serving a release after its expiry.
    {"FrozenMirror", [](World& w) { w.Release.Expires = w.Today - 1; }, TrustVerdict::Expired},
    // A new workstation: nothing installed, the program's floor holds.
    {"NewWorkstationAtTheFloor", [](World& w) { w.Settings.Floor = 5; }, std::nullopt},
    {"NewWorkstationBelowTheFloor", [](World& w) { w.Settings.Floor = 6; }, TrustVerdict::BelowFloor},
    {"Downgrade", [](World& w) { w.Installed = 6; }, TrustVerdict::Downgrade},
    // A release number far ahead, a slip or a stolen key: refused, so that
    // the genuine next release is not locked out.
    {"ReleaseFarAhead", [](World& w) { w.Release.Release = INT64_MAX; }, TrustVerdict::TooFarAhead},
    {"JumpAtTheBound", [](World& w) { w.Installed = 4, w.Settings.MaxJump = 1; }, std::nullopt},
    {"JumpPastTheBound", [](World& w) { w.Installed = 3, w.Settings.MaxJump = 1; }, TrustVerdict::TooFarAhead},
    {"JumpFromTheFloor", [](World& w) { w.Settings.Floor = 3, w.Settings.MaxJump = 1; }, TrustVerdict::TooFarAhead},
    {"ReleaseChangedAfterSigning", [](World& w) { w.Tampered = true; }, TrustVerdict::BadSignature},
    {"PerPackageStatementOfBefore",
     [](World& w) {
       w.ReplacedRelease =
           "format: vorn-package-signature 1\nname: ZAV.ZIP\nsize: 10\nsha512: " + std::string(128, '0') +
           "\nrelease: 5\nsignature: " + std::string(128, '0') + "\n";
     },
     TrustVerdict::NotAStatement},
    {"SignedByAnUnlistedKey", [](World& w) { w.ReleaseSigner = w.KeyB; }, TrustVerdict::UnknownKey},
    {"SigningKeyExpired", [](World& w) { w.Keys.Keys[0].Expires = w.Today - 1; }, TrustVerdict::KeyExpired},
    // A signing key replaced by a new key statement.
    {"SigningKeyRotated",
     [](World& w) {
       w.OnlyKeyB(2);
       w.ReleaseSigner = w.KeyB;
       w.Record.KeysVersion = 1;
     },
     std::nullopt},
    // The replaced key is revoked: its statements are refused, also when
    // the server serves the key statement that listed it, seen before.
    {"RevokedKey", [](World& w) { w.OnlyKeyB(2); }, TrustVerdict::UnknownKey},
    {"RevokedKeyWithItsOldKeyStatement", [](World& w) { w.Record.KeysVersion = 2; }, TrustVerdict::OldKeys},
    {"KeysNotSignedByTheRoot", [](World& w) { w.KeysSigner = w.KeyA; }, TrustVerdict::BadKeysSignature},
    // The root replaced: programs built with the old root follow the
    // change; those built with the new one start from it.
    {"RootReplaced", [](World& w) { w.RootChanged(); }, std::nullopt},
    {"BuiltWithTheNewRoot",
     [](World& w) {
       w.RootChanged();
       w.BuiltIn = PublicKeyOf(w.NewRoot);
       w.Record.RootVersion = 2;
     },
     std::nullopt},
    {"OldRootSignsAfterTheChange",
     [](World& w) {
       w.RootChanged();
       w.KeysSigner = w.Root;
     },
     TrustVerdict::BadKeysSignature},
    {"RootChangeNotSignedByTheOldRoot",
     [](World& w) {
       w.RootChanged();
       w.Keys.Roots[0] = MakeRootChange(w.NewRoot, w.NewRoot, 2);
     },
     TrustVerdict::BrokenRootChain},
    // Changes made up by a mirror, naming the built-in root at a high
    // version: recorded, they would make the genuine file look old.
    {"MadeUpChangesNamingTheBuiltInRoot",
     [](World& w) {
       w.Keys.Roots = {MakeRootChange(w.KeyA, w.KeyA, 2), MakeRootChange(w.KeyA, w.KeyB, 3)};
       w.Keys.Roots[1].Root = PublicKeyOf(w.Root);
     },
     TrustVerdict::BrokenRootChain},
    {"RootChangeSeenThenLeftOut", [](World& w) { w.Record.RootVersion = 2; }, TrustVerdict::OldRoot},
};

class TrustCheckTest : public ::testing::TestWithParam<TrustCase> {};

TEST_P(TrustCheckTest, OnlyAReleaseThatFollowsFromTheRootIsTrusted) {
  const TrustCase& c = GetParam();
  World w;
  c.Change(w);
  const std::string keysText = SignKeys(w.KeysSigner, w.Keys);
  std::string releaseText = SignRelease(w.ReleaseSigner, w.Release);
  if (w.Tampered) releaseText.replace(releaseText.find("release: 5"), 10, "release: 6");
  if (!w.ReplacedRelease.empty()) releaseText = w.ReplacedRelease;
  try {
    const TrustedKeys keys = CheckKeys(w.BuiltIn, keysText, w.Record);
    EXPECT_EQ(keys.RootVersion, w.Keys.Roots.empty() ? 1 : 2);
    const ReleaseStatement trusted = CheckReleaseStatement(keys, releaseText, w.Settings, w.Installed, w.Today);
    EXPECT_FALSE(c.Refused) << "trusted, not refused as " << VerdictName(*c.Refused);
    EXPECT_EQ(trusted, w.Release);
  } catch (const ETrustRefused& refusal) {
    ASSERT_TRUE(c.Refused) << "refused: " << refusal.what();
    EXPECT_EQ(refusal.Verdict(), *c.Refused) << refusal.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Chain, TrustCheckTest, ::testing::ValuesIn(TrustCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace vorn
