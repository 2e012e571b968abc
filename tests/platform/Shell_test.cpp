/*
 * Tests ShellFileOp, which takes an operation name ("Copy", "Move", "Delete" or "Rename"), a
 * source path or pattern and a target. It returns 0 on success, -1 when the source or target is
 * blank, and nonzero on any other failure. Failures reach the user only through the message
 * presenter that ShellTest records, so tests count or compare messages_. Patterns match regardless
 * of letter case, and folders are copied or moved with their contents. ShellProgressTest adds a
 * recording progress window and a clock that moves only by step_ on each reading, so whether the
 * window appears depends on that simulated time and not on real time.
 */
#include "platform/Shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "ShellTest.h"
#include "platform/FileSystem.h"
#include "platform/WinPath.h"
#include "tests/support/RealWindows.h"

namespace vorn {
namespace {

using test::ShellTest;
namespace fs = std::filesystem;

// A blank or whitespace-only path returns -1 before anything is touched: no file moves and no
// message appears, which tells it apart from an ordinary failure.
TEST_F(ShellTest, BlankSourceOrTargetDoesNothing) {
  EXPECT_EQ(ShellFileOp(128, "", "C:\\VornZAV", "Copy"), -1);
  EXPECT_EQ(ShellFileOp(128, "   ", "C:\\VornZAV", "Copy"), -1);
  // Even for a Delete, which otherwise ignores its target (see the "x" target further down), a
  // blank target alone is enough to return -1.
  EXPECT_EQ(ShellFileOp(128, "C:\\Inst_Temp\\*.*", " \t ", "Delete"), -1);
  EXPECT_TRUE(fs::exists(Host("Inst_Temp/Pontex.exe")));
  EXPECT_TRUE(messages_.empty());
}

// The operation name must be exactly "Copy": the lower-case, upper-case or empty spelling fails
// with a nonzero result and copies nothing.
TEST_F(ShellTest, OperationNameIsComparedExactly) {
  EXPECT_NE(ShellFileOp(128, "C:\\Inst_Temp\\Pontex.exe", "C:\\VornZAV\\", "copy"), 0);
  EXPECT_NE(ShellFileOp(128, "C:\\Inst_Temp\\Pontex.exe", "C:\\VornZAV\\", "COPY"), 0);
  EXPECT_NE(ShellFileOp(128, "C:\\Inst_Temp\\Pontex.exe", "C:\\VornZAV\\", ""), 0);
  EXPECT_FALSE(fs::exists(Host("VornZAV/Pontex.exe")));
  EXPECT_TRUE(fs::exists(Host("Inst_Temp/Pontex.exe")));
}

TEST_F(ShellTest, CopyWildcardIntoAnExistingFolderReplacingWithoutAQuestion) {
  Write(Host("VornZAV/ArchiviVuoti/pazienti.db"), "old");
  // Neither the read-only attribute nor the lower-case spelling of the existing file blocks the
  // copy. Its content is replaced, and the folder keeps the spelling pazienti.db.
  ASSERT_TRUE(SetFileAttributes("C:\\VornZAV\\ArchiviVuoti\\pazienti.db", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(ShellFileOp(128, "C:\\Inst_Temp\\ArchiviVuoti\\*.*", "C:\\VornZAV\\ArchiviVuoti", "Copy"), 0);
  EXPECT_EQ(Read(Host("VornZAV/ArchiviVuoti/pazienti.db")), "db");  // existing name, new content
  EXPECT_EQ(Read(Host("VornZAV/ArchiviVuoti/Pazienti.PX")), "px");
  EXPECT_EQ(Read(Host("VornZAV/ArchiviVuoti/Referti.db")), "db2");
  // A copy leaves the source in place.
  EXPECT_TRUE(fs::exists(Host("Inst_Temp/ArchiviVuoti/Referti.db")));
  EXPECT_TRUE(messages_.empty());
}

// "*.*" also matches LEGGIMI, which has no dot, and the ArchiviVuoti subfolder. The target folder
// Copia does not exist beforehand and is created.
TEST_F(ShellTest, StarDotStarTakesNamesWithoutADotAndFolders) {
  EXPECT_EQ(ShellFileOp(128, "C:\\Inst_Temp\\*.*", "C:\\Copia", "Copy"), 0);
  EXPECT_EQ(Read(Host("Copia/LEGGIMI")), "readme");
  EXPECT_EQ(Read(Host("Copia/ArchiviVuoti/Referti.db")), "db2");  // folders go whole
  EXPECT_TRUE(fs::exists(Host("Copia/Pontex.exe")));
}

TEST_F(ShellTest, PatternsIgnoreLetterCase) {
  // Only the PAZIENTI.* names match. Listed then shows that no new VORNZAV folder was made in the
  // typed case, so the existing VornZAV was used.
  EXPECT_EQ(ShellFileOp(128, "c:\\inst_temp\\archivivuoti\\PAZIENTI.*", "C:\\VORNZAV\\archivivuoti\\", "Copy"), 0);
  EXPECT_TRUE(fs::exists(Host("VornZAV/ArchiviVuoti/Pazienti.DB")));
  EXPECT_TRUE(fs::exists(Host("VornZAV/ArchiviVuoti/Pazienti.PX")));
  EXPECT_FALSE(fs::exists(Host("VornZAV/ArchiviVuoti/Referti.db")));
  EXPECT_FALSE(Listed(Host("VORNZAV")));
}

TEST_F(ShellTest, CopyOneFileIntoAFolderOrToANewName) {
  // The doubled backslash in the source is accepted. Targets with a trailing backslash, without
  // one, and as a new file name under a missing folder (Nuova) all succeed.
  EXPECT_EQ(ShellFileOp(128, "C:\\Inst_Temp\\\\Pontex.exe", "C:\\VornZAV\\", "Copy"), 0);
  EXPECT_EQ(Read(Host("VornZAV/Pontex.exe")), "pontex");
  EXPECT_EQ(ShellFileOp(128, "C:\\Inst_Temp\\Vorn.ico", "C:\\VornZAV", "Copy"), 0);
  EXPECT_EQ(Read(Host("VornZAV/Vorn.ico")), "ico");
  EXPECT_EQ(ShellFileOp(128, "C:\\Inst_Temp\\Vorn.ico", "C:\\Nuova\\Icona.ico", "Copy"), 0);
  EXPECT_EQ(Read(Host("Nuova/Icona.ico")), "ico");
  // Trailing blanks are passed on, and the shell ignores them.
  EXPECT_EQ(ShellFileOp(128, "C:\\Inst_Temp\\LEGGIMI  ", "C:\\VornZAV  ", "Copy"), 0);
  EXPECT_TRUE(fs::exists(Host("VornZAV/LEGGIMI")));
}

// The message uses the shell's caption, then the file name followed by the system's error text. A
// pattern under a missing folder and a path on D: each produce exactly one message as well.
TEST_F(ShellTest, MissingSourceShowsTheShellsMessage) {
  EXPECT_NE(ShellFileOp(128, "C:\\Inst_Temp\\Manca.exe", "C:\\VornZAV", "Copy"), 0);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0],
            "Error Copying File or Folder | Cannot copy Manca.exe: The system cannot find the file specified.");
  // Clearing between calls makes each count cover a single call.
  messages_.clear();
  EXPECT_NE(ShellFileOp(128, "C:\\NoFolder\\*.*", "C:\\VornZAV", "Copy"), 0);
  EXPECT_EQ(messages_.size(), 1u);
  messages_.clear();
  EXPECT_NE(ShellFileOp(128, "D:\\x.txt", "C:\\VornZAV", "Delete"), 0);
  EXPECT_EQ(messages_.size(), 1u);
}

// A pattern with no matches counts as success with no message, unlike a single missing file.
TEST_F(ShellTest, WildcardWithoutMatchesIsNothingToDo) {
  EXPECT_EQ(ShellFileOp(128, "C:\\Inst_Temp\\ArchiviVuoti\\Stru*.*", "C:\\Inst_Temp\\ArchiviVuoti\\Stru*.*",
                        "Delete"),
            0);
  EXPECT_TRUE(messages_.empty());
}

// Copying a file into its own folder, or a folder into its own subfolder, fails with one message
// each. The original stays unchanged and no nested Inst_Temp copy is left behind.
TEST_F(ShellTest, CopyOntoItselfFails) {
  EXPECT_NE(ShellFileOp(128, "C:\\Inst_Temp\\Vorn.ico", "C:\\Inst_Temp", "Copy"), 0);
  EXPECT_EQ(Read(Host("Inst_Temp/Vorn.ico")), "ico");
  EXPECT_EQ(messages_.size(), 1u);
  messages_.clear();
  EXPECT_NE(ShellFileOp(128, "C:\\Inst_Temp", "C:\\Inst_Temp\\ArchiviVuoti", "Copy"), 0);
  EXPECT_EQ(messages_.size(), 1u);
  EXPECT_FALSE(fs::exists(Host("Inst_Temp/ArchiviVuoti/Inst_Temp")));
}

TEST_F(ShellTest, MoveFilesAndFolders) {
  Write(Host("VornZAV/Pontex.exe"), "old");
  // Pontex.exe replaces the older copy without a question, and Vorn.ico, which does not match
  // *.exe, stays behind.
  EXPECT_EQ(ShellFileOp(128, "C:\\Inst_Temp\\*.exe", "C:\\VornZAV", "Move"), 0);
  EXPECT_EQ(Read(Host("VornZAV/Pontex.exe")), "pontex");
  EXPECT_FALSE(fs::exists(Host("Inst_Temp/Pontex.exe")));
  EXPECT_TRUE(fs::exists(Host("Inst_Temp/Vorn.ico")));
  // A folder moved onto an existing one of the same name is merged into it.
  Write(Host("VornZAV/ArchiviVuoti/Altro.db"), "a");
  EXPECT_EQ(ShellFileOp(128, "C:\\Inst_Temp\\ArchiviVuoti", "C:\\VornZAV", "Move"), 0);
  EXPECT_FALSE(fs::exists(Host("Inst_Temp/ArchiviVuoti")));
  EXPECT_EQ(Read(Host("VornZAV/ArchiviVuoti/Referti.db")), "db2");
  EXPECT_TRUE(fs::exists(Host("VornZAV/ArchiviVuoti/Altro.db")));
  // A folder moved to a new name.
  EXPECT_EQ(ShellFileOp(128, "C:\\VornZAV\\ArchiviVuoti", "C:\\Salvati", "Move"), 0);
  EXPECT_TRUE(fs::exists(Host("Salvati/Altro.db")));
  EXPECT_TRUE(messages_.empty());
}

TEST_F(ShellTest, DeletePatternFilesAndFolders) {
  // The read-only attribute does not protect Pazienti.PX from the pattern delete.
  ASSERT_TRUE(SetFileAttributes("C:\\Inst_Temp\\ArchiviVuoti\\Pazienti.PX", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(ShellFileOp(128, "C:\\Inst_Temp\\ArchiviVuoti\\paz*.*", "C:\\Inst_Temp\\ArchiviVuoti\\paz*.*",
                        "Delete"),
            0);
  EXPECT_FALSE(fs::exists(Host("Inst_Temp/ArchiviVuoti/Pazienti.DB")));
  EXPECT_FALSE(fs::exists(Host("Inst_Temp/ArchiviVuoti/Pazienti.PX")));  // read-only goes too
  EXPECT_TRUE(fs::exists(Host("Inst_Temp/ArchiviVuoti/Referti.db")));
  // The upper-case name still finds Inst_Temp, and the whole tree is removed. The "x" target plays
  // no part.
  EXPECT_EQ(ShellFileOp(128, "C:\\INST_TEMP", "x", "Delete"), 0);
  EXPECT_FALSE(fs::exists(Host("Inst_Temp")));
  EXPECT_TRUE(messages_.empty());
}

// A drive root is refused with a nonzero result, and the files under it stay.
TEST_F(ShellTest, DeleteRefusesADriveRoot) {
  EXPECT_NE(ShellFileOp(128, "C:\\", "C:\\", "Delete"), 0);
  EXPECT_TRUE(fs::exists(Host("Inst_Temp/Pontex.exe")));
}

TEST_F(ShellTest, Rename) {
  // A bare target name is taken inside the source's folder; a full path works too. The source
  // vorn2.ico is found even though the file is spelled Vorn2.ico.
  EXPECT_EQ(ShellFileOp(128, "C:\\Inst_Temp\\Vorn.ico", "Vorn2.ico", "Rename"), 0);
  EXPECT_TRUE(fs::exists(Host("Inst_Temp/Vorn2.ico")));
  EXPECT_EQ(ShellFileOp(128, "C:\\Inst_Temp\\vorn2.ico", "C:\\Inst_Temp\\VORN3.ICO", "Rename"), 0);
  EXPECT_TRUE(fs::exists(Host("Inst_Temp/VORN3.ICO")));
  // Renaming onto an existing name is refused.
  EXPECT_NE(ShellFileOp(128, "C:\\Inst_Temp\\VORN3.ICO", "Pontex.exe", "Rename"), 0);
  EXPECT_EQ(Read(Host("Inst_Temp/Pontex.exe")), "pontex");
  ASSERT_EQ(messages_.size(), 1u);
  // The first 31 characters are the caption and the " |" separator, so only the caption is
  // compared, not the system text.
  EXPECT_EQ(messages_[0].substr(0, 31), "Error Renaming File or Folder |");
  // One name only.
  EXPECT_NE(ShellFileOp(128, "C:\\Inst_Temp\\ArchiviVuoti\\*.*", "x", "Rename"), 0);
}

// A rename that changes only the letter case must change the stored name. Listed compares the
// exact spelling, because an ordinary look-up would find either one.
TEST_F(ShellTest, VORN_ON_REAL_WINDOWS(RenameOfTheLetterCaseOnly)) {
  VORN_SKIP_UNDER_WINE("wine takes a name in another case for the name itself");
  EXPECT_EQ(ShellFileOp(128, "C:\\Inst_Temp\\LEGGIMI", "Leggimi", "Rename"), 0);
  EXPECT_TRUE(Listed(Host("Inst_Temp/Leggimi")));
  EXPECT_FALSE(Listed(Host("Inst_Temp/LEGGIMI")));
}

// The progress window: a recording fake and a clock that the test moves.
class RecordingProgress : public IShellProgressWindow {
 public:
  void Open(const std::string& title) override { calls.push_back("open " + title); }
  // Open and Close are logged in order in calls, so tests can check that they pair up. Each Update
  // stores its item, replaces last, and adds to the count.
  void Update(const std::string& item, int64_t done, int64_t total) override {
    items.push_back(item);
    last = {done, total};
    ++updates;
  }
  void KeepAlive() override { ++keepAlives; }
  void Close() override { calls.push_back("close"); }
  std::vector<std::string> calls, items;
  // Starting at {-1, -1} tells a window that was never updated apart from one updated with zeros.
  std::pair<int64_t, int64_t> last{-1, -1};
  int updates = 0, keepAlives = 0;
};

class ShellProgressTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    SetShellProgressWindow(&window_);
    // Each clock reading advances now_ by step_ and returns it. With step_ at zero, time never
    // moves and no operation can outlast the window's delay.
    SetShellClock([this] { return now_ += step_; });
  }
  void TearDown() override {
    // The window and clock are reset so later tests get neither this fixture's window_ nor its
    // captured clock.
    SetShellProgressWindow(nullptr);
    SetShellClock(nullptr);
    ShellTest::TearDown();
  }
  RecordingProgress window_;
  std::chrono::steady_clock::time_point now_{};
  std::chrono::milliseconds step_{0};
};

// Short operations show nothing, however many files they touch.
TEST_F(ShellProgressTest, ShortOperationsShowNoWindow) {
  // With step_ at zero, copying and then deleting every file still never passes the delay.
  EXPECT_EQ(ShellFileOp(128, "C:\\Inst_Temp\\*.*", "C:\\Copia", "Copy"), 0);
  EXPECT_EQ(ShellFileOp(128, "C:\\Copia\\*.*", "C:\\Copia", "Delete"), 0);
  EXPECT_TRUE(window_.calls.empty());
  EXPECT_EQ(window_.updates + window_.keepAlives, 0);
}

// A copy that lasts: the window opens once past the delay, follows every
// block to the whole size, keeps the windows painting, and closes at the end.
TEST_F(ShellProgressTest, ALongCopyShowsTheWindowUntilItEnds) {
  step_ = std::chrono::milliseconds(300);
  // Five full 1 MiB blocks plus 17 bytes leave a short last block, so the final update must land
  // on the exact total rather than on a block boundary.
  const std::string big(5 * 1024 * 1024 + 17, 'x');
  Write(Host("Inst_Temp/ArchiviVuoti/Zgrande.db"), big);
  // The big file is 5,242,897 bytes, and the six setup files add 22, so total is 5,242,919.
  const int64_t total = static_cast<int64_t>(big.size()) + 6 + 3 + 2 + 2 + 3 + 6;  // every file below Inst_Temp
  EXPECT_EQ(ShellFileOp(128, "C:\\Inst_Temp\\*.*", "C:\\Copia", "Copy"), 0);
  EXPECT_EQ(window_.calls, (std::vector<std::string>{"open Copying...", "close"}));
  EXPECT_EQ(window_.last, std::make_pair(total, total));
  EXPECT_GE(window_.updates, 6);  // one per 1 MiB block at least
  // Every progress update is paired with exactly one KeepAlive call.
  EXPECT_EQ(window_.keepAlives, window_.updates);
  EXPECT_NE(std::find(window_.items.begin(), window_.items.end(), "C:\\Inst_Temp\\ArchiviVuoti\\Zgrande.db"),
            window_.items.end());
  EXPECT_EQ(Read(Host("Copia/ArchiviVuoti/Zgrande.db")), big);

  // A delete of a folder counts its files; a failing operation closes the window too.
  window_ = RecordingProgress();
  EXPECT_EQ(ShellFileOp(128, "C:\\Copia", "C:\\Copia", "Delete"), 0);
  EXPECT_FALSE(fs::exists(Host("Copia")));
  EXPECT_EQ(window_.calls, (std::vector<std::string>{"open Deleting...", "close"}));
  // For a delete, done counts the 7 files removed (the six setup files plus Zgrande.db) and total
  // stays 0.
  EXPECT_EQ(window_.last, std::make_pair(int64_t{7}, int64_t{0}));
  window_ = RecordingProgress();
  EXPECT_NE(ShellFileOp(128, "C:\\Inst_Temp\\ArchiviVuoti", "C:\\Inst_Temp\\ArchiviVuoti\\Sotto", "Copy"), 0);
  // An even number of calls means every open was matched by a close, whether or not the window
  // appeared before the failure.
  EXPECT_EQ(window_.calls.size() % 2, 0u);
  EXPECT_EQ(messages_.size(), 1u);
}

// Another thread's operations never reach the window.
TEST_F(ShellProgressTest, OperationsOnAnotherThreadShowNoWindow) {
  step_ = std::chrono::milliseconds(300);
  // Even with the clock advancing 300 ms per reading, the copy on the other thread leaves the
  // window untouched. The check inside the thread still reports through the test framework.
  std::thread other([] { EXPECT_EQ(ShellFileOp(128, "C:\\Inst_Temp\\*.*", "C:\\Copia", "Copy"), 0); });
  other.join();
  EXPECT_TRUE(window_.calls.empty());
}

}  // namespace
}  // namespace vorn
