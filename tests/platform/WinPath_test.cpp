// The Windows path rules, the same on every host.
#include "platform/WinPath.h"

#include <gtest/gtest.h>

#include "TempDrive.h"

namespace vorn {
namespace {

using test::TempDrive;
namespace fs = std::filesystem;

// The fixture's temporary drive holds real folders as C:, so the tests below can make a current
// folder with Host and then name it through C:.
class WinPathTest : public TempDrive {};

TEST_F(WinPathTest, FullPathNormalisesSeparatorsAndDots) {
  // Traced: the drive letter is upper-cased, the doubled backslash collapses to one, "." is
  // dropped and "x\.." cancels, leaving C:\VornZAV\Archivi\y.
  EXPECT_EQ(FullWinPath("c:\\VornZAV\\\\Archivi\\.\\x\\..\\y"), "C:\\VornZAV\\Archivi\\y");
  EXPECT_EQ(FullWinPath("C:/VornZAV/Archivi/"), "C:\\VornZAV\\Archivi\\");
  // A ".." at the drive root stays at the root instead of failing.
  EXPECT_EQ(FullWinPath("C:\\..\\..\\a"), "C:\\a");
  EXPECT_EQ(FullWinPath("C:\\"), "C:\\");
  EXPECT_EQ(FullWinPath("C:\\Temp\\Inst_Temp\\\\Dbe_2018"), "C:\\Temp\\Inst_Temp\\Dbe_2018");
  // The server and share names act as the root of a UNC path, so only the names after them are
  // normalised.
  EXPECT_EQ(FullWinPath("\\\\server\\share\\a\\..\\b"), "\\\\server\\share\\b");
  EXPECT_EQ(FullWinPath("D:\\x"), "D:\\x");
  EXPECT_EQ(FullWinPath(""), "");
}

TEST_F(WinPathTest, FullPathDropsTrailingBlanksAndDotsOfTheLastName) {
  // Only trailing blanks and dots go: in "*.* " the blank is dropped and the final "*" stops the
  // trimming.
  EXPECT_EQ(FullWinPath("C:\\a\\b. "), "C:\\a\\b");
  EXPECT_EQ(FullWinPath("C:\\a\\*.* "), "C:\\a\\*.*");
}

TEST_F(WinPathTest, RelativePathsUseTheCurrentFolder) {
  fs::create_directories(Host("VornZAV/Archivi"));
  ASSERT_TRUE(SetCurrentDir("C:\\VornZAV"));
  EXPECT_EQ(GetCurrentDir(), "C:\\VornZAV");
  EXPECT_EQ(FullWinPath("Archivi\\t.db"), "C:\\VornZAV\\Archivi\\t.db");
  EXPECT_EQ(FullWinPath(".\\x"), "C:\\VornZAV\\x");
  EXPECT_EQ(FullWinPath("..\\x"), "C:\\x");
  EXPECT_EQ(FullWinPath("\\x"), "C:\\x");
  // "C:x" takes C:'s current folder, while "Z:x" has none set and so resolves from Z:'s root.
  EXPECT_EQ(FullWinPath("C:x"), "C:\\VornZAV\\x");
  EXPECT_EQ(FullWinPath("Z:x"), "Z:\\x");
  ASSERT_TRUE(SetCurrentDir("C:\\"));
  EXPECT_EQ(GetCurrentDir(), "C:\\");
  // Both a missing folder and an unmapped drive make SetCurrentDir fail.
  EXPECT_FALSE(SetCurrentDir("C:\\missing"));
  EXPECT_FALSE(SetCurrentDir("Q:\\"));
}

TEST(WinPathSplit, FileNameAndFolder) {
  EXPECT_EQ(ExtractFilePath("C:\\VornZAV\\Setup.exe"), "C:\\VornZAV\\");
  EXPECT_EQ(ExtractFileName("C:\\VornZAV\\Setup.exe"), "Setup.exe");
  // A drive-relative name with no backslash keeps just the drive as its folder part.
  EXPECT_EQ(ExtractFilePath("C:Setup.exe"), "C:");
  EXPECT_EQ(ExtractFileName("Setup.exe"), "Setup.exe");
  EXPECT_EQ(ExtractFilePath("Setup.exe"), "");
  EXPECT_EQ(ExtractFileName("C:\\VornZAV\\"), "");
  EXPECT_EQ(IncludeTrailingBackslash("C:\\VornZAV"), "C:\\VornZAV\\");
  EXPECT_EQ(IncludeTrailingBackslash("C:\\VornZAV\\"), "C:\\VornZAV\\");
  EXPECT_EQ(ExcludeTrailingBackslash("C:\\VornZAV\\"), "C:\\VornZAV");
  EXPECT_EQ(ExcludeTrailingBackslash("C:\\VornZAV"), "C:\\VornZAV");
}

TEST(WinPathSplit, AbsolutePaths) {
  EXPECT_TRUE(IsAbsoluteWinPath("C:\\x"));
  // Drive-relative and rooted forms count as absolute here, though FullWinPath still resolves them
  // against a current folder.
  EXPECT_TRUE(IsAbsoluteWinPath("c:x"));
  EXPECT_TRUE(IsAbsoluteWinPath("\\x"));
  EXPECT_TRUE(IsAbsoluteWinPath("\\\\server\\share"));
  EXPECT_FALSE(IsAbsoluteWinPath("x\\y"));
  EXPECT_FALSE(IsAbsoluteWinPath(""));
}

}  // namespace
}  // namespace vorn
