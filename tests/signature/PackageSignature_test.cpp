// Signed releases: the Ed25519 arithmetic against published test vectors,
// the text formats of the key and release statements, the check of a
// package file against its release statement, the chain of trust from the
// root with every refusal, and the maker's vorn-sign program.
#include "signature/PackageSignature.h"
#include "signature/InstalledReleases.h"
#include "signature/KeyStatement.h"
#include "signature/ReleaseStatement.h"
#include "signature/TrustCheck.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstdio>
#include <filesystem>

#include "platform/HostPath.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/RunCommand.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

// Bytes turns hex text into raw bytes, two digits per byte. The i + 1 < size bound drops any odd
// trailing digit, and "" yields the empty message that the first vector signs.
std::string Bytes(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// One case held as hex text: the secret seed, the public key it must yield, the message, and the
// expected signature.
struct Vector {
  const char* Secret;
  const char* Public;
  const char* Message;
  const char* Signature;
};

// RFC 8032, section 7.1, tests 1 to 3.
const Vector Vectors[] = {
    {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24"
     "655141438e7a100b"},
    {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aee"
     "b00d291612bb0c00"},
    {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28d"
     "c027beceea1ec40a"},
};

// For each vector, the key derived from the secret and the signature made must equal the published
// ones byte for byte. Verify must accept the signature, and refuse it once the message gains a
// byte or the signature changes.
TEST(PackageSignatureTest, MatchesThePublishedVectors) {
  for (const Vector& v : Vectors) {
    const SecretKey secret = ParseSecretKey(v.Secret);
    const PublicKey key = ParsePublicKey(v.Public);
    const std::string message = Bytes(v.Message);
    EXPECT_EQ(ToHex(PublicKeyOf(secret)), v.Public);
    EXPECT_EQ(ToHex(Sign(secret, message)), v.Signature);
    Signature signature;
    const std::string bytes = Bytes(v.Signature);
    std::copy(bytes.begin(), bytes.end(), signature.begin());
    EXPECT_TRUE(Verify(key, message, signature));
    EXPECT_FALSE(Verify(key, message + "x", signature));
    Signature flipped = signature;
    // XOR with 0x01 changes only the lowest bit of the last byte, so the signature keeps its
    // length but no longer matches.
    flipped[63] ^= 0x01;
    EXPECT_FALSE(Verify(key, message, flipped));
  }
  // A signature that is valid for another message under another key is refused, so Verify binds
  // each signature to both its key and its message.
  Signature second;
  const std::string bytes = Bytes(Vectors[1].Signature);
  std::copy(bytes.begin(), bytes.end(), second.begin());
  EXPECT_FALSE(Verify(ParsePublicKey(Vectors[0].Public), Bytes(Vectors[1].Message), second));
}

// Hex keys parse in either case and ignore trailing whitespace such as "\r\n" or " \n". Anything
// else must be exactly 64 hex digits.
TEST(PackageSignatureTest, ReadsKeysStrictlyButForLineEnds) {
  const std::string key = Vectors[0].Public;
  std::string upper = key;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(ToHex(ParsePublicKey(upper + "\r\n")), key);
  EXPECT_EQ(ToHex(ParsePublicKey(key + " \n")), key);
  // Refused inputs: an empty string, 62 digits, 66 digits, a leading space, a last digit that is
  // not hex, and a space in the middle.
  for (const std::string& bad : {std::string(), key.substr(2), key + "00", " " + key, key.substr(0, 63) + "g",
                                 key.substr(0, 32) + " " + key.substr(32)}) {
    EXPECT_THROW(ParsePublicKey(bad), ESignatureError) << bad;
  }
  // A fingerprint is 16 characters long, and the two different keys here give different
  // fingerprints.
  EXPECT_EQ(KeyFingerprint(ParsePublicKey(key)).size(), 16u);
  EXPECT_NE(KeyFingerprint(ParsePublicKey(key)), KeyFingerprint(ParsePublicKey(Vectors[1].Public)));
}

TEST(PackageSignatureTest, DatesAreReadStrictlyAndWrittenBack) {
  // Dates count days from 1970-01-01. For 2000-03-01, the 30 years up to 2000 hold 7 leap days,
  // giving 10957. Adding 31 for January and 29 for February, a leap month in 2000, gives 11017.
  EXPECT_EQ(ParseDate("1970-01-01"), 0);
  EXPECT_EQ(ParseDate("2000-03-01"), 11017);
  // Formatting and parsing must be inverses. 59 is 1970-03-01, since 1970 is not a leap year, and
  // 11016 is the leap day 2000-02-29.
  for (const int64_t days : {0, 59, 11016, 11017, 20000, 2932896}) EXPECT_EQ(ParseDate(FormatDate(days)), days);
  EXPECT_EQ(FormatDate(ParseDate("2024-02-29")), "2024-02-29");
  // Refused: a one-digit month, month 13 or 00, February 29 in 2027 and in 1900 (not leap by the
  // century rule), a day before the epoch, day 32, slashes, a trailing space, and a sign.
  for (const char* bad : {"", "2027-3-01", "2027-13-01", "2027-00-10", "2027-02-29", "1900-02-29", "1969-12-31",
                          "2027-01-32", "2027/01/01", "2027-01-01 ", "+2027-1-01"}) {
    EXPECT_THROW(ParseDate(bad), ESignatureError) << bad;
  }
  // TodayUtc is on the same day count as ParseDate.
  EXPECT_GT(TodayUtc(), ParseDate("2024-01-01"));
}

// Changes one part of a statement's text.
std::string With(const std::string& text, const std::string& from, const std::string& to) {
  // Only the first occurrence is replaced. A `from` that is not found fails the test instead of
  // passing the text back unchanged, so every bad case is sure to differ from the signed text.
  std::string changed = text;
  const size_t at = changed.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) changed.replace(at, from.size(), to);
  return changed;
}

std::string WithCrLf(const std::string& text) {
  std::string crlf;
  // Every "\n" becomes "\r\n"; CR characters already in the text are kept as they are.
  for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return crlf;
}

// The two statements' texts: written as documented, read back only in that form.
TEST(PackageSignatureTest, TheReleaseStatementIsReadStrictly) {
  // SignRelease writes its fields in a fixed order: format, release, expires, then name, size and
  // sha512 for each package in the given order, then key and signature. A digest left as {} prints
  // as 128 zeros; one filled with 0xab prints as 64 "ab" pairs.
  const SecretKey secret = ParseSecretKey(Vectors[1].Secret);
  ReleaseStatement statement;
  statement.Release = 7;
  statement.Expires = ParseDate("2027-03-31");
  statement.Packages = {{"dbe_2018.zip", 100, {}}, {"ZAV.ZIP", 48213, {}}};
  statement.Packages[1].Sha512.fill(0xab);
  const std::string text = SignRelease(secret, statement);
  std::string digits;
  for (int i = 0; i < 64; ++i) digits += "ab";
  EXPECT_EQ(text.substr(0, text.find("name: ZAV.ZIP")),
            "format: vorn-release 1\nrelease: 7\nexpires: 2027-03-31\nname: dbe_2018.zip\nsize: 100\nsha512: " +
                std::string(128, '0') + "\n");
  EXPECT_NE(text.find("name: ZAV.ZIP\nsize: 48213\nsha512: " + digits + "\nkey: " + Vectors[1].Public + "\nsignature: "),
            std::string::npos);
  // Reading the text back gives the same statement, and ReleaseText of the parsed statement is
  // exactly the bytes the signature covers.
  const ReleaseStatement parsed = ReadReleaseStatement(text);
  EXPECT_EQ(parsed, statement);
  EXPECT_TRUE(Verify(PublicKeyOf(secret), ReleaseText(parsed), parsed.Sig));
  EXPECT_EQ(ReadReleaseStatement(WithCrLf(text)), statement);  // as after an ASCII-mode transfer

  const std::string signatureLine = text.substr(text.find("signature: "));
  // A statement of the form before: one package's own.
  const std::string perPackage = "format: vorn-package-signature 1\nname: ZAV.ZIP\nsize: 48213\nsha512: " + digits +
                                 "\nrelease: 7\n" + signatureLine;
  // Refused: empty text, the old per-package form, a bare signature, a final newline cut or
  // doubled, an extra field, a double space, format 2, release 0 or 07, an invalid or missing
  // expiry, a name with a slash, a repeated name, and a name with a trailing space. Also refused:
  // size 048213, -1, or 9223372036854775808 (2^63, one past the int64 maximum), an uppercase or
  // short digest, "key:" without its space, fields out of order, a lone signature line, and a long
  // tail of text.
  for (const std::string& bad : {
           std::string(), perPackage, std::string(Vectors[0].Signature) + "\n", text.substr(0, text.size() - 1),
           text + "\n", text + "extra: 1\n", With(text, "format: ", "format:  "),
           With(text, "vorn-release 1", "vorn-release 2"), With(text, "release: 7", "release: 0"),
           With(text, "release: 7", "release: 07"), With(text, "expires: 2027-03-31", "expires: 2027-02-30"),
           With(text, "expires: 2027-03-31\n", ""), With(text, "name: ZAV.ZIP", "name: a/ZAV.ZIP"),
           With(text, "name: ZAV.ZIP", "name: dbe_2018.zip"), With(text, "name: ZAV.ZIP", "name: ZAV.ZIP "),
           With(text, "size: 48213", "size: 048213"), With(text, "size: 48213", "size: -1"),
           With(text, "size: 48213", "size: 9223372036854775808"), With(text, "sha512: ab", "sha512: AB"),
           With(text, "sha512: ab", "sha512: a"), With(text, "key: ", "key:"),
           With(text, "name: dbe_2018.zip\nsize: 100\n", "size: 100\nname: dbe_2018.zip\n"),  // out of order
           With(signatureLine, "signature: ", "signature: 0"), text + std::string(5000, '#')}) {
    EXPECT_THROW(ReadReleaseStatement(bad), ESignatureError) << bad;
  }
  // SignRelease refuses to write statements it would not read back: nine packages, a repeated
  // name, no package, or release 0.
  ReleaseStatement nine = statement;
  nine.Packages.resize(9);
  for (size_t i = 0; i < 9; ++i) nine.Packages[i].Name = "P" + std::to_string(i);
  ReleaseStatement twice = statement;
  twice.Packages[1].Name = "dbe_2018.zip";
  ReleaseStatement none = statement;
  none.Packages.clear();
  ReleaseStatement zero = statement;
  zero.Release = 0;
  for (ReleaseStatement* wrong : {&nine, &twice, &none, &zero}) EXPECT_THROW(SignRelease(secret, *wrong), ESignatureError);
}

TEST(PackageSignatureTest, TheKeyStatementIsReadStrictly) {
  const SecretKey root = ParseSecretKey(Vectors[0].Secret), next = ParseSecretKey(Vectors[2].Secret);
  KeyStatement statement;
  statement.Version = 5;
  statement.Keys = {{ParsePublicKey(Vectors[1].Public), ParseDate("2027-12-31")}};
  statement.Lowered = {{"ZAV.ZIP", 3}, {"my package.zip", 0}};
  const std::string plain = SignKeys(root, statement);
  // An unsigned key statement lists its version, each key with its expiry date, then the lower
  // lines of name and release in the given order. Names may contain spaces.
  EXPECT_EQ(plain.substr(0, plain.find("signature: ")),
            "format: vorn-keys 1\nversion: 5\nkey: " + std::string(Vectors[1].Public) +
                " 2027-12-31\nlower: ZAV.ZIP 3\nlower: my package.zip 0\n");
  // Once a root change made from root to next is added and the statement is signed with next, the
  // text opens with a vorn-root section numbered 2 that names the new root, followed by its
  // old-signature line.
  statement.Roots.push_back(MakeRootChange(root, next, 2));
  const std::string text = SignKeys(next, statement);
  EXPECT_EQ(text.substr(0, text.find("old-signature: ")),
            "format: vorn-root 1\nversion: 2\nroot: " + std::string(Vectors[2].Public) + "\n");
  EXPECT_EQ(ReadKeyStatement(text), statement);
  EXPECT_EQ(ReadKeyStatement(WithCrLf(text)), statement);
  const std::string key = std::string("key: ") + Vectors[1].Public + " 2027-12-31";
  // Refused, besides the root change numbered 3: version 0, no key, a trailing space or invalid
  // date on a key, a missing space before the date, a key of 64 'A' digits, a lower line without a
  // release or with a negative one, a name with a backslash, a repeated lowered name, lines out of
  // order, a renamed signature field, and a long tail.
  for (const std::string& bad : {
           std::string(), text + "\n", With(text, "vorn-keys 1", "vorn-keys 2"), With(text, "vorn-root 1", "vorn-root 2"),
           With(text, "version: 2", "version: 3"),  // root changes count from 2, one by one
           With(text, "version: 5", "version: 0"), With(text, key + "\n", ""), With(text, key, key + " "),
           With(text, " 2027-12-31", " 2027-12-32"), With(text, " 2027-12-31", "2027-12-31"),
           With(text, key, "key: " + std::string(64, 'A') + " 2027-12-31"), With(text, "lower: ZAV.ZIP 3", "lower: ZAV.ZIP"),
           With(text, "lower: ZAV.ZIP 3", "lower: ZAV.ZIP -3"), With(text, "lower: ZAV.ZIP 3", "lower: a\\b 3"),
           With(text, "lower: my package.zip 0", "lower: ZAV.ZIP 0"),
           With(text, "lower: ZAV.ZIP 3\n", "") + "lower: ZAV.ZIP 3\n",  // out of order
           With(text, "old-signature: ", "new-signature: "), text + std::string(17000, '#')}) {
    EXPECT_THROW(ReadKeyStatement(bad), ESignatureError) << bad;
  }
}

class PackageFileTest : public ::testing::Test {
 protected:
  // VORN_DRIVE_C is pointed at drive_c, and Win gives the Windows form of a file in the scratch
  // root.
  PackageFileTest() : scratch_("vorn-signature") { scratch_.Point("VORN_DRIVE_C", "drive_c"); }
  std::string Win(const std::string& name) const { return ToWinPath(scratch_.Root() / name); }
  fs::path Host(const std::string& name) const { return scratch_.Root() / name; }
  // Whether a replacement left its file beside the one it replaced.
  bool LeftBeside() const {
    for (const fs::directory_entry& entry : fs::directory_iterator(scratch_.Root())) {
      if (entry.path().extension() == ".tmp") return true;
    }
    return false;
  }

  test::ScratchFolder scratch_;
};

TEST_F(PackageFileTest, DigestsAreOfTheWholeFileReadInBlocks) {
  // The file is sized just past two mebibytes so that a short tail block remains; the callback
  // runs once per block read, three times here.
  test::ScratchFolder::Write(Host("P.ZIP"), std::string(2 * (1 << 20) + 5, 'z'));
  int blocks = 0;
  PackageDigest(Win("P.ZIP"), [&] { ++blocks; });
  EXPECT_EQ(blocks, 3);
  test::ScratchFolder::Write(Host("abc"), "abc");
  WinFile file(Win("abc"), FileOpen::Read);
  // The overload that takes an open file reads from its start whatever its position, and reports
  // the size it read.
  file.Seek(2, SeekOrigin::Begin);  // read from the start all the same
  int64_t size = 0;
  EXPECT_EQ(ToHex(PackageDigest(file, size)),  // FIPS 180-2, appendix C.1
            "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce"
            "80e2a9ac94fa54ca49f");
  EXPECT_EQ(size, 3);
  // A missing file throws instead of giving a digest.
  EXPECT_THROW(PackageDigest(Win("missing.zip")), ESignatureError);
}

// Each entry of the release statement is held against the file downloaded
// under the name asked for.
TEST_F(PackageFileTest, EveryFieldMustMatchTheDownloadedFile) {
  const std::string package(70000, 'z');
  test::ScratchFolder::Write(Host("ZAV.ZIP"), package);
  test::ScratchFolder::Write(Host("dbe_2018.zip"), "engine");
  ReleaseStatement release;
  release.Release = 4;
  // EntryOf takes the name from the file's own name, and reads the size and digest from its
  // contents.
  release.Packages = {EntryOf(Win("dbe_2018.zip")), EntryOf(Win("ZAV.ZIP"))};
  EXPECT_EQ(release.Packages[1].Name, "ZAV.ZIP");
  EXPECT_EQ(release.Packages[1].Size, 70000);
  EXPECT_EQ(release.Packages[1].Sha512, PackageDigest(Win("ZAV.ZIP")));

  // The engine package served as the module; the same bytes and one more;
  // one byte changed, same size.
  fs::copy_file(Host("dbe_2018.zip"), Host("as-module"));
  test::ScratchFolder::Write(Host("longer"), package + "z");
  test::ScratchFolder::Write(Host("changed"), std::string(69999, 'z') + "y");
  // A size mismatch is reported as WrongSize even where the digest differs too. "changed" keeps
  // the right size, so only its digest catches it, and a name not in the release is refused
  // whatever its bytes.
  const struct {
    const char* Name;
    const char* File;
    PackageVerdict Verdict;
  } cases[] = {
      {"ZAV.ZIP", "ZAV.ZIP", PackageVerdict::Good},
      {"dbe_2018.zip", "dbe_2018.zip", PackageVerdict::Good},
      {"ZAV.ZIP", "as-module", PackageVerdict::WrongSize},
      {"ZAV.ZIP", "longer", PackageVerdict::WrongSize},
      {"ZAV.ZIP", "changed", PackageVerdict::WrongDigest},
      {"OTHER.ZIP", "ZAV.ZIP", PackageVerdict::NotInRelease},
  };
  for (const auto& c : cases) {
    WinFile file(Win(c.File), FileOpen::Read);
    file.Seek(5, SeekOrigin::Begin);  // read from the start all the same
    const PackageCheck check = CheckPackage(release, c.Name, file);
    EXPECT_EQ(check.Verdict, c.Verdict) << c.Name << " from " << c.File << ": " << check.Reason;
  }
  EXPECT_THROW(EntryOf(Win("missing.zip")), ESignatureError);
}

// The highest release installed of each package: read strictly, raised
// only, replaced whole.
TEST_F(PackageFileTest, TheReleaseFileKeepsTheHighestRelease) {
  InstalledReleases releases(Win("Rilasci.txt"));
  // Loading a missing file leaves nothing recorded, so Highest gives 0.
  releases.Load();  // missing: nothing installed yet
  EXPECT_EQ(releases.Highest("ZAV.ZIP"), 0);
  releases.Record("ZAV.ZIP", 3);
  releases.Record("dbe_2018.zip", 1);
  // Record only raises a release: 2 after 3 leaves 3, and each call rewrites the file.
  releases.Record("ZAV.ZIP", 2);  // lower: the file keeps 3
  InstalledReleases again(Win("Rilasci.txt"));
  again.Load();
  EXPECT_EQ(again.Highest("ZAV.ZIP"), 3);
  EXPECT_EQ(again.Highest("dbe_2018.zip"), 1);
  // Names match exactly, case included, so "zav.zip" has no entry.
  EXPECT_EQ(again.Highest("zav.zip"), 0);
  EXPECT_EQ(again.HighestOfAll(), 3);
  const std::string text = test::ScratchFolder::Read(Host("Rilasci.txt"));
  // Entries are written sorted in byte order, with uppercase before lowercase, after a header line
  // and before the end line.
  EXPECT_NE(text.find("\nZAV.ZIP 3\ndbe_2018.zip 1\n"), std::string::npos) << text;
  EXPECT_FALSE(LeftBeside());
  // Written by hand with CR LF and comments: read the same.
  test::ScratchFolder::Write(Host("Rilasci.txt"), "# note\r\nZAV.ZIP 12\r\nmy package.zip 2\r\n# end\r\n");
  again.Load();
  EXPECT_EQ(again.Highest("ZAV.ZIP"), 12);
  EXPECT_EQ(again.Highest("my package.zip"), 2);
  // Lowered by the maker's key statement: never raised so, 0 forgets.
  again.Lower("ZAV.ZIP", 20);
  again.Lower("my package.zip", 0);
  again.Lower("ZAV.ZIP", 4);
  InstalledReleases lowered(Win("Rilasci.txt"));
  lowered.Load();
  EXPECT_EQ(lowered.Highest("ZAV.ZIP"), 4);
  EXPECT_EQ(lowered.Highest("my package.zip"), 0);
  EXPECT_EQ(lowered.HighestOfAll(), 4);
  // Malformed, or not ending as written (cut short, or with text after its end).
  const std::string earlier =
      "# The highest release of each package installed here (NAME RELEASE); written by SetupZAV.\n";
  // Refused: a missing release, release 0, trailing letters, a repeated name, a missing name, an
  // empty file, no end line, no final newline, a cut end line, text after the end line, the
  // earlier header without a final newline, and a header that is not the earlier one's exact text.
  const std::vector<std::string> bads = {"ZAV.ZIP\n# end\n", "ZAV.ZIP 0\n# end\n", "ZAV.ZIP 3x\n# end\n",
                                         "ZAV.ZIP 3\nZAV.ZIP 4\n# end\n", " 3\n# end\n", "", "ZAV.ZIP 12\n",
                                         "ZAV.ZIP 1", "ZAV.ZIP 12\n# en", "ZAV.ZIP 1\n# end\nZAV.ZIP 2\n",
                                         earlier + "ZAV.ZIP 1", "# written by SetupZAV.\nZAV.ZIP 1\n"};
  for (const std::string& bad : bads) {
    test::ScratchFolder::Write(Host("Rilasci.txt"), bad);
    EXPECT_THROW(again.Load(), ESignatureError) << bad;
  }
  // The earlier release's file, written whole before the end line existed,
  // is read, and its next record ends as written.
  test::ScratchFolder::Write(Host("Rilasci.txt"), earlier + "ZAV.ZIP 12\n");
  // With exactly the earlier header and whole lines, a file without an end line is accepted. The
  // next Record writes the header, the sorted entries and the end line.
  again.Load();
  EXPECT_EQ(again.Highest("ZAV.ZIP"), 12);
  again.Record("DBE.ZIP", 3);
  EXPECT_EQ(test::ScratchFolder::Read(Host("Rilasci.txt")), earlier + "DBE.ZIP 3\nZAV.ZIP 12\n# end\n");
  // A file that cannot be replaced keeps what it held.
  test::ScratchFolder::Write(Host("Rilasci.txt"), "ZAV.ZIP 1\n# end\n");
  again.Load();
  // A read-only file makes the replacement fail. Record throws, leaves no .tmp, and both Highest
  // and the file keep release 1.
  ASSERT_TRUE(SetFileAttributes(Win("Rilasci.txt"), FILE_ATTRIBUTE_READONLY));
  EXPECT_THROW(again.Record("ZAV.ZIP", 2), ESignatureError);
  EXPECT_FALSE(LeftBeside());
  EXPECT_EQ(again.Highest("ZAV.ZIP"), 1);
  EXPECT_EQ(test::ScratchFolder::Read(Host("Rilasci.txt")), "ZAV.ZIP 1\n# end\n");
  SetFileAttributes(Win("Rilasci.txt"), 0);  // Windows deletes no read-only file
}

using ToolRun = test::CommandRun;

// The tool's stderr is merged into stdout, so Output holds its messages as well as its results.
ToolRun RunSign(const std::string& arguments) {
  return test::RunCommand(test::ToolProgram("vorn-sign") + " " + arguments + " 2>&1");
}

// The maker's round: key pairs, a key statement, a signed release, a check
// of it; re-signing, rotating the signing key and the root; the program's
// own check agrees with the tool's.
TEST_F(PackageFileTest, TheSigningToolDoesTheMakersSide) {
  ASSERT_TRUE(fs::exists(test::ToolProgram("vorn-sign"))) << "vorn-sign is not built";
  const auto file = [&](const std::string& name) { return Host(name).string(); };
  // keygen prints the public key, the same text it writes to the .pub file; on POSIX hosts the
  // secret file must be mode 0600.
  const ToolRun made = RunSign("keygen " + file("root.key") + " " + file("root.pub"));
  ASSERT_EQ(made.Status, 0) << made.Output;
  EXPECT_EQ(made.Output, test::ScratchFolder::Read(Host("root.pub")));
#ifndef _WIN32
  struct stat info {};
  ASSERT_EQ(stat(file("root.key").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
#endif
  // keygen will not overwrite an existing secret key: it exits with 2, says so, and root.pub keeps
  // its text.
  const ToolRun again = RunSign("keygen " + file("root.key") + " " + file("other.pub"));
  EXPECT_EQ(again.Status, 2);
  EXPECT_NE(again.Output.find("exists already"), std::string::npos) << again.Output;
  EXPECT_EQ(made.Output, test::ScratchFolder::Read(Host("root.pub")));
  for (const char* pair : {"sign", "next", "root2"}) {
    ASSERT_EQ(RunSign("keygen " + file(std::string(pair) + ".key") + " " + file(std::string(pair) + ".pub")).Status, 0);
  }
  const auto key = [&](const char* name) { return ParsePublicKey(test::ScratchFolder::Read(Host(name))); };
  EXPECT_EQ(RunSign("fingerprint " + file("root.pub")).Output, KeyFingerprint(key("root.pub")) + "\n");

  test::ScratchFolder::Write(Host("A.ZIP"), "first package");
  test::ScratchFolder::Write(Host("B.ZIP"), "second package");
  const auto run = [&](const std::string& arguments) {
    const ToolRun result = RunSign(arguments);
    EXPECT_EQ(result.Status, 0) << arguments << "\n" << result.Output;
    return result;
  };
  // KEY=+DAYS gives an expiry counted from today. sign-release takes the release number and an
  // expiry, then the secret key, the output statement, and the packages.
  run("sign-keys " + file("root.key") + " " + file("keys.sig") + " " + file("sign.pub") + "=+365");
  run("sign-release --release 12 --expires +30 " + file("sign.key") + " " + file("release.sig") + " " + file("A.ZIP") +
      " " + file("B.ZIP"));
  // This is the program's own check: the key statement is checked against the root, then the
  // release statement against the trusted keys, with installed release 0 and today's date.
  const auto programCheck = [&](const char* root) {
    const TrustedKeys keys = CheckKeys(key(root), test::ScratchFolder::Read(Host("keys.sig")), {});
    return CheckReleaseStatement(keys, test::ScratchFolder::Read(Host("release.sig")), {key(root), 1, 100}, 0,
                                 TodayUtc());
  };
  EXPECT_EQ(programCheck("root.pub").Release, 12);
  EXPECT_EQ(ReadKeyStatement(test::ScratchFolder::Read(Host("keys.sig"))).Version, 1);

  const ToolRun verified = RunSign("verify " + file("root.pub") + " " + file("keys.sig") + " " + file("release.sig") +
                                   " " + file("A.ZIP") + " " + file("B.ZIP"));
  EXPECT_EQ(verified.Status, 0);
  const std::string expires = FormatDate(TodayUtc() + 30);
  // verify prints the statements' fields, then each package's verdict, then "good". A.ZIP holds
  // "first package", 13 bytes, and B.ZIP 14.
  EXPECT_EQ(verified.Output,
            "key statement: 1\nkey: " + ToHex(key("sign.pub")) + " until " + FormatDate(TodayUtc() + 365) +
                " (fingerprint " + KeyFingerprint(key("sign.pub")) + ")\nrelease: 12\nexpires: " + expires +
                "\npackage: A.ZIP, 13 bytes, sha512 " + ToHex(PackageDigest(Win("A.ZIP"))) +
                "\npackage: B.ZIP, 14 bytes, sha512 " + ToHex(PackageDigest(Win("B.ZIP"))) + "\nsigned by: " +
                ToHex(key("sign.pub")) + " (fingerprint " + KeyFingerprint(key("sign.pub")) +
                ")\nA.ZIP: good\nB.ZIP: good\ngood\n");
  // Refusals exit with 1. Searching back from size - 2 skips the final newline, so the substring
  // is the last line of output.
  const auto refusal = [&](const std::string& arguments) {
    const ToolRun result = RunSign("verify " + arguments);
    EXPECT_EQ(result.Status, 1) << arguments << "\n" << result.Output;
    return result.Output.substr(result.Output.rfind('\n', result.Output.size() - 2) + 1);
  };
  const std::string statements = file("keys.sig") + " " + file("release.sig");
  // Changing one byte while keeping the length gives a wrong digest. A root that did not sign the
  // key statement is refused as such.
  test::ScratchFolder::Write(Host("A.ZIP"), "first packagE");
  EXPECT_EQ(refusal(file("root.pub") + " " + statements + " " + file("A.ZIP")).rfind("refused: wrong digest", 0), 0u);
  EXPECT_EQ(refusal(file("next.pub") + " " + statements).rfind("refused: key statement not signed by the root", 0), 0u);

  // Expired, then signed again with a new expiry: the same release.
  run("resign-release --expires 2020-01-01 " + file("sign.key") + " " + file("release.sig"));
  EXPECT_EQ(refusal(file("root.pub") + " " + statements), "refused: expired (release 12 expired on 2020-01-01)\n");
  run("resign-release --expires +60 " + file("sign.key") + " " + file("release.sig"));
  const ReleaseStatement resigned = programCheck("root.pub");
  EXPECT_EQ(resigned.Release, 12);
  EXPECT_EQ(resigned.Expires, TodayUtc() + 60);
  EXPECT_EQ(resigned.Packages.size(), 2u);

  // A new signing key: the old one's statements are refused.
  run("sign-keys --lower B.ZIP=3 " + file("root.key") + " " + file("keys.sig") + " " + file("next.pub") + "=2099-12-31");
  EXPECT_EQ(refusal(file("root.pub") + " " + statements).rfind("refused: unknown key", 0), 0u);
  run("resign-release --expires +60 " + file("next.key") + " " + file("release.sig"));
  EXPECT_EQ(programCheck("root.pub").Release, 12);
  const KeyStatement second = ReadKeyStatement(test::ScratchFolder::Read(Host("keys.sig")));
  EXPECT_EQ(second.Version, 2);
  EXPECT_EQ(second.Lowered, (std::vector<std::pair<std::string, int64_t>>{{"B.ZIP", 3}}));

  // A new root: programs built with either root follow it; the old root
  // signs no more.
  run("rotate-root " + file("root.key") + " " + file("root2.key") + " " + file("keys.sig"));
  EXPECT_EQ(programCheck("root.pub").Release, 12);
  EXPECT_EQ(programCheck("root2.pub").Release, 12);
  EXPECT_EQ(RunSign("sign-keys " + file("root.key") + " " + file("keys.sig") + " " + file("next.pub") + "=+9").Status, 2);
  run("sign-keys " + file("root2.key") + " " + file("keys.sig") + " " + file("next.pub") + "=+9");
  const ToolRun rotated = RunSign("verify " + file("root.pub") + " " + file("keys.sig"));
  EXPECT_EQ(rotated.Status, 0);
  EXPECT_EQ(rotated.Output.rfind("root change 2: " + ToHex(key("root2.pub")), 0), 0u) << rotated.Output;

  // A missing statement file exits with 2, unlike the 1 of a refusal.
  EXPECT_EQ(RunSign("verify " + file("root.pub") + " " + file("none.sig")).Status, 2);
  // Each bad command line exits with 2: no command, an unknown command, a missing --expires or
  // --release, release 0, an invalid date, sign-keys without a key, an unknown option, or too few
  // arguments.
  for (const std::string& wrong : std::vector<std::string>{
           "", "sign --release 1 k p", "sign-release --release 1 k r p", "sign-release --expires +1 k r p",
        "sign-release --release 0 --expires +1 " + file("next.key") + " r " + file("A.ZIP"),
        "sign-release --release 1 --expires 2027-02-30 " + file("next.key") + " r " + file("A.ZIP"),
        "sign-keys " + file("root2.key") + " " + file("keys.sig"), "sign-keys --frobnicate 1 k f p=+1",
        "rotate-root k", "verify k", "frobnicate"}) {
    EXPECT_EQ(RunSign(wrong).Status, 2) << wrong;
  }
}

}  // namespace
}  // namespace vorn
