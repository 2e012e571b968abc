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
#include <vector>

#include "platform/FileSystem.h"
#include "platform/WinFile.h"
#include "tests/support/ScratchFolder.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

class PackageFolderTest : public ::testing::Test {
 protected:
  PackageFolderTest() {
    scratch_.emplace("vorn-pacchetti");
    drive_ = scratch_->Point("VORN_DRIVE_C", "drive_c");
    fs::create_directories(drive_ / "VornZAV" / "Pacchetti");
    fs::create_directories(drive_ / "Inst_Temp");
  }

  fs::path Folder() const { return drive_ / "VornZAV" / "Pacchetti"; }

  std::optional<test::ScratchFolder> scratch_;
  fs::path drive_;
  PackageFolder folder_{"C:\\VornZAV\\"};
  std::vector<int64_t> begun_, worked_;
  PackageFolder::Events Recording(int stopAfter = -1) {
    return {[this](int64_t size) { begun_.push_back(size); }, [this](int64_t count) { worked_.push_back(count); },
            [this, stopAfter] { return stopAfter >= 0 && static_cast<int>(worked_.size()) >= stopAfter; }};
  }
};

TEST_F(PackageFolderTest, CopiesBlockByBlockWithinItsBoundAndStopsWhenAsked) {
  const std::string content(2 * PackageFolder::BlockSize + 100, 'x');
  test::ScratchFolder::Write(Folder() / "zav.zip", content);
  EXPECT_EQ(folder_.Path(), "C:\\VornZAV\\Pacchetti");
  EXPECT_TRUE(folder_.Present());
  EXPECT_FALSE(folder_.IsLink());
  ASSERT_TRUE(folder_.Open());
  EXPECT_TRUE(folder_.Holds("ZAV.ZIP")) << "letter case aside";
  EXPECT_FALSE(folder_.Holds("dbe_2018.zip"));

  folder_.Copy("ZAV.ZIP", "C:\\Inst_Temp\\ZAV.ZIP", static_cast<int64_t>(content.size()), Recording());
  EXPECT_EQ(test::ScratchFolder::Read(drive_ / "Inst_Temp" / "ZAV.ZIP"), content);
  EXPECT_EQ(begun_, std::vector<int64_t>{static_cast<int64_t>(content.size())});
  EXPECT_EQ(worked_, (std::vector<int64_t>{32768, 65536, static_cast<int64_t>(content.size())}));

  // One byte over the bound: not copied at all.
  begun_.clear();
  EXPECT_THROW(folder_.Copy("ZAV.ZIP", "C:\\Inst_Temp\\long.zip", static_cast<int64_t>(content.size()) - 1,
                            Recording()),
               EPackageCopy);
  EXPECT_TRUE(begun_.empty());
  // Stopped after the first block ("Uscita").
  worked_.clear();
  EXPECT_THROW(folder_.Copy("ZAV.ZIP", "C:\\Inst_Temp\\stopped.zip", INT64_MAX, Recording(1)), EPackageCopy);
  EXPECT_EQ(worked_.size(), 1u);
  // A name the folder lacks.
  try {
    folder_.Copy("keys.sig", "C:\\Inst_Temp\\keys.sig", 100, Recording());
    ADD_FAILURE() << "copied a missing file";
  } catch (const FileError& error) {
    EXPECT_EQ(error.Code(), ERROR_FILE_NOT_FOUND);
  }

  // Closed: nothing is read from it.
  folder_.Close();
  EXPECT_FALSE(folder_.Holds("ZAV.ZIP"));
  fs::remove_all(Folder());
  EXPECT_FALSE(folder_.Present());
  EXPECT_FALSE(folder_.Open());
}

#ifndef _WIN32
// A link at the folder or at a file, and a pipe that would block a reader.
TEST_F(PackageFolderTest, NeitherTheFolderNorAFileIsReachedThroughALink) {
  const fs::path elsewhere = drive_ / "elsewhere";
  test::ScratchFolder::Write(elsewhere / "ZAV.ZIP", "theirs");
  fs::create_symlink(elsewhere / "ZAV.ZIP", Folder() / "ZAV.ZIP");
  ASSERT_EQ(mkfifo((Folder() / "keys.sig").c_str(), 0600), 0);
  ASSERT_TRUE(folder_.Open());
  EXPECT_TRUE(folder_.Holds("ZAV.ZIP"));
  for (const auto& [name, code] : {std::pair{"ZAV.ZIP", ERROR_CANT_ACCESS_FILE}, std::pair{"keys.sig", ERROR_ACCESS_DENIED}}) {
    try {
      folder_.Copy(name, std::string("C:\\Inst_Temp\\") + name, 100, Recording());
      ADD_FAILURE() << name << " copied";
    } catch (const FileError& error) {
      EXPECT_EQ(error.Code(), code) << name;
    }
  }
  EXPECT_TRUE(begun_.empty());

  folder_.Close();
  fs::remove_all(Folder());
  fs::create_directory_symlink(elsewhere, Folder());
  EXPECT_TRUE(folder_.Present());
  EXPECT_TRUE(folder_.IsLink());
  EXPECT_FALSE(folder_.Open());
}
#endif

}  // namespace
}  // namespace vorn
