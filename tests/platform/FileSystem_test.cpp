/*
 * Exercises the platform's file calls on C: paths that TempDrive backs with a host folder,
 * checking each result through the call's return value and GetLastError and through
 * std::filesystem on the Host path of the same file. The cases pin down Windows behaviour: names
 * match in any letter case, a replaced file keeps its existing name, read-only files refuse
 * deletion and replacement, and D: does not exist. The time tests cover conversions between Unix
 * seconds, FILETIME ticks and DOS packed dates.
 */
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "TempDrive.h"
#include "tests/support/RealWindows.h"

namespace vorn {
namespace {

using test::TempDrive;
namespace fs = std::filesystem;

class FileSystemTest : public TempDrive {};

TEST_F(FileSystemTest, FolderTest) {
  fs::create_directories(Host("VornZAV/Archivi"));
  Write(Host("VornZAV/file.txt"), "x");
  EXPECT_TRUE(DirectoryExists("C:\\VornZAV\\Archivi"));
  // Letter case and a trailing backslash do not matter, and the drive root counts as a folder; an
  // empty path and a drive with nothing behind it do not.
  EXPECT_TRUE(DirectoryExists("C:\\VORNZAV\\archivi\\"));
  EXPECT_TRUE(DirectoryExists("C:\\"));
  EXPECT_FALSE(DirectoryExists("C:\\VornZAV\\file.txt"));
  EXPECT_FALSE(DirectoryExists("C:\\VornZAV\\missing"));
  EXPECT_FALSE(DirectoryExists(""));
  EXPECT_FALSE(DirectoryExists("D:\\"));
  EXPECT_TRUE(FileExists("c:\\vornzav\\FILE.TXT"));
  EXPECT_FALSE(FileExists("C:\\VornZAV\\Archivi"));
}

TEST_F(FileSystemTest, CreateDirMakesOneLevelOnly) {
  EXPECT_TRUE(CreateDir("C:\\VornZAV"));
  EXPECT_TRUE(fs::is_directory(Host("VornZAV")));
  // A folder that already exists under another letter case is not made again, and the call reports
  // ERROR_ALREADY_EXISTS.
  EXPECT_FALSE(CreateDir("C:\\vornzav"));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // A missing parent fails with ERROR_PATH_NOT_FOUND and leaves no part of the path behind, as the
  // next line checks.
  EXPECT_FALSE(CreateDir("C:\\a\\b"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(fs::exists(Host("a")));
  EXPECT_FALSE(CreateDir("D:\\x"));
  // ForceDirectories makes every missing level and accepts a trailing backslash. It also succeeds
  // when all levels already exist in another case, and fails when a file stands in the way or the
  // drive is missing.
  EXPECT_TRUE(ForceDirectories("C:\\a\\b\\c\\"));
  EXPECT_TRUE(fs::is_directory(Host("a/b/c")));
  EXPECT_TRUE(ForceDirectories("C:\\A\\B"));
  Write(Host("file"), "");
  EXPECT_FALSE(ForceDirectories("C:\\file\\sub"));
  EXPECT_FALSE(ForceDirectories("D:\\x\\y"));
}

TEST_F(FileSystemTest, DeleteFileFollowsWindowsRules) {
  Write(Host("dir/ZAV.zip"), "z");
  // The name matches in any case. A second delete then finds no file, and a missing folder gives
  // ERROR_PATH_NOT_FOUND rather than ERROR_FILE_NOT_FOUND.
  EXPECT_TRUE(DeleteFile("C:\\DIR\\zav.ZIP"));
  EXPECT_FALSE(fs::exists(Host("dir/ZAV.zip")));
  EXPECT_FALSE(DeleteFile("C:\\dir\\ZAV.zip"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(DeleteFile("C:\\nodir\\ZAV.zip"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  // DeleteFile does not remove a folder; Windows answers ERROR_ACCESS_DENIED.
  EXPECT_FALSE(DeleteFile("C:\\dir"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  Write(Host("dir/ro.txt"), "r");
  ASSERT_TRUE(SetFileAttributes("C:\\dir\\ro.txt", FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(DeleteFile("C:\\dir\\ro.txt"));  // refused even for the superuser
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(fs::exists(Host("dir/ro.txt")));
  // RemoveDir fails on a missing folder and removes an empty one named in another case. It refuses
  // a folder that still holds ro.txt with ERROR_DIR_NOT_EMPTY.
  EXPECT_TRUE(RemoveDir("C:\\nodir") == false);
  fs::create_directories(Host("empty"));
  EXPECT_TRUE(RemoveDir("C:\\EMPTY"));
  EXPECT_FALSE(RemoveDir("C:\\dir"));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
}

TEST_F(FileSystemTest, MoveFileRenamesAndReplaces) {
  Write(Host("a.txt"), "A");
  Write(Host("b.txt"), "B");
  // Without the replace flag, an existing target is refused with ERROR_ALREADY_EXISTS, even when
  // named in another case.
  EXPECT_FALSE(MoveFile("C:\\a.txt", "C:\\B.TXT", false));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(MoveFile("C:\\A.TXT", "C:\\B.TXT", true));
  EXPECT_FALSE(fs::exists(Host("a.txt")));
  EXPECT_EQ(Read(Host("b.txt")), "A");  // the existing name is kept
  // A read-only target is not replaced.
  Write(Host("c.txt"), "C");
  ASSERT_TRUE(SetFileAttributes("C:\\c.txt", FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(MoveFile("C:\\B.txt", "C:\\c.txt", true));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(Read(Host("c.txt")), "C");
  // Folders move too, into a folder given in another letter case.
  fs::create_directories(Host("from/sub"));
  fs::create_directories(Host("To"));
  // The target's parent exists only as "To", yet the move lands inside it together with its
  // subfolder.
  EXPECT_TRUE(MoveFile("C:\\from", "C:\\to\\moved", false));
  EXPECT_TRUE(fs::is_directory(Host("To/moved/sub")));
  EXPECT_FALSE(MoveFile("C:\\missing", "C:\\x", true));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// A change of letter case only is a rename of the same file.
TEST_F(FileSystemTest, VORN_ON_REAL_WINDOWS(ALetterCaseChangeIsARename)) {
  VORN_SKIP_UNDER_WINE("wine takes a name in another case for the name itself");
  Write(Host("b.txt"), "B");
  // The listing shows the new case and no longer the old one, so the call did the rename rather
  // than treating it as no change.
  EXPECT_TRUE(MoveFile("C:\\b.txt", "C:\\B.txt", false));
  EXPECT_TRUE(Listed(Host("B.txt")));
  EXPECT_FALSE(Listed(Host("b.txt")));
}

TEST_F(FileSystemTest, CopyFileKeepsTimeAndAttributesAndLeavesNoPartialFile) {
  Write(Host("src.exe"), std::string(300000, 'q'));
  // This is 1600000000 seconds plus 500000000 nanoseconds, so the copy must keep the sub-second
  // part of the write time, not only whole seconds.
  const FileTime then = FileTimeFromUnix(1600000000, 500000000);
  ASSERT_TRUE(SetFileLastWriteTime("C:\\src.exe", then));
  ASSERT_TRUE(CopyFile("C:\\SRC.EXE", "C:\\dst.exe", false));
  EXPECT_EQ(Read(Host("dst.exe")), std::string(300000, 'q'));
  FileInfo info;
  ASSERT_TRUE(GetFileInfo("C:\\dst.exe", info));
  EXPECT_EQ(info.LastWriteTime, then);

  // Without the replace flag, an existing target is refused with ERROR_FILE_EXISTS, a different
  // code from the one MoveFile gives.
  EXPECT_FALSE(CopyFile("C:\\src.exe", "C:\\DST.EXE", false));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  Write(Host("src.exe"), "new");
  EXPECT_TRUE(CopyFile("C:\\src.exe", "C:\\DST.EXE", true));
  EXPECT_EQ(Read(Host("dst.exe")), "new");
  // The replaced file keeps its listed name dst.exe; the case used in the call is not taken.
  EXPECT_FALSE(Listed(Host("DST.EXE")));

  EXPECT_FALSE(CopyFile("C:\\src.exe", "C:\\src.exe", true));
  EXPECT_FALSE(CopyFile("C:\\missing", "C:\\x", true));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(CopyFile("C:\\src.exe", "C:\\nodir\\x", true));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  ASSERT_TRUE(SetFileAttributes("C:\\src.exe", FILE_ATTRIBUTE_READONLY));
  // The read-only attribute travels with the copy, and that read-only target then refuses
  // replacement with ERROR_ACCESS_DENIED.
  ASSERT_TRUE(CopyFile("C:\\src.exe", "C:\\ro.exe", true));
  EXPECT_TRUE(ReadOnly(Host("ro.exe")));
  EXPECT_FALSE(CopyFile("C:\\dst.exe", "C:\\ro.exe", true));  // a read-only target stays
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // No temporary file is left behind by any of this.
  for (const auto& entry : fs::directory_iterator(drive_)) {
    EXPECT_EQ(entry.path().filename().string().find(".vorn-"), std::string::npos) << entry.path();
  }
}

TEST_F(FileSystemTest, ListDirectory) {
  Write(Host("d/one.txt"), "");
  Write(Host("d/Two"), "");
  fs::create_directories(Host("d/Sub"));
  auto entries = ListDirectory("C:\\D");
  // ListDirectory promises no order, so the entries are sorted by byte value. Capitals sort first,
  // giving Sub, Two, one.txt, and the three entries include no "." or "..".
  std::sort(entries.begin(), entries.end(), [](const DirEntry& x, const DirEntry& y) { return x.Name < y.Name; });
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].Name, "Sub");
  EXPECT_TRUE(entries[0].IsDirectory);
  EXPECT_EQ(entries[1].Name, "Two");
  EXPECT_FALSE(entries[1].IsDirectory);
  // A missing folder gives an empty list rather than a failure.
  EXPECT_TRUE(ListDirectory("C:\\missing").empty());
}

TEST_F(FileSystemTest, TimeConversions) {
  // FILETIME counts 100-nanosecond ticks from 1601, and the Unix epoch falls 116444736000000000
  // ticks later. One second adds 10000000 ticks, and 250 nanoseconds are 2.5 ticks, cut down to 2.
  EXPECT_EQ(FileTimeFromUnix(0), 116444736000000000LL);
  EXPECT_EQ(FileTimeFromUnix(1, 250), 116444736000000000LL + 10000000 + 2);
  EXPECT_EQ(UnixFromFileTime(FileTimeFromUnix(1700000000)), 1700000000);
  // One tick before the epoch gives -1, not 0.
  EXPECT_EQ(UnixFromFileTime(116444736000000000LL - 1), -1);  // rounds towards the past
  EXPECT_GT(FileTimeNow(), FileTimeFromUnix(1700000000));
}

TEST_F(FileSystemTest, DosDateTimeRefusesFieldsOutOfRange) {
  FileTime result = 0;
  // DOS dates pack years since 1980 from bit 9 up, the month in bits 5 to 8 and the day in bits 0
  // to 4, so 41 is 2021 and 40 is 2020.
  EXPECT_FALSE(DosDateTimeToFileTime((41 << 9) | (13 << 5) | 1, 0, result));  // month 13
  EXPECT_FALSE(DosDateTimeToFileTime((41 << 9) | (0 << 5) | 1, 0, result));   // month 0
  EXPECT_FALSE(DosDateTimeToFileTime((41 << 9) | (2 << 5) | 29, 0, result));  // 2021 is no leap year
  EXPECT_TRUE(DosDateTimeToFileTime((40 << 9) | (2 << 5) | 29, 0, result));   // 2020 is
  EXPECT_FALSE(DosDateTimeToFileTime((41 << 9) | (4 << 5) | 31, 0, result));  // April 31
  EXPECT_FALSE(DosDateTimeToFileTime((41 << 9) | (1 << 5) | 0, 0, result));   // day 0
  // DOS times pack hours from bit 11, minutes from bit 5 and seconds halved in bits 0 to 4. Hour
  // 24, minute 60 and a field of 30 (60 seconds) are each refused.
  EXPECT_FALSE(DosDateTimeToFileTime((41 << 9) | (1 << 5) | 1, 24 << 11, result));
  EXPECT_FALSE(DosDateTimeToFileTime((41 << 9) | (1 << 5) | 1, 60 << 5, result));
  EXPECT_FALSE(DosDateTimeToFileTime((41 << 9) | (1 << 5) | 1, 30, result));  // 60 seconds
}

TEST(SysErrorMessage, WindowsWording) {
  // A code with a system message gets that message. Code 9999 has none and falls back to a fixed
  // text with its number, with two spaces after the full stop.
  EXPECT_EQ(SysErrorMessage(ERROR_ACCESS_DENIED), "Access is denied.");
  EXPECT_EQ(SysErrorMessage(ERROR_FILE_NOT_FOUND), "The system cannot find the file specified.");
  EXPECT_EQ(SysErrorMessage(9999), "System Error.  Code: 9999.");
}

}  // namespace
}  // namespace vorn
