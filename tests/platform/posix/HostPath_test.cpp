// Windows paths on the POSIX host: C: as the folder VORN_DRIVE_C names, Z:
// as the root, names found in any letter case, the look-up cache.
#include "platform/WinPath.h"

#include <gtest/gtest.h>

#include "platform/FileSystem.h"
#include "platform/HostPath.h"
#include "platform/WinFile.h"
#include "tests/platform/TempDrive.h"

namespace vorn {
namespace {

using test::TempDrive;
namespace fs = std::filesystem;

class HostPathTest : public TempDrive {};

TEST_F(HostPathTest, DrivesMapToTheirHostFolders) {
  EXPECT_EQ(ToHostPath("C:\\"), drive_);
  EXPECT_EQ(ToHostPath("C:\\New\\File.TXT"), drive_ / "New" / "File.TXT");
  EXPECT_EQ(ToHostPath("Z:\\"), fs::path("/"));
  EXPECT_EQ(ToHostPath("z:\\usr\\.\\bin"), fs::path("/usr/bin"));
  EXPECT_FALSE(ToHostPath("D:\\x").has_value());
  EXPECT_FALSE(ToHostPath("\\\\server\\share\\x").has_value());
  EXPECT_FALSE(ToHostPath("").has_value());
}

TEST_F(HostPathTest, DriveCIsCreatedWhenMissing) {
  const fs::path fresh = base_ / "other" / "drive";
  test::SetVariable("VORN_DRIVE_C", test::PathText(fresh));
  EXPECT_EQ(DriveCRoot(), fresh);
  EXPECT_TRUE(fs::is_directory(fresh));
}

TEST_F(HostPathTest, RelativeDriveSettingStaysPut) {
  fs::create_directories(base_ / "rel" / "drive" / "sub");
  fs::current_path(base_ / "rel");
  test::SetVariable("VORN_DRIVE_C", "drive");
  EXPECT_EQ(DriveCRoot(), base_ / "rel" / "drive");
  ASSERT_TRUE(SetCurrentDir("C:\\sub"));
  EXPECT_EQ(DriveCRoot(), base_ / "rel" / "drive");
  EXPECT_EQ(GetCurrentDir(), "C:\\sub");
}

TEST_F(HostPathTest, ExistingNamesAreFoundInAnyLetterCase) {
  Write(Host("VornZAV/Archivi/zav.zip"), "z");
  EXPECT_EQ(ToHostPath("C:\\VORNZAV\\ARCHIVI\\ZAV.ZIP"), Host("VornZAV/Archivi/zav.zip"));
  // A missing last name keeps the case it is given, below the existing folders.
  EXPECT_EQ(ToHostPath("C:\\vornzav\\NUOVO\\Nome.Txt"), Host("VornZAV/NUOVO/Nome.Txt"));
  Write(Host("Città/Perché.txt"), "p");
  EXPECT_EQ(ToHostPath("C:\\CITTÀ\\PERCHÉ.TXT"), Host("Città/Perché.txt"));
}

TEST_F(HostPathTest, AnExactMatchWinsOverOtherCaseVariants) {
  Write(Host("Dup/README"), "1");
  Write(Host("Dup/readme"), "2");
  EXPECT_EQ(ToHostPath("C:\\Dup\\readme"), Host("Dup/readme"));
  EXPECT_EQ(ToHostPath("C:\\Dup\\README"), Host("Dup/README"));
  // Neither exact: the smaller name, whatever the folder's order.
  EXPECT_EQ(ToHostPath("C:\\Dup\\ReadMe"), Host("Dup/README"));
}

TEST_F(HostPathTest, EachLevelMayDifferInCaseFromTheGivenName) {
  Write(Host("Alto/Medio/Basso/file.TXT"), "x");
  // Only the last name in another case, below folders given exactly.
  EXPECT_EQ(ToHostPath("C:\\Alto\\Medio\\Basso\\FILE.txt"), Host("Alto/Medio/Basso/file.TXT"));
  // A folder in another case, the rest exact.
  EXPECT_EQ(ToHostPath("C:\\alto\\Medio\\Basso\\file.TXT"), Host("Alto/Medio/Basso/file.TXT"));
  // A single level below the drive.
  Write(Host("Radice.Ini"), "r");
  EXPECT_EQ(ToHostPath("C:\\RADICE.INI"), Host("Radice.Ini"));
  // Below a file nothing is looked up.
  EXPECT_EQ(ToHostPath("C:\\RADICE.INI\\Sotto"), Host("Radice.Ini/Sotto"));
  // Missing levels keep their case from the first missing one on.
  EXPECT_EQ(ToHostPath("C:\\ALTO\\Nuovo\\MEDIO"), Host("Alto/Nuovo/MEDIO"));
}

TEST_F(HostPathTest, NamesCreatedMeanwhileByAnotherProgramAreSeen) {
  fs::create_directories(Host("Cartella"));
  EXPECT_EQ(ToHostPath("C:\\Cartella\\NUOVO.TXT"), Host("Cartella/NUOVO.TXT"));
  Write(Host("Cartella/nuovo.txt"), "n");
  EXPECT_EQ(ToHostPath("C:\\Cartella\\NUOVO.TXT"), Host("Cartella/nuovo.txt"));
  Write(Host("Cartella/NUOVO.TXT"), "e");
  EXPECT_EQ(ToHostPath("C:\\Cartella\\NUOVO.TXT"), Host("Cartella/NUOVO.TXT"));
  fs::remove(Host("Cartella/NUOVO.TXT"));
  EXPECT_EQ(ToHostPath("C:\\cartella\\nuovo.TXT"), Host("Cartella/nuovo.txt"));
}

// A lookup cache must give the same answers as the host, for everything the
// platform layer itself creates, renames and removes while it is active.
class PathLookupCacheTest : public TempDrive {};

TEST_F(PathLookupCacheTest, FollowsFilesCreatedMovedAndDeletedThroughThePlatform) {
  fs::create_directories(Host("Dest"));
  Write(Host("Dest/Presente.txt"), "p");
  const PathLookupCache lookups;
  EXPECT_EQ(ToHostPath("C:\\Dest\\NUOVO.TXT"), Host("Dest/NUOVO.TXT"));  // the folder is listed now
  EXPECT_EQ(ToHostPath("C:\\Dest\\PRESENTE.TXT"), Host("Dest/Presente.txt"));
  {
    WinFile created("C:\\Dest\\nuovo.txt", FileOpen::CreateNew);
  }
  EXPECT_EQ(ToHostPath("C:\\Dest\\NUOVO.TXT"), Host("Dest/nuovo.txt"));
  WinFile again;
  EXPECT_FALSE(again.TryOpen("C:\\Dest\\NUOVO.TXT", FileOpen::CreateNew));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);

  ASSERT_TRUE(MoveFile("C:\\Dest\\NUOVO.TXT", "C:\\Dest\\Spostato.txt", false));
  EXPECT_EQ(ToHostPath("C:\\DEST\\SPOSTATO.TXT"), Host("Dest/Spostato.txt"));
  EXPECT_EQ(ToHostPath("C:\\Dest\\NUOVO.TXT"), Host("Dest/NUOVO.TXT"));
  EXPECT_FALSE(FileExists("C:\\Dest\\Nuovo.txt"));

  ASSERT_TRUE(CopyFile("C:\\Dest\\spostato.txt", "C:\\Dest\\Copia.txt", false));
  EXPECT_TRUE(FileExists("C:\\dest\\COPIA.TXT"));

  ASSERT_TRUE(DeleteFile("C:\\Dest\\SPOSTATO.txt"));
  EXPECT_FALSE(FileExists("C:\\Dest\\spostato.TXT"));
  EXPECT_EQ(ToHostPath("C:\\Dest\\Spostato.TXT"), Host("Dest/Spostato.TXT"));
}

TEST_F(PathLookupCacheTest, RemovingOneCaseVariantLeavesTheOther) {
  Write(Host("Dup/README"), "1");
  Write(Host("Dup/readme"), "2");
  const PathLookupCache lookups;
  EXPECT_EQ(ToHostPath("C:\\Dup\\ReadMe"), Host("Dup/README"));
  ASSERT_TRUE(DeleteFile("C:\\Dup\\README"));
  EXPECT_EQ(ToHostPath("C:\\Dup\\ReadMe"), Host("Dup/readme"));
}

TEST_F(PathLookupCacheTest, FollowsFoldersCreatedRenamedAndRemoved) {
  const PathLookupCache lookups;
  ASSERT_TRUE(ForceDirectories("C:\\Uno\\Due"));
  EXPECT_EQ(ToHostPath("C:\\UNO\\DUE\\f.txt"), Host("Uno/Due/f.txt"));
  ASSERT_TRUE(MoveFile("C:\\Uno", "C:\\Altro", false));
  EXPECT_EQ(ToHostPath("C:\\ALTRO\\DUE\\f.txt"), Host("Altro/Due/f.txt"));
  EXPECT_EQ(ToHostPath("C:\\UNO\\DUE"), Host("UNO/DUE"));
  ASSERT_TRUE(RemoveDir("C:\\altro\\due"));
  EXPECT_FALSE(DirectoryExists("C:\\ALTRO\\DUE"));
  ASSERT_TRUE(CreateDir("C:\\ALTRO\\Tre"));
  EXPECT_TRUE(DirectoryExists("C:\\altro\\TRE"));
}

TEST_F(PathLookupCacheTest, ExactNamesAreAlwaysSeenAndScopesEnd) {
  fs::create_directories(Host("Dest"));
  {
    const PathLookupCache outer;
    EXPECT_EQ(ToHostPath("C:\\Dest\\ESTERNO.TXT"), Host("Dest/ESTERNO.TXT"));
    // Another program's file in the exact case given is found at once.
    Write(Host("Dest/ESTERNO.TXT"), "e");
    EXPECT_TRUE(FileExists("C:\\Dest\\ESTERNO.TXT"));
    {
      const PathLookupCache inner;
      EXPECT_EQ(ToHostPath("C:\\Dest\\esterno.txt"), Host("Dest/ESTERNO.TXT"));
      Write(Host("Dest/Interno.txt"), "i");
    }
    // The inner scope's listing went with it; the outer one still follows
    // what the platform creates.
    {
      WinFile created("C:\\Dest\\Mio.txt", FileOpen::CreateNew);
    }
    EXPECT_EQ(ToHostPath("C:\\Dest\\MIO.TXT"), Host("Dest/Mio.txt"));
  }
  // Without a scope every lookup reads the folder: another program's names
  // in any case are seen.
  Write(Host("Dest/dopo.txt"), "d");
  EXPECT_EQ(ToHostPath("C:\\Dest\\DOPO.TXT"), Host("Dest/dopo.txt"));
  EXPECT_EQ(ToHostPath("C:\\Dest\\INTERNO.TXT"), Host("Dest/Interno.txt"));
}

TEST_F(HostPathTest, HostPathsMapBack) {
  EXPECT_EQ(ToWinPath(drive_), "C:\\");
  EXPECT_EQ(ToWinPath(drive_ / "VornZAV" / "x.txt"), "C:\\VornZAV\\x.txt");
  EXPECT_EQ(ToWinPath(drive_.string() + "/VornZAV/"), "C:\\VornZAV\\");
  EXPECT_EQ(ToWinPath("/tmp"), "Z:\\tmp");
  EXPECT_EQ(ToWinPath("/tmp/"), "Z:\\tmp\\");
  EXPECT_EQ(ToWinPath("/"), "Z:\\");
  // A sibling whose name merely starts like the C: folder is not inside it.
  EXPECT_EQ(ToWinPath(base_ / "drive_c2").substr(0, 3), "Z:\\");
}

TEST_F(HostPathTest, HostPathThroughALinkToDriveCMapsToC) {
  const fs::path link = base_ / "link";
  fs::create_directory_symlink(drive_, link);
  test::SetVariable("VORN_DRIVE_C", test::PathText(link));
  Write(drive_ / "VornZAV" / "p.exe", "x");
  EXPECT_EQ(ToWinPath(fs::canonical(drive_ / "VornZAV" / "p.exe")), "C:\\VornZAV\\p.exe");
}

TEST_F(HostPathTest, RoundTripBetweenWindowsAndHost) {
  Write(Host("A/b.txt"), "");
  EXPECT_EQ(ToWinPath(*ToHostPath("c:\\a\\B.TXT")), "C:\\A\\b.txt");
  EXPECT_EQ(*ToHostPath(ToWinPath(Host("A/b.txt"))), Host("A/b.txt"));
}

TEST_F(HostPathTest, UserTextMayBeEitherForm) {
  EXPECT_EQ(WinPathFromUser(drive_.string() + "/x"), "C:\\x");
  EXPECT_EQ(WinPathFromUser("c:/x/"), "C:\\x\\");
}

// The current folder is named as the folder is, whatever case it was given in.
TEST_F(HostPathTest, TheCurrentFolderKeepsTheFoldersOwnCase) {
  fs::create_directories(Host("VornZAV/Archivi"));
  ASSERT_TRUE(SetCurrentDir("C:\\vornzav\\ARCHIVI"));
  EXPECT_EQ(GetCurrentDir(), "C:\\VornZAV\\Archivi");
  EXPECT_EQ(FullWinPath("..\\x"), "C:\\VornZAV\\x");
  ASSERT_TRUE(SetCurrentDir("C:\\"));
}

}  // namespace
}  // namespace vorn
