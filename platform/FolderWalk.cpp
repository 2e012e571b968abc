// The names and name parts of a folder tree's walk, the same on every host.
#include "platform/FolderWalk.h"

#include "platform/Wildcard.h"

namespace vorn {

void FolderNameIndex::Add(const std::string& actual, FolderTree::TKind kind) {
  // Every case variant shares one folded key; Find picks among them.
  byFolded_.emplace(FoldCase(actual), FolderName{actual, kind});
}

const FolderName* FolderNameIndex::Find(const std::string& part) const {
  const auto [first, last] = byFolded_.equal_range(FoldCase(part));
  const FolderName* best = nullptr;
  for (auto variant = first; variant != last; ++variant) {
    const FolderName& name = variant->second;
    if (name.Actual == part) return &name;
    // Without an exact match, only variants as long as part are candidates, and the byte-wise
    // smallest wins: of "Data" and "DATA" under the key of "data", "DATA" is chosen, as 'A' sorts
    // before 'a'.
    if (name.Actual.size() == part.size() && (!best || name.Actual < best->Actual)) best = &name;
  }
  return best;
}

void FolderNameIndex::Noted(const std::string& actual, FolderTree::TKind kind) {
  // An unlisted folder is left alone: its first List adds every entry from the host, and a name
  // noted now would then appear twice.
  if (!listed_) return;
  std::string folded = FoldCase(actual);
  const auto [first, last] = byFolded_.equal_range(folded);
  for (auto variant = first; variant != last; ++variant) {
    if (variant->second.Actual == actual) {
      variant->second.Kind = kind;
      return;
    }
  }
  byFolded_.emplace(std::move(folded), FolderName{actual, kind});
}

void FolderNameIndex::Forgotten(const std::string& actual) {
  const auto [first, last] = byFolded_.equal_range(FoldCase(actual));
  for (auto variant = first; variant != last; ++variant) {
    if (variant->second.Actual == actual) {
      byFolded_.erase(variant);
      return;
    }
  }
}

std::vector<std::string> FolderNameIndex::FilesMatching(std::string_view pattern, FolderTree::TKind kind) const {
  std::vector<std::string> names;
  // The order follows the hash map, not the folder or the names.
  for (const auto& [folded, name] : byFolded_) {
    if (name.Kind == kind && WildcardMatch(pattern, name.Actual)) names.push_back(name.Actual);
  }
  return names;
}

bool ValidNamePart(std::string_view part) {
  return !part.empty() && part != "." && part != ".." && part.find('\0') == std::string_view::npos;
}

bool SplitRelativePath(std::string_view relative, std::vector<std::string>& parts) {
  parts.clear();
  size_t start = 0;
  while (start <= relative.size()) {
    size_t end = relative.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = relative.size();
    // Empty parts from doubled, leading or trailing separators are skipped, so "" gives no parts
    // (the base) and "a\b/" gives "a" and "b".
    if (end > start) {
      const std::string_view part = relative.substr(start, end - start);
      // A path such as "a/../b" fails here, so no path climbs out of the base.
      if (!ValidNamePart(part)) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
      }
      parts.emplace_back(part);
    }
    start = end + 1;
  }
  return true;
}

}  // namespace vorn
