// The walk of a folder tree (FolderTree.h), the same on every host: each
// folder's names by case-folded form, the rule about "." and "..", the
// folders kept open (a bounded number at a time) and the folder met last.
// A host part gives only its primitives, as a class Host with:
//   bool OpenBase(Folder& base, bool create);   the base, made when asked
//   bool List(Folder& folder);                  Names.Add for each entry
//   bool MakeChild(Folder& parent, const std::string& name);
//   bool OpenChild(Folder& parent, const std::string& actual, Folder& next);
//                                               never through a link
//   bool IsOpen(const Folder& folder); void Close(Folder& folder);
// each false with GetLastError set on failure. For the platform layer alone.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/FolderTree.h"

namespace vorn {

struct FolderName {
  std::string Actual;
  FolderTree::TKind Kind;
};

// One folder's names, every case variant of each, as listed and as kept
// true to what the tree itself makes and removes.
class FolderNameIndex {
 public:
  bool Listed() const { return listed_; }
  void SetListed() { listed_ = true; }
  void Add(const std::string& actual, FolderTree::TKind kind);
  // An exact match wins, else the smallest variant of the same length, as
  // the path look-ups choose.
  const FolderName* Find(const std::string& part) const;
  // A name the tree made (or whose kind changed), and one it removed.
  void Noted(const std::string& actual, FolderTree::TKind kind);
  void Forgotten(const std::string& actual);
  // The names of one kind (files unless told) that match a wildcard pattern.
  std::vector<std::string> FilesMatching(std::string_view pattern,
                                         FolderTree::TKind kind = FolderTree::TKind::File) const;

 private:
  std::unordered_multimap<std::string, FolderName> byFolded_;
  bool listed_ = false;
};

// A name part the walk takes: not empty, not "." or ".." (which would stay
// or climb out of the base, resolved by no one but the walk), no NUL.
bool ValidNamePart(std::string_view part);
// The name parts of relative, split at "\" and "/" alike, so that a "/" is
// never left inside a part for the system to follow. False, with
// ERROR_INVALID_NAME, for a part that is not valid.
bool SplitRelativePath(std::string_view relative, std::vector<std::string>& parts);

template <class Folder, class Host>
class FolderWalk {
 public:
  // Folders kept open at once; past that the open ones (but the base) are
  // closed and opened again when needed, far below any handle limit.
  static constexpr size_t kMaxOpenFolders = 128;

  explicit FolderWalk(Host& host) : host_(host) {}
  ~FolderWalk() {
    for (auto& [key, folder] : folders_) {
      if (host_.IsOpen(folder)) host_.Close(folder);
    }
  }
  FolderWalk(const FolderWalk&) = delete;
  FolderWalk& operator=(const FolderWalk&) = delete;

  // The base folder, open; created first when create is set and it is missing.
  Folder* Base(bool create) {
    Folder& base = folders_[std::string()];
    if (host_.IsOpen(base)) return &base;
    return host_.OpenBase(base, create) ? &base : nullptr;
  }

  bool List(Folder& folder) {
    if (folder.Names.Listed()) return true;
    if (!host_.List(folder)) return false;
    folder.Names.SetListed();
    return true;
  }

  const FolderName* Find(Folder& folder, const std::string& part) {
    return List(folder) ? folder.Names.Find(part) : nullptr;
  }

  // The names of the folder at relative matching pattern, of that kind;
  // none when the folder cannot be walked to or listed.
  std::vector<std::string> FilesMatching(std::string_view relative, std::string_view pattern,
                                         FolderTree::TKind kind) {
    std::vector<std::string> parts;
    if (!SplitRelativePath(relative, parts)) return {};
    Folder* folder = Walk(parts, parts.size(), false);
    if (!folder || !List(*folder)) return {};
    return folder->Names.FilesMatching(pattern, kind);
  }

  // The folder of the first count parts, walked from the base; missing
  // levels are made when create is set. Null when a level is missing (and
  // not made), a file or a link.
  Folder* Walk(const std::vector<std::string>& parts, size_t count, bool create) {
    if (open_ >= kMaxOpenFolders) {
      for (auto& [key, folder] : folders_) {
        if (!key.empty() && host_.IsOpen(folder)) host_.Close(folder);
      }
      open_ = 0;
    }
    Folder* current = Base(create);
    if (!current) return nullptr;
    std::string key;
    for (size_t i = 0; i < count; ++i) {
      const std::string& part = parts[i];
      const FolderName* found = Find(*current, part);
      if (!found && !List(*current)) return nullptr;
      std::string actual;
      bool made = false;
      if (found) {
        if (found->Kind != FolderTree::TKind::Folder) {
          SetLastError(found->Kind == FolderTree::TKind::Link ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND);
          return nullptr;
        }
        actual = found->Actual;
      } else {
        if (!create) {
          SetLastError(ERROR_PATH_NOT_FOUND);
          return nullptr;
        }
        if (!host_.MakeChild(*current, part)) return nullptr;
        actual = part;
        made = true;
        current->Names.Noted(actual, FolderTree::TKind::Folder);
      }
      key += '\\';
      key += actual;
      Folder& next = folders_[key];
      if (made) next.Names.SetListed();  // new, so empty
      if (!host_.IsOpen(next)) {
        if (!host_.OpenChild(*current, actual, next)) return nullptr;
        ++open_;
      }
      current = &next;
    }
    return current;
  }

  // The open folder holding relative's last name part, and that part: the
  // folder met last when relative names the same one, as the files of an
  // archive come folder by folder. Null, with GetLastError set, when it
  // cannot be reached.
  Folder* ParentOf(std::string_view relative, std::string& name) {
    while (!relative.empty() && (relative.back() == '\\' || relative.back() == '/')) relative.remove_suffix(1);
    const size_t separator = relative.find_last_of("\\/");
    const bool nested = separator != std::string_view::npos;
    const std::string_view folderText = nested ? relative.substr(0, separator) : std::string_view();
    name.assign(relative.substr(nested ? separator + 1 : 0));
    if (!ValidNamePart(name)) {
      SetLastError(name.empty() ? ERROR_ACCESS_DENIED : ERROR_INVALID_NAME);
      return nullptr;
    }
    if (last_ && host_.IsOpen(*last_) && folderText == lastText_) return last_;
    std::vector<std::string> parts;
    if (!SplitRelativePath(folderText, parts)) return nullptr;
    Folder* folder = Walk(parts, parts.size(), false);
    if (folder) {
      last_ = folder;
      lastText_.assign(folderText);
    }
    return folder;
  }

  // Whether relative names the folder met last (which is open).
  bool IsLast(std::string_view relative) const {
    return last_ && host_.IsOpen(*last_) && relative == lastText_;
  }
  // The text that named the folder met last.
  const std::string& LastText() const { return lastText_; }

  // Closes and forgets the open folders at or below a folder of that name
  // (a temporary name, met once in the tree) that was renamed or removed.
  void ForgetNamed(const std::string& name) {
    const std::string part = "\\" + name;
    for (auto folder = folders_.begin(); folder != folders_.end();) {
      const std::string& key = folder->first;
      const size_t at = key.find(part);
      if (at == std::string::npos || (at + part.size() != key.size() && key[at + part.size()] != '\\')) {
        ++folder;
        continue;
      }
      if (host_.IsOpen(folder->second)) {
        host_.Close(folder->second);
        if (open_ > 0) --open_;
      }
      folder = folders_.erase(folder);
    }
    last_ = nullptr;
    lastText_.clear();
  }

 private:
  Host& host_;
  // By the relative path of actual names ("" is the base).
  std::unordered_map<std::string, Folder> folders_;
  size_t open_ = 0;
  std::string lastText_;
  Folder* last_ = nullptr;
};

}  // namespace vorn
