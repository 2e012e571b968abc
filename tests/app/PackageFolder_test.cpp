// The package folder's copy: the events a download gives, its bound, its
// stop, and nothing reached through a link or waited on for ever.
#include "app/PackageFolder.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/WinFile.h"
#include "tests/support/RealWindows.h"
#include "tests/support/ScratchFolder.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vorn {
namespace {

namespace fs = std::filesystem;

class PackageFolderTest : public ::testing::Test {
 protected:
  // folder_ is a member, so it is constructed before this body runs, ahead of the mapping and the
  // folders.
  PackageFolderTest() {
    scratch_.emplace("vorn-pacchetti");
    drive_ = scratch_->Point("VORN_DRIVE_C", "drive_c");
    fs::create_directories(drive_ / "VornZAV" / "Pacchetti");
    fs::create_directories(drive_ / "Inst_Temp");
  }

  // Host path of the folder that folder_.Path() names; tests plant files here.
  fs::path Folder() const { return drive_ / "VornZAV" / "Pacchetti"; }

  std::optional<test::ScratchFolder> scratch_;
  fs::path drive_;
  PackageFolder folder_{"C:\\VornZAV\\"};
  // begun_ collects each size passed to the begin event, and worked_ each running count passed to
  // the work event.
  std::vector<int64_t> begun_, worked_;
  // The three callbacks are begin, work and the stop query, in that order. The query turns true
  // once worked_ holds stopAfter entries, so the default -1 never stops and 1 stops after the
  // first block is reported.
  PackageFolder::Events Recording(int stopAfter = -1) {
    return {[this](int64_t size) { begun_.push_back(size); }, [this](int64_t count) { worked_.push_back(count); },
            [this, stopAfter] { return stopAfter >= 0 && static_cast<int>(worked_.size()) >= stopAfter; }};
  }
};

TEST_F(PackageFolderTest, CopiesBlockByBlockWithinItsBoundAndStopsWhenAsked) {
  // Two full blocks plus 100 bytes give three work events, whose counts are running totals. The
  // literal 32768 and 65536 below hold when BlockSize is 32768.
  const std::string content(2 * PackageFolder::BlockSize + 100, 'x');
  test::ScratchFolder::Write(Folder() / "zav.zip", content);
  EXPECT_EQ(folder_.Path(), "C:\\VornZAV\\Pacchetti");
  EXPECT_TRUE(folder_.Present());
  EXPECT_FALSE(folder_.IsLink());
  ASSERT_TRUE(folder_.Open());
  // The file was written as zav.zip and is found as ZAV.ZIP.
  EXPECT_TRUE(folder_.Holds("ZAV.ZIP")) << "letter case aside";
  EXPECT_FALSE(folder_.Holds("dbe_2018.zip"));

  // A bound equal to the size is allowed.
  folder_.Copy("ZAV.ZIP", "C:\\Inst_Temp\\ZAV.ZIP", static_cast<int64_t>(content.size()), Recording());
  EXPECT_EQ(test::ScratchFolder::Read(drive_ / "Inst_Temp" / "ZAV.ZIP"), content);
  EXPECT_EQ(begun_, std::vector<int64_t>{static_cast<int64_t>(content.size())});
  EXPECT_EQ(worked_, (std::vector<int64_t>{32768, 65536, static_cast<int64_t>(content.size())}));

  // One byte over the bound: not copied at all.
  begun_.clear();
  // The bound is checked before the begin event fires, so begun_ stays empty.
  EXPECT_THROW(folder_.Copy("ZAV.ZIP", "C:\\Inst_Temp\\long.zip", static_cast<int64_t>(content.size()) - 1,
                            Recording()),
               EPackageCopy);
  EXPECT_TRUE(begun_.empty());
  // Stopped after the first block ("Uscita").
  worked_.clear();
  // With no real size bound, only the stop query can end this copy.
  EXPECT_THROW(folder_.Copy("ZAV.ZIP", "C:\\Inst_Temp\\stopped.zip", INT64_MAX, Recording(1)), EPackageCopy);
  EXPECT_EQ(worked_.size(), 1u);
  // A name the folder lacks.
  try {
    // A missing source raises FileError carrying the system code, not EPackageCopy.
    folder_.Copy("keys.sig", "C:\\Inst_Temp\\keys.sig", 100, Recording());
    ADD_FAILURE() << "copied a missing file";
  } catch (const FileError& error) {
    EXPECT_EQ(error.Code(), ERROR_FILE_NOT_FOUND);
  }

  // Closed: nothing is read from it.
  folder_.Close();
  EXPECT_FALSE(folder_.Holds("ZAV.ZIP"));
  // With the folder gone, Present is false and Open fails.
  fs::remove_all(Folder());
  EXPECT_FALSE(folder_.Present());
  EXPECT_FALSE(folder_.Open());
}

// A link of the host's own making; false when this user may not make one.
bool MakeLink(const fs::path& target, const fs::path& link, bool folder) {
#ifdef _WIN32
  // The unprivileged flag lets a user without elevation make links where the system allows it;
  // otherwise creation fails and the caller skips.
  const DWORD flags = (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  // Unlike std::filesystem, this call takes the link first and the target second, and it returns
  // nonzero on success.
  return CreateSymbolicLinkW(link.wstring().c_str(), target.wstring().c_str(), flags) != 0;
#else
  // The error_code overloads report failure through the return value instead of throwing.
  std::error_code error;
  if (folder) {
    fs::create_directory_symlink(target, link, error);
  } else {
    fs::create_symlink(target, link, error);
  }
  return !error;
#endif
}

// A link at the folder or at a file, and on POSIX a pipe that would block
// a reader.
TEST_F(PackageFolderTest, VORN_ON_REAL_WINDOWS(NeitherTheFolderNorAFileIsReachedThroughALink)) {
  VORN_SKIP_UNDER_WINE("wine shows no reparse points");
  const fs::path elsewhere = drive_ / "elsewhere";
  test::ScratchFolder::Write(elsewhere / "ZAV.ZIP", "theirs");
  // The link sits inside the real folder and points at a file outside it.
  if (!MakeLink(elsewhere / "ZAV.ZIP", Folder() / "ZAV.ZIP", false)) GTEST_SKIP() << "no right to make links";
  std::vector<std::pair<const char*, int>> refused = {{"ZAV.ZIP", ERROR_CANT_ACCESS_FILE}};
#ifndef _WIN32
  // A FIFO with no writer would block an open for reading, so the copy is expected to refuse it
  // with ERROR_ACCESS_DENIED instead of waiting.
  ASSERT_EQ(mkfifo((Folder() / "keys.sig").c_str(), 0600), 0);
  refused.emplace_back("keys.sig", ERROR_ACCESS_DENIED);
#endif
  ASSERT_TRUE(folder_.Open());
  // The listing still holds the link's name; only the copy refuses it.
  EXPECT_TRUE(folder_.Holds("ZAV.ZIP"));
  for (const auto& [name, code] : refused) {
    try {
      folder_.Copy(name, std::string("C:\\Inst_Temp\\") + name, 100, Recording());
      ADD_FAILURE() << name << " copied";
    } catch (const FileError& error) {
      EXPECT_EQ(error.Code(), code) << name;
    }
  }
  // Both refusals come before any begin event.
  EXPECT_TRUE(begun_.empty());

  folder_.Close();
  fs::remove_all(Folder());
  // Now the folder itself is a link: it counts as present and as a link, yet Open refuses it.
  ASSERT_TRUE(MakeLink(elsewhere, Folder(), true));
  EXPECT_TRUE(folder_.Present());
  EXPECT_TRUE(folder_.IsLink());
  EXPECT_FALSE(folder_.Open());
}

}  // namespace
}  // namespace vorn
