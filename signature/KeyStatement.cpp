/*
 * Writes and strictly reads the key statement file, and makes its signed parts. RootChangeText and
 * KeysText give the signed texts without any signature lines, so MakeRootChange and SignKeys can
 * sign them before the signatures are filled in. KeyFileText then joins each part with its
 * signatures into the file. ReadKeyStatement checks only the form. SignKeys reads its own output
 * back, so nothing is returned that the reader would refuse or read differently.
 */
#include "signature/KeyStatement.h"

#include <set>

namespace vorn {

namespace {

constexpr char kRootFormat[] = "vorn-root 1";
constexpr char kKeysFormat[] = "vorn-keys 1";

}  // namespace

// Only these three lines are signed, by the old root and the new; the signature fields of change
// are not read here.
std::string RootChangeText(const RootChange& change) {
  return std::string("format: ") + kRootFormat + "\nversion: " + std::to_string(change.Version) +
         "\nroot: " + ToHex(change.Root) + "\n";
}

// The block the root signs runs from its format line to its last lower line, without the root
// changes before it or the signature line after it.
std::string KeysText(const KeyStatement& statement) {
  std::string text = std::string("format: ") + kKeysFormat + "\nversion: " + std::to_string(statement.Version) + "\n";
  for (const SigningKey& key : statement.Keys) text += "key: " + ToHex(key.Key) + " " + FormatDate(key.Expires) + "\n";
  for (const auto& [name, release] : statement.Lowered) text += "lower: " + name + " " + std::to_string(release) + "\n";
  return text;
}

std::string KeyFileText(const KeyStatement& statement) {
  std::string text;
  for (const RootChange& change : statement.Roots) {
    text += RootChangeText(change) + "old-signature: " + ToHex(change.OldSig) +
            "\nnew-signature: " + ToHex(change.NewSig) + "\n";
  }
  return text + KeysText(statement) + "signature: " + ToHex(statement.Sig) + "\n";
}

KeyStatement ReadKeyStatement(const std::string& text) {
  StatementLines lines(text, kKeyStatementLimit);
  KeyStatement statement;
  // format() needs a format line and returns its value, so either kind may come next; the loop
  // below takes root changes until the format is not kRootFormat.
  const auto format = [&] {
    if (!lines.Next("format")) {
      throw ESignatureError("not a key statement (\"format: " + std::string(kKeysFormat) + "\" expected)");
    }
    return std::string(lines.Take("format"));
  };
  std::string kind = format();
  while (kind == kRootFormat) {
    RootChange change;
    change.Version = lines.TakePositive("version");
    // Versions must run 2, 3, 4 in file order: the first change meets Roots.size() 0 and must be
    // version 2, and the third must be 4.
    if (change.Version != static_cast<int64_t>(statement.Roots.size()) + 2) {
      throw ESignatureError("root change " + std::to_string(change.Version) + " out of order");
    }
    change.Root = lines.TakeKey("root");
    change.OldSig = lines.TakeSignature("old-signature");
    change.NewSig = lines.TakeSignature("new-signature");
    statement.Roots.push_back(change);
    kind = format();
  }
  if (kind != kKeysFormat) throw ESignatureError("not a key statement: format " + kind);
  statement.Version = lines.TakePositive("version");
  while (lines.Next("key")) {
    if (statement.Keys.size() == kMaxSigningKeys) throw ESignatureError("too many keys");
    const std::string_view value = lines.Take("key");
    // Exactly 75 bytes: 64 hex digits, the blank at index 64, then the 10-character date from
    // index 65.
    if (value.size() != 64 + 1 + 10 || value[64] != ' ') {
      throw ESignatureError("key: a key, a blank and a date expected");
    }
    SigningKey key;
    key.Key = ParsePublicKey(std::string(value.substr(0, 64)));
    // ParsePublicKey also takes upper-case digits; writing the key back and comparing refuses
    // them, so the text read is the text that was signed.
    if (ToHex(key.Key) != value.substr(0, 64)) throw ESignatureError("key: lower-case hexadecimal digits expected");
    key.Expires = ParseDate(value.substr(65));
    statement.Keys.push_back(key);
  }
  if (statement.Keys.empty()) throw ESignatureError("a key statement names at least one key");
  std::set<std::string> names;
  while (lines.Next("lower")) {
    if (statement.Lowered.size() == kMaxLowered) throw ESignatureError("too many lowered releases");
    const std::string_view value = lines.Take("lower");
    // The last blank splits the line, so a name may hold inner blanks; ParseDecimal allows 0 here,
    // which forgets the recorded release.
    const size_t blank = value.rfind(' ');
    const auto release = blank == std::string_view::npos ? std::nullopt : ParseDecimal(value.substr(blank + 1));
    if (!release) throw ESignatureError("lower: a package name, a blank and a release expected");
    std::string name(value.substr(0, blank));
    if (!GoodPackageName(name)) throw ESignatureError("not a file name: " + name);
    if (!names.insert(name).second) throw ESignatureError(name + " is lowered twice");
    statement.Lowered.emplace_back(std::move(name), *release);
  }
  statement.Sig = lines.TakeSignature("signature");
  if (!lines.AtEnd()) throw ESignatureError("line " + std::to_string(lines.Position() + 1) + ": nothing may follow");
  return statement;
}

RootChange MakeRootChange(const SecretKey& oldRoot, const SecretKey& newRoot, int64_t version) {
  RootChange change;
  change.Version = version;
  change.Root = PublicKeyOf(newRoot);
  const std::string text = RootChangeText(change);
  change.OldSig = Sign(oldRoot, text);
  change.NewSig = Sign(newRoot, text);
  return change;
}

std::string SignKeys(const SecretKey& root, KeyStatement& statement) {
  // statement.Sig is set before the checks below, so it stays set even when they throw; a negative
  // lower release written as "-1", root versions out of order, no key or 17 keys all fail the
  // read-back.
  statement.Sig = Sign(root, KeysText(statement));
  const std::string file = KeyFileText(statement);
  // What is written is what the program reads.
  if (file.size() > kKeyStatementLimit || !(ReadKeyStatement(file) == statement)) {
    throw ESignatureError("the key statement cannot be written in its form");
  }
  return file;
}

}  // namespace vorn
