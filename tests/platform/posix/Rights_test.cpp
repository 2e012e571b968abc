// Product rights on Debian: modes set whatever the umask, never through a
// link, and what the setup makes through its own writes is not writable by
// others even under umask 000.
#include "platform/Rights.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/FileSystem.h"
#include "platform/WinFile.h"
#include "tests/platform/TempDrive.h"

namespace vorn {
namespace {

using test::TempDrive;

class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
  ~ScopedUmask() { umask(old_); }

 private:
  mode_t old_;
};

mode_t ModeOf(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

struct RightsCase {
  const char* Name;
  ProductItem Kind;
  bool Folder;
  mode_t Mode;
};

class RightsTest : public TempDrive, public ::testing::WithParamInterface<RightsCase> {};

TEST_P(RightsTest, TheModeIsSetWhateverTheUmask) {
  const ScopedUmask open(0);
  const RightsCase& c = GetParam();
  const std::string win = "C:\\item";
  if (c.Folder) {
    ASSERT_TRUE(CreateDir(win));
  } else {
    ReplaceFileContent(win, "x");
  }
  ASSERT_TRUE(SetProductRights(win, c.Kind));
  EXPECT_EQ(ModeOf(Host("item")), c.Mode);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RightsTest,
    ::testing::Values(RightsCase{"Folder", ProductItem::Folder, true, 0755},
                      RightsCase{"Program", ProductItem::Program, false, 0755},
                      RightsCase{"Setting", ProductItem::Setting, false, 0644},
                      RightsCase{"SecretFolder", ProductItem::SecretFolder, true, 0700},
                      RightsCase{"Secret", ProductItem::Secret, false, 0600},
                      RightsCase{"ArchiveFolder", ProductItem::ArchiveFolder, true, 0755},
                      RightsCase{"ArchiveTable", ProductItem::ArchiveTable, false, 0644}),
    [](const auto& info) { return std::string(info.param.Name); });

class RightsLinkTest : public TempDrive {};

// A link at the name is refused: the file it leads to keeps its mode; a
// folder's files get theirs, links among them left alone.
TEST_F(RightsLinkTest, ALinkIsNeverFollowed) {
  const ScopedUmask open(0);
  Write(Host("target"), "t");
  std::filesystem::permissions(Host("target"), std::filesystem::perms::all);
  std::filesystem::create_symlink(Host("target"), Host("link"));
  EXPECT_FALSE(SetProductRights("C:\\link", ProductItem::Secret));
  EXPECT_EQ(ModeOf(Host("target")), 0777u);

  std::filesystem::create_directory(Host("CriptaCF"));
  Write(Host("CriptaCF/Chiave.bin"), "k");
  std::filesystem::create_symlink(Host("target"), Host("CriptaCF/out"));
  SetProductRightsOfFolder("C:\\CriptaCF", ProductItem::SecretFolder, ProductItem::Secret);
  EXPECT_EQ(ModeOf(Host("CriptaCF")), 0700u);
  EXPECT_EQ(ModeOf(Host("CriptaCF/Chiave.bin")), 0600u);
  EXPECT_EQ(ModeOf(Host("target")), 0777u);
}

// A whole file replaced is a setting: readable by all, written by its owner.
TEST_F(RightsLinkTest, AReplacedFileIsASettingUnderAnyUmask) {
  const ScopedUmask open(0);
  ReplaceFileContent("C:\\DBE.CFG", "old");
  ReplaceFileContent("C:\\DBE.CFG", "new");
  EXPECT_EQ(ModeOf(Host("DBE.CFG")), 0644u);
}

}  // namespace
}  // namespace vorn
