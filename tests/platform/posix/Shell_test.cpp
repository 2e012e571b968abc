// The shell on the POSIX host: its folders (TMPDIR, the XDG desktop, the
// program's own), links, moves across file systems, and programs started
// as the host starts them.
#include "platform/Shell.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/FileSystem.h"
#include "platform/HostPath.h"
#include "platform/WinPath.h"
#include "tests/platform/ShellTest.h"
#include "tests/support/Environment.h"

namespace vorn {
namespace {

using test::ShellTest;
namespace fs = std::filesystem;

// Fixture for started programs: ShellExecute returns before the started script has run, so these
// tests poll for a file that the script writes last.
class ShellExecuteTest : public ShellTest {
 protected:
  // Waits (at most ten seconds) for a file the started program writes.
  bool WaitFor(const fs::path& path) {
    // One thousand rounds of 10 ms make up the ten-second limit. The loop ends as soon as the file
    // appears, and the final exists call reports whether it ever did.
    for (int i = 0; i < 1000 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(path);
  }
};

TEST_F(ShellTest, MoveAcrossVolumes) {
  // Z: and C: may lie on different host file systems; /dev/shm usually does.
  if (!fs::is_directory("/dev/shm") || access("/dev/shm", W_OK) != 0) GTEST_SKIP() << "no /dev/shm";
  std::string pattern = "/dev/shm/vorn-platform-XXXXXX";
  // mkdtemp rewrites the XXXXXX in place, so afterwards pattern holds the name of the folder it
  // created. A null result means no folder was made, and nothing below can run.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path other = pattern;
  Write(other / "dir/sub/f.txt", "far");
  Write(other / "g.txt", "g");
  // The source is handed to ShellFileOp in its Windows form, so the move runs from the /dev/shm
  // folder into the C: folder. Both moves must leave their contents under VornZAV and nothing at
  // the source.
  const std::string otherWin = ToWinPath(other);
  EXPECT_EQ(ShellFileOp(128, otherWin + "\\dir", "C:\\VornZAV", "Move"), 0);
  EXPECT_EQ(ShellFileOp(128, otherWin + "\\g.txt", "C:\\VornZAV", "Move"), 0);
  EXPECT_EQ(Read(Host("VornZAV/dir/sub/f.txt")), "far");
  EXPECT_EQ(Read(Host("VornZAV/g.txt")), "g");
  EXPECT_FALSE(fs::exists(other / "dir"));
  EXPECT_FALSE(fs::exists(other / "g.txt"));
  fs::remove_all(other);
}

// Deleting a folder that holds a symlink must unlink it without descending into the linked folder,
// so Keep/precious.txt survives.
TEST_F(ShellTest, DeleteRemovesLinksNotWhatTheyPointAt) {
  Write(Host("Keep/precious.txt"), "p");
  fs::create_directories(Host("Trash"));
  fs::create_directory_symlink(Host("Keep"), Host("Trash/link"));
  EXPECT_EQ(ShellFileOp(128, "C:\\Trash", "C:\\Trash", "Delete"), 0);
  EXPECT_FALSE(fs::exists(Host("Trash")));
  EXPECT_EQ(Read(Host("Keep/precious.txt")), "p");
  // Named on its own, or matched by a pattern: the link goes, never the folder.
  fs::create_directory_symlink(Host("Keep"), Host("direct"));
  fs::create_directory_symlink(Host("Keep"), Host("linked"));
  EXPECT_EQ(ShellFileOp(128, "C:\\direct", "x", "Delete"), 0);
  // Trash is already gone at this point, so the pattern link* matches only "linked".
  EXPECT_EQ(ShellFileOp(128, "C:\\link*", "x", "Delete"), 0);
  // symlink_status is needed here, because exists on the plain path would follow the link and
  // report on Keep, which still exists.
  EXPECT_FALSE(fs::exists(fs::symlink_status(Host("direct"))));
  EXPECT_FALSE(fs::exists(fs::symlink_status(Host("linked"))));
  EXPECT_EQ(Read(Host("Keep/precious.txt")), "p");
}

TEST_F(ShellTest, TempFolderIsAZPathWithABackslash) {
  // A TMPDIR outside the C: folder maps to a Z: path. With TMPDIR unset the result falls back to
  // Z:\tmp\, and a TMPDIR inside the C: folder maps to a C: path. Each form ends in a backslash.
  setenv("TMPDIR", (base_ / "tmp").c_str(), 1);
  EXPECT_EQ(GetTempFolder(), ToWinPath(base_ / "tmp") + "\\");
  EXPECT_EQ(GetTempFolder().substr(0, 3), "Z:\\");
  unsetenv("TMPDIR");
  EXPECT_EQ(GetTempFolder(), "Z:\\tmp\\");
  setenv("TMPDIR", Host("Temp").c_str(), 1);
  EXPECT_EQ(GetTempFolder(), "C:\\Temp\\");
}

TEST_F(ShellTest, DesktopFolderFromUserDirsOrHome) {
  const fs::path home = base_ / "home";
  fs::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
  // With no user-dirs.dirs file, the desktop is HOME/Desktop, and the call creates that folder.
  EXPECT_EQ(GetDesktopFolder(), ToWinPath(home / "Desktop"));
  EXPECT_TRUE(fs::is_directory(home / "Desktop"));  // copies land inside it
  Write(home / ".config/user-dirs.dirs", "# comment\nXDG_DOWNLOAD_DIR=\"$HOME/Scaricati\"\n"
                                         "XDG_DESKTOP_DIR=\"$HOME/Scrivania\"\n");
  // In HOME/.config/user-dirs.dirs, comments and other keys are skipped and $HOME is expanded.
  // Unlike the temp folder, the result has no trailing backslash.
  EXPECT_EQ(GetDesktopFolder(), ToWinPath(home / "Scrivania"));
  EXPECT_NE(GetDesktopFolder().back(), '\\');
  // XDG_CONFIG_HOME moves where user-dirs.dirs is read from, and a desktop inside the C: folder
  // maps to a C: path.
  setenv("XDG_CONFIG_HOME", (base_ / "config").c_str(), 1);
  Write(base_ / "config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"" + Host("Desk").string() + "\"\n");
  EXPECT_EQ(GetDesktopFolder(), "C:\\Desk");
}

TEST_F(ShellTest, ProgramFolderMapsBack) {
  // /proc/self/exe names the running test binary, so the expected folder is that binary's parent
  // in Windows form.
  const fs::path self = fs::read_symlink("/proc/self/exe");
  EXPECT_EQ(GetProgramFolder(), ToWinPath(self.parent_path()) + "\\");
  // A program inside the C: folder sees a C: path.
  setenv("VORN_DRIVE_C", self.parent_path().parent_path().c_str(), 1);
  EXPECT_EQ(GetProgramFolder(), "C:\\" + self.parent_path().filename().string() + "\\");
}

TEST_F(ShellExecuteTest, StartsAScriptDetachedAndMakesItExecutable) {
  const fs::path script = Host("Inst_Temp/Dbe_2018/Setup.exe");
  // The script writes out.tmp and then renames it, so ran.txt only ever appears complete. It
  // prints one argument per line: quotes group C:\Program Files\x into one argument, and \" yields
  // a literal quote.
  Write(script, "#!/bin/sh\ncd \"$(dirname \"$0\")\"\nprintf '%s\\n' \"$@\" > out.tmp && mv out.tmp ran.txt\n");
  // The script starts without execute permission; the last check shows that ShellExecute adds
  // owner execute.
  fs::permissions(script, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // The path's case differs from the host names (dbe_2018, SETUP.EXE), so the lookup has to match
  // regardless of case. As with Windows ShellExecute, a result above 32 means success.
  const int result = ShellExecute("C:\\Inst_Temp\\dbe_2018\\SETUP.EXE", "/silent \"C:\\Program Files\\x\" a\\\"b");
  EXPECT_GT(result, 32);
  ASSERT_TRUE(WaitFor(Host("Inst_Temp/Dbe_2018/ran.txt")));
  EXPECT_EQ(Read(Host("Inst_Temp/Dbe_2018/ran.txt")), "/silent\nC:\\Program Files\\x\na\"b\n");
  EXPECT_TRUE((fs::status(script).permissions() & fs::perms::owner_exec) != fs::perms::none);
}

TEST_F(ShellExecuteTest, WorkingFolderIsHonoured) {
  Write(Host("bin/tool.sh"), "#!/bin/sh\npwd > here.tmp && mv here.tmp here.txt\n");
  fs::create_directories(Host("work"));
  EXPECT_GT(ShellExecute("C:\\bin\\tool.sh", "", "C:\\WORK"), 32);
  ASSERT_TRUE(WaitFor(Host("work/here.txt")));
  // The folder is compared in canonical form because the scratch path itself may pass through a
  // link.
  EXPECT_EQ(Read(Host("work/here.txt")), fs::canonical(Host("work")).string() + "\n");
}

TEST_F(ShellExecuteTest, OurOpenFilesAreNotInherited) {
  Write(Host("fds.sh"), "#!/bin/sh\nls /proc/$$/fd > fds.tmp && mv fds.tmp fds.txt\n");
  // F_DUPFD copies stdin to a number of 100 or more without close-on-exec, so only ShellExecute's
  // own closing can keep it from the child. It is closed only after the start.
  const int leaked = fcntl(0, F_DUPFD, 100);  // no close-on-exec
  ASSERT_GE(leaked, 100);
  EXPECT_GT(ShellExecute("C:\\fds.sh", "", "C:\\"), 32);
  close(leaked);
  ASSERT_TRUE(WaitFor(Host("fds.txt")));
  EXPECT_EQ(Read(Host("fds.txt")).find(std::to_string(leaked) + "\n"), std::string::npos);
}

TEST_F(ShellExecuteTest, FailuresGiveWindowsCodes) {
  // A missing file, an empty name and a D: path all give ERROR_FILE_NOT_FOUND. A missing working
  // folder gives ERROR_PATH_NOT_FOUND even for a script that can run.
  EXPECT_EQ(ShellExecute("C:\\missing.exe"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(ShellExecute(""), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(ShellExecute("D:\\x.exe"), ERROR_FILE_NOT_FOUND);
  Write(Host("win.exe"), std::string("MZ\x90\0\3\0\0\0", 8));
  EXPECT_EQ(ShellExecute("C:\\win.exe"), ERROR_BAD_FORMAT);
  Write(Host("ok.sh"), "#!/bin/sh\n");
  EXPECT_EQ(ShellExecute("C:\\ok.sh", "", "C:\\nowhere"), ERROR_PATH_NOT_FOUND);
}

TEST_F(ShellTest, AccessDeniedReachesThePresenter) {
  // The superuser passes permission checks, so the denial cannot be produced when running as root.
  if (geteuid() == 0) GTEST_SKIP() << "the superuser is never denied";
  fs::create_directories(Host("Locked"));
  fs::permissions(Host("Locked"), fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_NE(ShellFileOp(128, "C:\\Inst_Temp\\Vorn.ico", "C:\\Locked", "Copy"), 0);
  // The failure must reach the presenter exactly once, worded as on Windows.
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("Access is denied."), std::string::npos);
}

}  // namespace
}  // namespace vorn
