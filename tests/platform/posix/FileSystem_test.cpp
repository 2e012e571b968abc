// The POSIX host's file services: read-only as the write bits, the other
// marks in an extended attribute, inode numbers and times from stat, the
// large file freed in the background, local time from TZ.
#include "platform/FileSystem.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>

#include <fstream>

#include "tests/platform/TempDrive.h"

namespace vorn {
namespace {

using test::TempDrive;
namespace fs = std::filesystem;

class PosixFileSystemTest : public TempDrive {
 protected:
  // True when the C: folder's file system keeps user extended attributes.
  bool ExtendedAttributes() {
    Write(Host("probe"), "");
    const bool supported = setxattr(Host("probe").c_str(), "user.vorn.probe", "1", 1, 0) == 0;
    fs::remove(Host("probe"));
    return supported;
  }
};

TEST_F(PosixFileSystemTest, DeletedLargeFileIsGoneAtOnce) {
  // A large (sparse) file, one with a second link, and a read-only one: the
  // name is gone when DeleteFile returns, the name is free again, and a
  // second link keeps the content.
  fs::create_directories(Host("dl"));
  for (const char* name : {"big.zip", "linked.zip"}) {
    std::ofstream(Host("dl") / name) << "start";
    fs::resize_file(Host("dl") / name, uint64_t{200} << 20);
  }
  fs::create_hard_link(Host("dl/linked.zip"), Host("dl/other-link.zip"));
  EXPECT_TRUE(DeleteFile("C:\\DL\\BIG.ZIP"));
  EXPECT_FALSE(fs::exists(Host("dl/big.zip")));
  EXPECT_FALSE(FileExists("C:\\dl\\big.zip"));
  EXPECT_FALSE(DeleteFile("C:\\dl\\big.zip"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  Write(Host("dl/big.zip"), "new");
  EXPECT_EQ(Read(Host("dl/big.zip")), "new");
  EXPECT_TRUE(DeleteFile("C:\\dl\\linked.zip"));
  EXPECT_FALSE(fs::exists(Host("dl/linked.zip")));
  EXPECT_EQ(fs::file_size(Host("dl/other-link.zip")), uint64_t{200} << 20);
  ASSERT_TRUE(SetFileAttributes("C:\\dl\\other-link.zip", FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(DeleteFile("C:\\dl\\other-link.zip"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(fs::exists(Host("dl/other-link.zip")));
}

TEST_F(PosixFileSystemTest, ReadOnlyIsTheHostWriteBits) {
  Write(Host("f.txt"), "x");
  EXPECT_EQ(GetFileAttributes("C:\\F.TXT"), FILE_ATTRIBUTE_NORMAL);
  ASSERT_TRUE(SetFileAttributes("C:\\f.txt", FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(ReadOnly(Host("f.txt")));
  EXPECT_EQ(GetFileAttributes("C:\\f.txt"), FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(SetFileAttributes("C:\\f.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_FALSE(ReadOnly(Host("f.txt")));
  fs::permissions(Host("f.txt"), fs::perms::owner_read | fs::perms::group_read);
  EXPECT_EQ(GetFileAttributes("C:\\f.txt") & FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(GetFileAttributes("C:\\missing"), INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(SetFileAttributes("C:\\missing", FILE_ATTRIBUTE_READONLY));
  fs::create_directories(Host("d"));
  EXPECT_EQ(GetFileAttributes("C:\\d"), FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(PosixFileSystemTest, HiddenSystemAndArchiveReadBack) {
  if (!ExtendedAttributes()) GTEST_SKIP() << "no user extended attributes on this file system";
  Write(Host("f.txt"), "x");
  const uint32_t all = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
  ASSERT_TRUE(SetFileAttributes("C:\\f.txt", all));
  EXPECT_EQ(GetFileAttributes("C:\\f.txt"), all);
  // Marks change on a file that stays read-only.
  ASSERT_TRUE(SetFileAttributes("C:\\f.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM));
  EXPECT_EQ(GetFileAttributes("C:\\f.txt"), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM);
  EXPECT_TRUE(ReadOnly(Host("f.txt")));
  // A copy keeps them.
  ASSERT_TRUE(CopyFile("C:\\f.txt", "C:\\g.txt", false));
  EXPECT_EQ(GetFileAttributes("C:\\g.txt"), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM);
  ASSERT_TRUE(SetFileAttributes("C:\\f.txt", FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_EQ(GetFileAttributes("C:\\f.txt"), FILE_ATTRIBUTE_ARCHIVE);
  ASSERT_TRUE(SetFileAttributes("C:\\f.txt", 0));
  EXPECT_EQ(GetFileAttributes("C:\\f.txt"), FILE_ATTRIBUTE_NORMAL);
  // A folder keeps its marks, read-only included, without losing write access.
  fs::create_directories(Host("d"));
  ASSERT_TRUE(SetFileAttributes("C:\\d", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(GetFileAttributes("C:\\d"), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  EXPECT_TRUE(CreateDir("C:\\d\\inner"));
}

TEST_F(PosixFileSystemTest, FileInformation) {
  Write(Host("a.bin"), "12345");
  Write(Host("b.bin"), "");
  FileInfo a, b;
  ASSERT_TRUE(GetFileInfo("C:\\A.BIN", a));
  ASSERT_TRUE(GetFileInfo("C:\\b.bin", b));
  struct stat host {};
  ASSERT_EQ(stat(Host("a.bin").c_str(), &host), 0);
  EXPECT_EQ(a.Size, 5u);
  EXPECT_EQ(a.FileIndex, host.st_ino);
  EXPECT_EQ(a.VolumeSerialNumber, b.VolumeSerialNumber);
  EXPECT_NE(a.FileIndex, b.FileIndex);
  EXPECT_EQ(a.LastWriteTime, FileTimeFromUnix(host.st_mtim.tv_sec, host.st_mtim.tv_nsec));
  EXPECT_NE(a.CreationTime, 0);
  FileInfo again;
  ASSERT_TRUE(GetFileInfo("C:\\a.bin", again));
  EXPECT_EQ(again.CreationTime, a.CreationTime);
  EXPECT_FALSE(GetFileInfo("C:\\missing", again));
  EXPECT_FALSE(GetFileInfoByHandle(FileHandle(), again));

  const FileTime old = FileTimeFromUnix(1000000000);
  ASSERT_TRUE(SetFileLastWriteTime("C:\\a.bin", old));
  ASSERT_TRUE(GetFileInfo("C:\\a.bin", a));
  EXPECT_EQ(a.LastWriteTime, old);
  EXPECT_FALSE(SetFileLastWriteTime("C:\\missing", old));
}

TEST_F(PosixFileSystemTest, DosDateTimeIsLocalTime) {
  // 2021-06-15 10:30:20: date (41 << 9) | (6 << 5) | 15, time (10 << 11) | (30 << 5) | 10.
  const uint16_t date = (41 << 9) | (6 << 5) | 15;
  const uint16_t time = (10 << 11) | (30 << 5) | 10;
  setenv("TZ", "UTC0", 1);
  tzset();
  FileTime utc = 0;
  ASSERT_TRUE(DosDateTimeToFileTime(date, time, utc));
  EXPECT_EQ(UnixFromFileTime(utc), 1623753020);
  // Central European summer time is two hours ahead of UTC.
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  FileTime rome = 0;
  ASSERT_TRUE(DosDateTimeToFileTime(date, time, rome));
  EXPECT_EQ(UnixFromFileTime(rome), 1623753020 - 7200);
  // And one hour ahead in winter.
  FileTime winter = 0;
  ASSERT_TRUE(DosDateTimeToFileTime((41 << 9) | (1 << 5) | 15, time, winter));
  EXPECT_EQ(UnixFromFileTime(winter), 1610706620 - 3600);
}

// A copy keeps the execute bits, as a program copied stays one.
TEST_F(PosixFileSystemTest, CopyKeepsTheExecuteBits) {
  Write(Host("src.exe"), "q");
  fs::permissions(Host("src.exe"), fs::perms::owner_exec, fs::perm_options::add);
  ASSERT_TRUE(CopyFile("C:\\SRC.EXE", "C:\\dst.exe", false));
  EXPECT_TRUE((fs::status(Host("dst.exe")).permissions() & fs::perms::owner_exec) != fs::perms::none);
}

}  // namespace
}  // namespace vorn
