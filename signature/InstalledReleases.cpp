/*
 * Keeps the highest release recorded for each package name, mirrored in a text file of "NAME
 * RELEASE" lines. Load fills the map, skipping '#' lines, rejecting duplicates and text after the
 * end line, and refusing a file without that end line. Record only raises a release and Lower only
 * reduces one; both go through Change, which rewrites the whole file and restores the old value in
 * memory if saving throws. A release of 0 means absent.
 */
#include "signature/InstalledReleases.h"

#include <algorithm>
#include <string_view>

#include "platform/FileSystem.h"
#include "signature/PackageSignature.h"

namespace vorn {

namespace {

// Only an object built with this heading accepts a file in the earlier form, which has no end
// line.
constexpr const char* ReleasesHeading = "The highest release of each package installed here (NAME RELEASE)";
constexpr std::string_view EarlierFirstLine =
    "# The highest release of each package installed here (NAME RELEASE); written by SetupZAV.\n";

}  // namespace

InstalledReleases::InstalledReleases(std::string path, std::string heading)
    : path_(std::move(path)), heading_(std::move(heading)) {}

void InstalledReleases::Load() {
  highest_.clear();
  // A missing file leaves the map empty, so every name reads as release 0.
  if (GetFileAttributes(path_) == INVALID_FILE_ATTRIBUTES) return;
  const std::string text = ReadWholeFile(path_, 1 << 20);
  std::string_view rest(text);
  int number = 0;
  bool ended = false;
  while (!rest.empty()) {
    ++number;
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    // A CRLF line ending reads the same as LF.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto bad = [&](const std::string& what) {
      return ESignatureError(path_ + ", line " + std::to_string(number) + ": " + what);
    };
    if (ended) throw bad("text after the end line");
    if (line == EndLine) {
      ended = true;
      continue;
    }
    if (!line.empty() && line.front() == '#') continue;
    // The last space splits name from release, so a name may hold spaces: "MY PKG 7" gives "MY
    // PKG" and 7.
    const size_t blank = line.rfind(' ');
    if (blank == std::string_view::npos || blank == 0) throw bad("\"NAME RELEASE\" expected");
    const std::string name(line.substr(0, blank));
    int64_t release = 0;
    try {
      release = ParseRelease(std::string(line.substr(blank + 1)));
    } catch (const ESignatureError& error) {
      throw bad(error.what());
    }
    if (!highest_.emplace(name, release).second) throw bad(name + " is listed twice");
  }
  // A file cut short could read as a lower release ("ZAV.ZIP 12" as
  // "ZAV.ZIP 1", or the line gone): only a file that ends as written counts.
  // The setup's earlier release wrote the same lines, whole and renamed
  // into place, under the releases' heading and without the end line: that
  // file is read as it stands, and the next record rewrites it with one.
  const bool earlierForm = heading_ == ReleasesHeading && text.starts_with(EarlierFirstLine) && text.ends_with('\n');
  if (!ended && !earlierForm) {
    // The map is emptied before throwing, so a cut-short file leaves no partial entries behind.
    highest_.clear();
    throw ESignatureError(path_ + ": cut short, the line \"" + std::string(EndLine) + "\" is missing");
  }
}

int64_t InstalledReleases::Highest(const std::string& name) const {
  const auto found = highest_.find(name);
  return found == highest_.end() ? 0 : found->second;
}

int64_t InstalledReleases::HighestOfAll() const {
  int64_t highest = 0;
  for (const auto& [name, release] : highest_) highest = std::max(highest, release);
  return highest;
}

void InstalledReleases::Record(const std::string& name, int64_t release) {
  // A line break would split the saved line, and a leading '#' would read back as a comment.
  if (name.empty() || name.find_first_of("\r\n") != std::string::npos || name.front() == '#' ||
      name.front() == ' ' || name.back() == ' ') {
    throw ESignatureError("\"" + name + "\" cannot be recorded in " + path_);
  }
  // An equal or lower release leaves the map and the file untouched.
  if (release <= Highest(name)) return;
  Change(name, release);
}

void InstalledReleases::Lower(const std::string& name, int64_t release) {
  if (release >= Highest(name)) return;
  Change(name, release);
}

void InstalledReleases::Change(const std::string& name, int64_t release) {
  const int64_t before = Highest(name);
  if (release == 0) highest_.erase(name); else highest_[name] = release;
  try {
    Save();
  } catch (...) {
    if (before == 0) highest_.erase(name); else highest_[name] = before;
    throw;
  }
}

void InstalledReleases::Save() const {
  // The heading starts with '#', so Load skips it; the end line goes last, so a truncated write
  // fails to load.
  std::string text = "# " + heading_ + "; written by SetupZAV.\n";
  for (const auto& [name, release] : highest_) text += name + " " + std::to_string(release) + "\n";
  text += std::string(EndLine) + "\n";
  ReplaceWholeFile(path_, text);
}

}  // namespace vorn
