// Private folders on every host: what is made, what is refused, and the
// emptying that leaves only what a package brings.
#include "platform/PrivateFolder.h"

#include <gtest/gtest.h>

#include "TempDrive.h"
#include "platform/FileSystem.h"
#include "platform/WinFile.h"

namespace vorn {
namespace {

using test::TempDrive;

class PrivateFolderTest : public TempDrive {};

TEST_F(PrivateFolderTest, MadeOrKeptOnlyWhenItCanBeTheUsersAlone) {
  ASSERT_TRUE(CreateDir("C:\\Temp"));
  ASSERT_TRUE(CreateDir("C:\\Temp\\Ours"));
  WinFile("C:\\Temp\\afile", FileOpen::CreateAlways).Write("x", 1);
  struct Case {
    const char* Path;
    PrivateFolderState State;
    bool FolderAfter;
  };
  const Case cases[] = {
      {"C:\\Temp\\Inst_Temp", PrivateFolderState::Private, true},    // missing: made
      {"C:\\Temp\\Inst_Temp\\", PrivateFolderState::Private, true},  // again, as it is now
      {"C:\\Temp\\Ours", PrivateFolderState::Private, true},         // the user's own
      {"C:\\Temp\\afile", PrivateFolderState::NotAFolder, false},    // a file stays a file
      {"C:\\Missing\\Inst_Temp", PrivateFolderState::NotCreated, false},
      {"", PrivateFolderState::NotCreated, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MakePrivateFolder(c.Path), c.State) << c.Path;
    EXPECT_EQ(DirectoryExists(c.Path), c.FolderAfter) << c.Path;
  }
  EXPECT_TRUE(FileExists("C:\\Temp\\afile"));
}

TEST_F(PrivateFolderTest, EmptyingRemovesEverythingInsideReadOnlyIncluded) {
  ASSERT_EQ(MakePrivateFolder("C:\\Inst_Temp"), PrivateFolderState::Private);
  ASSERT_TRUE(ForceDirectories("C:\\Inst_Temp\\Dbe_2018\\Sub"));
  for (const char* file : {"C:\\Inst_Temp\\ZAV.ZIP", "C:\\Inst_Temp\\Dbe_2018\\Setup.exe",
                           "C:\\Inst_Temp\\Dbe_2018\\Sub\\ro.txt"}) {
    WinFile(file, FileOpen::CreateAlways).Write("x", 1);
  }
  ASSERT_TRUE(SetFileAttributes("C:\\Inst_Temp\\Dbe_2018\\Sub\\ro.txt", FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(SetFileAttributes("C:\\Inst_Temp\\ZAV.ZIP", FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(EmptyFolder("C:\\Inst_Temp"));
  EXPECT_TRUE(DirectoryExists("C:\\Inst_Temp"));
  EXPECT_TRUE(ListDirectory("C:\\Inst_Temp").empty());
  EXPECT_FALSE(EmptyFolder("C:\\Missing"));
}

}  // namespace
}  // namespace vorn
