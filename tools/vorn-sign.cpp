// vorn-sign: the maker's side of the signed releases (Ed25519).
//
//   vorn-sign keygen SECRET-KEY-FILE PUBLIC-KEY-FILE
//   vorn-sign sign-keys [--version N] [--lower NAME=RELEASE]... ROOT-SECRET-KEY KEYS-FILE PUBLIC-KEY-FILE=DATE...
//   vorn-sign rotate-root OLD-ROOT-SECRET-KEY NEW-ROOT-SECRET-KEY KEYS-FILE
//   vorn-sign sign-release --release N --expires DATE SIGNING-SECRET-KEY RELEASE-FILE PACKAGE...
//   vorn-sign resign-release --expires DATE SIGNING-SECRET-KEY RELEASE-FILE
//   vorn-sign verify ROOT-PUBLIC-KEY KEYS-FILE [RELEASE-FILE [PACKAGE...]]
//   vorn-sign fingerprint PUBLIC-KEY-FILE
//
// keygen makes a key pair from the system's random source: the secret key
// file is created only when none exists (readable by its owner alone), the
// public one holds 64 hex digits. The root pair's public key is what the
// program is built with (-DVORN_ROOT_KEY=...); signing pairs are listed in
// the key statement. sign-keys writes the key statement KEYS-FILE (keys.sig)
// listing each signing public key with the last day it is good, signed by
// the root; the root changes KEYS-FILE holds already are kept, and the
// version is one more than the one it holds (1 for a new file) unless
// given. rotate-root adds a root change (signed by both roots) and signs the
// key statement again with the new root. sign-release writes the release
// statement RELEASE-FILE (release.sig) naming each package by its file name
// with its size and SHA-512; resign-release signs the statement again with
// another expiry (or another listed key), changing nothing else. A DATE is
// YYYY-MM-DD or +DAYS from today (UTC). verify checks the chain as the
// program does on a new workstation (no floor, no jump bound), prints every
// field, and "good" (exit 0) or "refused: REASON" (exit 1). Errors go to
// standard error, exit 2. Files are host paths or Windows paths.
#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"
#include "signature/KeyStatement.h"
#include "signature/PackageSignature.h"
#include "signature/ReleaseStatement.h"
#include "signature/TrustCheck.h"

using namespace vorn;

namespace {

int Usage(std::FILE* out = stderr, int status = 2) {
  std::fputs(
      "usage: vorn-sign keygen SECRET-KEY-FILE PUBLIC-KEY-FILE\n"
      "       vorn-sign sign-keys [--version N] [--lower NAME=RELEASE]... ROOT-SECRET-KEY KEYS-FILE "
      "PUBLIC-KEY-FILE=DATE...\n"
      "       vorn-sign rotate-root OLD-ROOT-SECRET-KEY NEW-ROOT-SECRET-KEY KEYS-FILE\n"
      "       vorn-sign sign-release --release N --expires DATE SIGNING-SECRET-KEY RELEASE-FILE PACKAGE...\n"
      "       vorn-sign resign-release --expires DATE SIGNING-SECRET-KEY RELEASE-FILE\n"
      "       vorn-sign verify ROOT-PUBLIC-KEY KEYS-FILE [RELEASE-FILE [PACKAGE...]]\n"
      "       vorn-sign fingerprint PUBLIC-KEY-FILE\n"
      "keygen makes a key pair; sign-keys writes the key statement (keys.sig) of the signing keys,\n"
      "each good until its DATE, signed by the root; rotate-root replaces the root in it;\n"
      "sign-release writes the release statement (release.sig) of the packages; resign-release\n"
      "signs it again with a new expiry; verify checks them as the program does and prints every\n"
      "field; fingerprint prints a key's fingerprint. DATE: YYYY-MM-DD or +DAYS from today (UTC).\n"
      "Exit status: 0 done or good, 1 refused by verify (last line \"refused: ...\"),\n"
      "2 wrong usage or a file that cannot be read or written.\n",
      out);
  return status;
}

class EUsage : public std::runtime_error {
 public:
  EUsage() : std::runtime_error("usage") {}
};

SecretKey RandomSecret() {
  SecretKey secret;
  try {
    SystemRandom(secret.data(), secret.size());
  } catch (const std::runtime_error& error) {
    throw ESignatureError(error.what());
  }
  return secret;
}

// A new file only: an existing key is never overwritten. A private one is
// readable by its owner alone.
void WriteNewFile(const std::string& path, const std::string& text, FileOpen mode = FileOpen::CreateNew) {
  WinFile file;
  if (!file.TryOpen(path, mode)) {
    throw ESignatureError("Cannot create " + path + ": " + SysErrorMessage(GetLastError()));
  }
  try {
    file.Write(text.data(), text.size());
    file.Flush();
  } catch (const FileError& error) {
    file.Close();
    DeleteFile(path);
    throw ESignatureError("Cannot write " + path + ": " + error.what());
  }
}

int Keygen(const std::string& secretPath, const std::string& publicPath) {
  if (FileExists(secretPath)) throw ESignatureError(secretPath + " exists already; it is not replaced");
  if (FileExists(publicPath)) throw ESignatureError(publicPath + " exists already; it is not replaced");
  const SecretKey secret = RandomSecret();
  WriteNewFile(secretPath, ToHex(secret) + "\n", FileOpen::CreatePrivate);
  try {
    WriteNewFile(publicPath, ToHex(PublicKeyOf(secret)) + "\n");
  } catch (...) {
    DeleteFile(secretPath);  // half a pair is no use; the next keygen starts clean
    throw;
  }
  std::printf("%s\n", ToHex(PublicKeyOf(secret)).c_str());
  return 0;
}

std::string Path(const char* argument) { return WinPathFromUser(argument); }
SecretKey SecretFrom(const char* argument) { return ParseSecretKey(ReadWholeFile(Path(argument), 4096)); }
PublicKey PublicFrom(const std::string& argument) {
  return ParsePublicKey(ReadWholeFile(Path(argument.c_str()), 4096));
}

int64_t DateArgument(const std::string& text) {
  if (!text.empty() && text[0] == '+') {
    const auto days = ParseDecimal(text.substr(1));
    if (!days || *days > 3650000) throw ESignatureError("+DAYS: a number of days expected: " + text);
    return TodayUtc() + *days;
  }
  return ParseDate(text);
}

// The options "--name VALUE" before the operands; the operands are left in
// order.
struct Arguments {
  std::vector<std::pair<std::string, std::string>> Options;
  std::vector<std::string> Operands;

  Arguments(int argc, char** argv, std::initializer_list<const char*> known) {
    int i = 2;
    for (; i < argc && std::string(argv[i]).rfind("--", 0) == 0; i += 2) {
      const std::string name = argv[i];
      if (std::find_if(known.begin(), known.end(), [&](const char* k) { return name == k; }) == known.end() ||
          i + 1 >= argc) {
        throw EUsage();
      }
      Options.emplace_back(name, argv[i + 1]);
    }
    for (; i < argc; ++i) Operands.emplace_back(argv[i]);
  }
  std::optional<std::string> One(const std::string& name) const {
    std::optional<std::string> value;
    for (const auto& [n, v] : Options) {
      if (n != name) continue;
      if (value) throw EUsage();
      value = v;
    }
    return value;
  }
  std::string Required(const std::string& name) const {
    const auto value = One(name);
    if (!value) throw EUsage();
    return *value;
  }
};

KeyStatement ExistingKeys(const std::string& path) {
  if (!FileExists(path)) return {};
  return ReadKeyStatement(ReadWholeFile(path, kKeyStatementLimit));
}

// The newest root of the file's chain must be the one signing.
void CheckSigningRoot(const KeyStatement& statement, const SecretKey& root) {
  if (!statement.Roots.empty() && statement.Roots.back().Root != PublicKeyOf(root)) {
    throw ESignatureError("that is not the newest root of the key statement (root change " +
                          std::to_string(statement.Roots.back().Version) + ")");
  }
}

int SignKeys(int argc, char** argv) {
  const Arguments args(argc, argv, {"--version", "--lower"});
  if (args.Operands.size() < 3) throw EUsage();
  const SecretKey root = SecretFrom(args.Operands[0].c_str());
  const std::string keysPath = Path(args.Operands[1].c_str());
  KeyStatement statement = ExistingKeys(keysPath);
  CheckSigningRoot(statement, root);
  const auto version = args.One("--version");
  statement.Version = version ? ParseRelease(*version) : statement.Version + 1;
  statement.Keys.clear();
  statement.Lowered.clear();
  for (size_t i = 2; i < args.Operands.size(); ++i) {
    const std::string& operand = args.Operands[i];
    const size_t equals = operand.rfind('=');
    if (equals == std::string::npos) throw EUsage();
    statement.Keys.push_back({PublicFrom(operand.substr(0, equals)), DateArgument(operand.substr(equals + 1))});
  }
  for (const auto& [name, value] : args.Options) {
    if (name != "--lower") continue;
    const size_t equals = value.rfind('=');
    const auto release = equals == std::string::npos ? std::nullopt : ParseDecimal(value.substr(equals + 1));
    if (!release) throw EUsage();
    statement.Lowered.emplace_back(value.substr(0, equals), *release);
  }
  ReplaceWholeFile(keysPath, vorn::SignKeys(root, statement));
  std::printf("signed %s (key statement %lld, %zu keys)\n", args.Operands[1].c_str(),
              static_cast<long long>(statement.Version), statement.Keys.size());
  return 0;
}

int RotateRoot(int argc, char** argv) {
  const Arguments args(argc, argv, {});
  if (args.Operands.size() != 3) throw EUsage();
  const SecretKey oldRoot = SecretFrom(args.Operands[0].c_str());
  const SecretKey newRoot = SecretFrom(args.Operands[1].c_str());
  const std::string keysPath = Path(args.Operands[2].c_str());
  KeyStatement statement = ReadKeyStatement(ReadWholeFile(keysPath, kKeyStatementLimit));
  CheckSigningRoot(statement, oldRoot);
  const int64_t version = static_cast<int64_t>(statement.Roots.size()) + 2;
  statement.Roots.push_back(MakeRootChange(oldRoot, newRoot, version));
  ReplaceWholeFile(keysPath, vorn::SignKeys(newRoot, statement));
  std::printf("root change %lld to %s written to %s\n", static_cast<long long>(version),
              KeyFingerprint(PublicKeyOf(newRoot)).c_str(), args.Operands[2].c_str());
  return 0;
}

int SignRelease(int argc, char** argv) {
  const Arguments args(argc, argv, {"--release", "--expires"});
  if (args.Operands.size() < 3) throw EUsage();
  ReleaseStatement statement;
  statement.Release = ParseRelease(args.Required("--release"));
  statement.Expires = DateArgument(args.Required("--expires"));
  const SecretKey secret = SecretFrom(args.Operands[0].c_str());
  for (size_t i = 2; i < args.Operands.size(); ++i)
    statement.Packages.push_back(EntryOf(Path(args.Operands[i].c_str())));
  ReplaceWholeFile(Path(args.Operands[1].c_str()), vorn::SignRelease(secret, statement));
  std::printf("signed %s (release %lld, expires %s)\n", args.Operands[1].c_str(),
              static_cast<long long>(statement.Release), FormatDate(statement.Expires).c_str());
  return 0;
}

int ResignRelease(int argc, char** argv) {
  const Arguments args(argc, argv, {"--expires"});
  if (args.Operands.size() != 2) throw EUsage();
  const SecretKey secret = SecretFrom(args.Operands[0].c_str());
  const std::string path = Path(args.Operands[1].c_str());
  ReleaseStatement statement = ReadReleaseStatement(ReadWholeFile(path, kReleaseStatementLimit));
  statement.Expires = DateArgument(args.Required("--expires"));
  ReplaceWholeFile(path, vorn::SignRelease(secret, statement));
  std::printf("signed %s again (release %lld, expires %s)\n", args.Operands[1].c_str(),
              static_cast<long long>(statement.Release), FormatDate(statement.Expires).c_str());
  return 0;
}

int Refused(const std::string& verdict, const std::string& reason) {
  std::printf("refused: %s (%s)\n", verdict.c_str(), reason.c_str());
  return 1;
}

const char* PackageVerdictName(PackageVerdict verdict) {
  switch (verdict) {
    case PackageVerdict::Good:
      return "good";
    case PackageVerdict::NotInRelease:
      return "not in the release";
    case PackageVerdict::WrongSize:
      return "wrong size";
    case PackageVerdict::WrongDigest:
      return "wrong digest";
    case PackageVerdict::Unreadable:
      return "unreadable package";
  }
  return "refused";
}

// Every field first, as read, so that the maker sees what is wrong.
int VerifyAll(int argc, char** argv) {
  const Arguments args(argc, argv, {});
  if (args.Operands.size() < 2) throw EUsage();
  const PublicKey root = PublicFrom(args.Operands[0]);
  const std::string keysText = ReadWholeFile(Path(args.Operands[1].c_str()), kKeyStatementLimit + 1);
  KeyStatement keys;
  try {
    keys = ReadKeyStatement(keysText);
  } catch (const ESignatureError& error) {
    return Refused("not a statement", error.what());
  }
  for (const RootChange& change : keys.Roots) {
    std::printf("root change %lld: %s (fingerprint %s)\n", static_cast<long long>(change.Version),
                ToHex(change.Root).c_str(), KeyFingerprint(change.Root).c_str());
  }
  std::printf("key statement: %lld\n", static_cast<long long>(keys.Version));
  for (const SigningKey& key : keys.Keys) {
    std::printf("key: %s until %s (fingerprint %s)\n", ToHex(key.Key).c_str(), FormatDate(key.Expires).c_str(),
                KeyFingerprint(key.Key).c_str());
  }
  for (const auto& [name, release] : keys.Lowered) {
    std::printf("lower: %s to %lld\n", name.c_str(), static_cast<long long>(release));
  }
  TrustedKeys trusted;
  try {
    trusted = CheckKeys(root, keysText, {});
  } catch (const ETrustRefused& refusal) {
    return Refused(VerdictName(refusal.Verdict()), refusal.what());
  }
  if (args.Operands.size() == 2) {
    std::printf("good\n");
    return 0;
  }
  const std::string releaseText = ReadWholeFile(Path(args.Operands[2].c_str()), kReleaseStatementLimit + 1);
  ReleaseStatement release;
  try {
    release = ReadReleaseStatement(releaseText);
  } catch (const ESignatureError& error) {
    return Refused("not a statement", error.what());
  }
  std::printf("release: %lld\nexpires: %s\n", static_cast<long long>(release.Release),
              FormatDate(release.Expires).c_str());
  for (const PackageEntry& entry : release.Packages) {
    std::printf("package: %s, %lld bytes, sha512 %s\n", entry.Name.c_str(), static_cast<long long>(entry.Size),
                ToHex(entry.Sha512).c_str());
  }
  std::printf("signed by: %s (fingerprint %s)\n", ToHex(release.SigningKey).c_str(),
              KeyFingerprint(release.SigningKey).c_str());
  try {
    CheckReleaseStatement(trusted, releaseText, {root, 1, INT64_MAX}, 0, TodayUtc());
  } catch (const ETrustRefused& refusal) {
    return Refused(VerdictName(refusal.Verdict()), refusal.what());
  }
  for (size_t i = 3; i < args.Operands.size(); ++i) {
    // A missing or unreadable file is an error, not a refusal.
    const std::string package = Path(args.Operands[i].c_str());
    WinFile file;
    if (!file.TryOpen(package, FileOpen::Read)) {
      throw ESignatureError("Cannot open " + package + ": " + SysErrorMessage(GetLastError()));
    }
    const PackageCheck check = CheckPackage(release, ExtractFileName(package), file);
    if (!check.Good()) {
      return Refused(PackageVerdictName(check.Verdict), ExtractFileName(package) + ": " + check.Reason);
    }
    std::printf("%s: good\n", ExtractFileName(package).c_str());
  }
  std::printf("good\n");
  return 0;
}

int Run(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  try {
    if (command == "--help" || command == "-h") return Usage(stdout, 0);
    if (command == "keygen" && argc == 4) return Keygen(Path(argv[2]), Path(argv[3]));
    if (command == "sign-keys") return SignKeys(argc, argv);
    if (command == "rotate-root") return RotateRoot(argc, argv);
    if (command == "sign-release") return SignRelease(argc, argv);
    if (command == "resign-release") return ResignRelease(argc, argv);
    if (command == "verify") return VerifyAll(argc, argv);
    if (command == "fingerprint" && argc == 3) {
      std::printf("%s\n", KeyFingerprint(PublicFrom(argv[2])).c_str());
      return 0;
    }
  } catch (const EUsage&) {
  }
  return Usage();
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine commandLine(argc, argv);  // UTF-8 arguments and output on every host
  argc = commandLine.Argc();
  argv = commandLine.Argv();
  try {
    return Run(argc, argv);
  } catch (const std::exception& error) {
    std::fflush(stdout);  // the fields printed before the error come first on every host
    std::fprintf(stderr, "vorn-sign: %s\n", error.what());
    return 2;
  }
}
