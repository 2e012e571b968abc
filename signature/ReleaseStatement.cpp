/*
 * Writes, signs, reads and applies the release statement: a list of packages with their size and
 * SHA-512, signed by a signing key whose public half is part of the signed text. SignRelease
 * checks the entries, signs ReleaseText and reads the result back through ReadReleaseStatement.
 * CheckPackage measures a package file against the entry of its name, and EntryOf makes an entry
 * from a package file for the maker.
 */
#include "signature/ReleaseStatement.h"

#include <set>

#include "platform/FileSystem.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"

namespace vorn {

namespace {

constexpr char kFormatLine[] = "format: vorn-release 1";

}  // namespace

// A linear search returns the first entry of that name; a statement that has been read holds each
// name once.
const PackageEntry* ReleaseStatement::Find(const std::string& name) const {
  for (const PackageEntry& entry : Packages) {
    if (entry.Name == name) return &entry;
  }
  return nullptr;
}

std::string ReleaseText(const ReleaseStatement& statement) {
  std::string text = std::string(kFormatLine) + "\nrelease: " + std::to_string(statement.Release) +
                     "\nexpires: " + FormatDate(statement.Expires) + "\n";
  for (const PackageEntry& entry : statement.Packages) {
    text += "name: " + entry.Name + "\nsize: " + std::to_string(entry.Size) + "\nsha512: " + ToHex(entry.Sha512) + "\n";
  }
  // The key line is inside the signed text, so the signature also binds which key signed.
  return text + "key: " + ToHex(statement.SigningKey) + "\n";
}

std::string SignRelease(const SecretKey& secret, ReleaseStatement& statement) {
  if (statement.Release < 1) throw ESignatureError("a release is a whole number from 1 to 2^63-1");
  if (statement.Packages.empty() || statement.Packages.size() > kMaxReleasePackages) {
    throw ESignatureError("a release names 1 to " + std::to_string(kMaxReleasePackages) + " packages");
  }
  std::set<std::string> names;
  for (const PackageEntry& entry : statement.Packages) {
    if (!GoodPackageName(entry.Name)) throw ESignatureError("\"" + entry.Name + "\" cannot be named in a release");
    if (!names.insert(entry.Name).second) throw ESignatureError(entry.Name + " is named twice");
    if (entry.Size < 0) throw ESignatureError("a size cannot be negative");
  }
  // SigningKey and Sig are overwritten in the caller's statement, even when a later check throws.
  statement.SigningKey = PublicKeyOf(secret);
  const std::string text = ReleaseText(statement);
  statement.Sig = Sign(secret, text);
  const std::string file = text + "signature: " + ToHex(statement.Sig) + "\n";
  // The file must fit the reader's limit and then read back as the same statement, field by field,
  // so a value the reader would refuse, such as an expiry date before 1970, makes signing throw.
  if (file.size() > kReleaseStatementLimit) throw ESignatureError("the release statement would be too long");
  // What is written is what the program reads.
  if (ReadReleaseStatement(file) != statement) throw ESignatureError("the release statement cannot be written");
  return file;
}

ReleaseStatement ReadReleaseStatement(const std::string& text) {
  StatementLines lines(text, kReleaseStatementLimit);
  // substr(8) drops "format: ", so the value must be exactly "vorn-release 1".
  if (!lines.Next("format") || lines.Take("format") != std::string_view(kFormatLine).substr(8)) {
    throw ESignatureError("not a release statement (the first line must be \"" + std::string(kFormatLine) + "\")");
  }
  ReleaseStatement statement;
  statement.Release = lines.TakePositive("release");
  statement.Expires = lines.TakeDate("expires");
  std::set<std::string> names;
  // Each package is three lines in a fixed order: name, size, sha512. The count is checked before
  // adding, so at most kMaxReleasePackages are read.
  while (lines.Next("name")) {
    if (statement.Packages.size() == kMaxReleasePackages) throw ESignatureError("too many packages");
    PackageEntry entry;
    entry.Name = lines.Take("name");
    if (!GoodPackageName(entry.Name)) throw ESignatureError("not a file name: " + entry.Name);
    if (!names.insert(entry.Name).second) throw ESignatureError(entry.Name + " is named twice");
    // A size of 0 is allowed here, unlike a release.
    entry.Size = lines.TakeDecimal("size");
    entry.Sha512 = lines.TakeDigest("sha512");
    statement.Packages.push_back(std::move(entry));
  }
  if (statement.Packages.empty()) throw ESignatureError("a release names at least one package");
  statement.SigningKey = lines.TakeKey("key");
  statement.Sig = lines.TakeSignature("signature");
  if (!lines.AtEnd()) throw ESignatureError("line " + std::to_string(lines.Position() + 1) + ": nothing may follow");
  return statement;
}

PackageCheck CheckPackage(const ReleaseStatement& statement, const std::string& name, WinFile& package,
                          const KeepAlive& keepAlive) {
  PackageCheck check;
  const PackageEntry* entry = statement.Find(name);
  // Verdict stays at its default; only Reason tells why.
  if (!entry) {
    check.Reason = "release " + std::to_string(statement.Release) + " has no package " + name;
    return check;
  }
  // Sizes are compared first, so a file of the wrong length is refused without hashing it.
  const int64_t size = package.Size();
  if (size != entry->Size) {
    check.Verdict = PackageVerdict::WrongSize;
    check.Reason = "the file has " + std::to_string(size) + " bytes, the statement " + std::to_string(entry->Size);
    return check;
  }
  int64_t read = 0;
  Digest digest;
  try {
    digest = PackageDigest(package, read, keepAlive);
  } catch (const ESignatureError& error) {
    check.Verdict = PackageVerdict::Unreadable;
    check.Reason = error.what();
    return check;
  }
  // read counts what was hashed, so a file that grew or shrank after Size() was taken is refused
  // even though its first size matched.
  if (read != entry->Size) {
    check.Verdict = PackageVerdict::WrongSize;
    check.Reason = "the file changed size while read";
    return check;
  }
  if (digest != entry->Sha512) {
    check.Verdict = PackageVerdict::WrongDigest;
    check.Reason = "the file's SHA-512 is not the statement's";
    return check;
  }
  check.Verdict = PackageVerdict::Good;
  return check;
}

PackageEntry EntryOf(const std::string& packagePath) {
  WinFile package;
  if (!package.TryOpen(packagePath, FileOpen::Read)) {
    throw ESignatureError("Cannot open " + packagePath + ": " + SysErrorMessage(GetLastError()));
  }
  PackageEntry entry;
  // Name is the file-name part of the path and Size is the count of bytes read; no keepAlive is
  // passed.
  entry.Name = ExtractFileName(packagePath);
  entry.Sha512 = PackageDigest(package, entry.Size);
  return entry;
}

}  // namespace vorn
