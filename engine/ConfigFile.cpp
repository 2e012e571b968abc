// Reading and writing the engine's configuration file. The file is small and
// edited by people now and then, so reading is forgiving about letter case,
// blanks and line ends, and strict about anything that is not a node header,
// a value or a comment: a garbled file is reported, never half-understood.
#include "engine/ConfigFile.h"

#include <sstream>

#include "engine/DatabaseError.h"
#include "engine/Text.h"
#include "platform/FileSystem.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"

namespace vorn {
namespace {

constexpr const char* kTypeName = "TYPE";
constexpr const char* kPathName = "PATH";
constexpr const char* kDriverName = "DEFAULT DRIVER";
constexpr const char* kDatabasesPrefix = "\\DATABASES\\";
constexpr const char* kDbInfoSuffix = "\\DB INFO";
// Load refuses a file once the text read so far passes this bound (4 MiB). The check follows each
// append, so the text can exceed the bound by up to one buffer before the refusal.
constexpr size_t kMaxFileSize = 4 * 1024 * 1024;

// Every Load and Parse error is built here. A file on a missing drive, a missing file, an
// unreadable file and a damaged file therefore all read as the engine not being installed.
std::string NotInstalled(const std::string& fileName, const std::string& why) {
  return "The database engine is not installed: its configuration file " + fileName + " " + why;
}

// "\DATABASES\NAME\DB INFO" gives NAME; anything else nothing.
std::optional<std::string> AliasNameOfNode(const std::string& node) {
  std::string_view prefix = kDatabasesPrefix;
  std::string_view suffix = kDbInfoSuffix;
  // The node must be longer than prefix plus suffix (11 + 8 = 19 characters), so "\DATABASES\\DB
  // INFO" with an empty name between them gives nothing.
  if (node.size() <= prefix.size() + suffix.size()) return std::nullopt;
  if (!dbtext::SameName(std::string_view(node).substr(0, prefix.size()), prefix)) return std::nullopt;
  if (!dbtext::EndsWithName(node, suffix)) return std::nullopt;
  std::string name = node.substr(prefix.size(), node.size() - prefix.size() - suffix.size());
  // A backslash inside the name means a deeper node such as "\DATABASES\A\B\DB INFO", which is not
  // an alias node.
  if (name.find('\\') != std::string::npos) return std::nullopt;
  return name;
}

// Missing names give an empty string rather than an error, so an alias node without PATH yields an
// empty Path. The first case-insensitive match wins.
std::string ValueOf(const TConfigParams& params, std::string_view name) {
  for (const auto& [key, value] : params) {
    if (dbtext::SameName(key, name)) return value;
  }
  return "";
}

}  // namespace

// The name goes in as given, with no case folding or checks; lookups of the node compare without
// regard to case.
std::string AliasNode(const std::string& aliasName) { return kDatabasesPrefix + aliasName + kDbInfoSuffix; }

TConfigFile TConfigFile::Defaults() {
  TConfigFile config;
  config.SetParam(SystemInitNode, "LOCAL SHARE", "FALSE");
  return config;
}

TConfigFile TConfigFile::Load(const std::string& winPath) {
  // The checks run drive, existence, then opening, so the message gives the most specific reason
  // the file is unusable.
  if (!HostFileName(winPath)) throw EDatabaseError(NotInstalled(winPath, "is on a drive that does not exist"));
  if (!FileExists(winPath)) throw EDatabaseError(NotInstalled(winPath, "is missing"));
  WinFile in;
  if (!in.TryOpen(winPath, FileOpen::Read)) throw EDatabaseError(NotInstalled(winPath, "cannot be read"));
  std::string text;
  char buffer[8192];
  // Reads in 8 KiB chunks until Read returns 0; a negative count is a read failure.
  for (;;) {
    const int64_t read = in.Read(buffer, sizeof buffer);
    if (read < 0) throw EDatabaseError(NotInstalled(winPath, "cannot be read"));
    if (read == 0) break;
    text.append(buffer, static_cast<size_t>(read));
    if (text.size() > kMaxFileSize) throw EDatabaseError(NotInstalled(winPath, "is too large to be a configuration"));
  }
  return Parse(text, winPath);
}

TConfigFile TConfigFile::Parse(const std::string& text, const std::string& fileName) {
  TConfigFile config;
  std::string_view rest = text;
  if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);  // a byte-order mark from an editor
  int lineNumber = 0;
  Node* current = nullptr;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // Without a further newline the rest is the last line. A text ending in '\n' leaves nothing
    // after it, so no extra empty line is counted.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    ++lineNumber;
    auto bad = [&](const std::string& why) {
      return EDatabaseError(NotInstalled(fileName, "is damaged: line " + std::to_string(lineNumber) + " " + why));
    };
    if (line.find('\0') != std::string_view::npos) throw bad("holds a zero byte");
    line = dbtext::Trim(line);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      // The size check refuses "[]", which has no path between the brackets.
      if (line.back() != ']' || line.size() < 3) throw bad("is not a node header");
      std::string path(dbtext::Trim(line.substr(1, line.size() - 2)));
      // A header such as "[SYSTEM\INIT]" is refused.
      if (path.front() != '\\') throw bad("names a node without a leading backslash");
      // FindNode compares without regard to case, so "[\A]" after "[\a]" counts as a repeat.
      if (config.FindNode(path) != nullptr) throw bad("repeats the node " + path);
      config.nodes_.push_back({path, {}});
      // current is set to the newest node right after each push_back, so growing nodes_ never
      // leaves values going to old storage.
      current = &config.nodes_.back();
      continue;
    }
    // The line splits at its first '=', so "PATH=a=b" gives the name PATH and the value "a=b".
    size_t equals = line.find('=');
    if (equals == std::string_view::npos) throw bad("is neither a node nor a NAME=value line");
    if (current == nullptr) throw bad("holds a value outside any node");
    std::string name(dbtext::Trim(line.substr(0, equals)));
    std::string value(dbtext::Trim(line.substr(equals + 1)));
    if (name.empty()) throw bad("holds a value without a name");
    bool replaced = false;
    for (auto& [key, old] : current->Params) {
      if (dbtext::SameName(key, name)) {
        old = value;  // the last one wins, as people expect when editing by hand
        replaced = true;
      }
    }
    if (!replaced) current->Params.emplace_back(name, value);
  }
  return config;
}

// Nodes and values are written in stored order with CR LF and no escaping. Comments and blank
// lines of a parsed file are not kept, so only this one header comment survives a Save.
std::string TConfigFile::Text() const {
  std::ostringstream out;
  out << "; Configuration of the database engine\r\n";
  for (const Node& node : nodes_) {
    out << "[" << node.Path << "]\r\n";
    for (const auto& [name, value] : node.Params) out << name << "=" << value << "\r\n";
  }
  return out.str();
}

void TConfigFile::Save(const std::string& winPath) const {
  if (!HostFileName(winPath)) throw EDatabaseError("Cannot write the engine configuration " + winPath + ": no such drive");
  // The folder is created before writing so a first Save on a fresh machine succeeds; a FileError
  // from the replacement is turned into EDatabaseError with the system's message.
  ForceDirectories(ExtractFilePath(FullWinPath(winPath)));
  try {
    ReplaceFileContent(winPath, Text());
  } catch (const FileError& error) {
    throw EDatabaseError("Cannot write the engine configuration " + winPath + ": " + SysErrorMessage(error.Code()));
  }
}

// Linear search, case-insensitive. Parse refuses repeated paths, so at most one node matches a
// path read from a file.
TConfigFile::Node* TConfigFile::FindNode(const std::string& path) {
  for (Node& node : nodes_) {
    if (dbtext::SameName(node.Path, path)) return &node;
  }
  return nullptr;
}

const TConfigFile::Node* TConfigFile::FindNode(const std::string& path) const {
  // The search only reads, so the const overload reuses the other one through const_cast instead
  // of repeating the loop.
  return const_cast<TConfigFile*>(this)->FindNode(path);
}

bool TConfigFile::HasNode(const std::string& node) const { return FindNode(node) != nullptr; }

std::optional<TConfigParams> TConfigFile::Params(const std::string& node) const {
  const Node* found = FindNode(node);
  if (found == nullptr) return std::nullopt;
  return found->Params;
}

// A missing node is appended at the end. An existing value is replaced in place and keeps the
// letter case of its stored name; a new name is appended.
void TConfigFile::SetParam(const std::string& node, const std::string& name, const std::string& value) {
  Node* found = FindNode(node);
  if (found == nullptr) {
    nodes_.push_back({node, {}});
    found = &nodes_.back();
  }
  for (auto& [key, old] : found->Params) {
    if (dbtext::SameName(key, name)) {
      old = value;
      return;
    }
  }
  found->Params.emplace_back(name, value);
}

void TConfigFile::RemoveNode(const std::string& node) {
  // Removes every node whose path matches without regard to case; does nothing when none does.
  std::erase_if(nodes_, [&](const Node& n) { return dbtext::SameName(n.Path, node); });
}

// Aliases come in file order. Nodes of any other shape are skipped.
std::vector<TAliasDef> TConfigFile::Aliases() const {
  std::vector<TAliasDef> aliases;
  for (const Node& node : nodes_) {
    std::optional<std::string> name = AliasNameOfNode(node.Path);
    if (!name || name->empty()) continue;
    aliases.push_back({*name, ValueOf(node.Params, kPathName), ValueOf(node.Params, kDriverName)});
  }
  return aliases;
}

std::optional<TAliasDef> TConfigFile::FindAlias(const std::string& name) const {
  const Node* node = FindNode(AliasNode(name));
  if (node == nullptr) return std::nullopt;
  // The name reported is the one stored in the file, so looking up "zav" finds a node written
  // "ZAV" and reports "ZAV".
  std::optional<std::string> stored = AliasNameOfNode(node->Path);
  return TAliasDef{stored.value_or(name), ValueOf(node->Params, kPathName), ValueOf(node->Params, kDriverName)};
}

void TConfigFile::SetAlias(const TAliasDef& alias) {
  // Removing first rebuilds the node at the end with exactly TYPE, PATH and DEFAULT DRIVER. Any
  // other values of the old node and its old spelling of the name are dropped.
  RemoveAlias(alias.Name);
  std::string node = AliasNode(alias.Name);
  SetParam(node, kTypeName, "STANDARD");
  SetParam(node, kPathName, alias.Path);
  SetParam(node, kDriverName, alias.DefaultDriver);
}

bool TConfigFile::RemoveAlias(const std::string& name) {
  // Returns whether a node was there; the result tells callers whether anything changed.
  if (!HasNode(AliasNode(name))) return false;
  RemoveNode(AliasNode(name));
  return true;
}

}  // namespace vorn
