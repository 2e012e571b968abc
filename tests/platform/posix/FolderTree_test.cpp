// The folder tree on the POSIX host: symbolic links are never followed,
// and the folders it keeps open stay a bounded number of descriptors.
#include "platform/FolderTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <thread>

#include "platform/WinFile.h"
#include "tests/platform/FolderTreeTest.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

class PosixFolderTreeTest : public test::FolderTreeTest {
 protected:
  static size_t OpenDescriptors() {
    return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
  }
};

TEST_F(PosixFolderTreeTest, LinksAreNeverFollowed) {
  fs::create_directory_symlink(base_ / "outside", Host("base/link"));
  fs::create_symlink(base_ / "outside" / "keep.txt", Host("base/file.txt"));
  FolderTree tree("C:\\base");
  EXPECT_EQ(tree.Probe("link"), FolderTree::TKind::Link);
  EXPECT_EQ(tree.Probe("link\\keep.txt"), FolderTree::TKind::Missing);
  EXPECT_FALSE(tree.MakeFolders("link\\sub"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  FolderTree::TPendingFile file;
  EXPECT_FALSE(tree.CreatePending("link\\new.txt", "~t.tmp", file));
  EXPECT_FALSE(tree.CreatePending("LINK\\new.txt", "~t.tmp", file));
  // A link where a file goes is replaced itself, never written through.
  EXPECT_EQ(tree.Probe("file.txt"), FolderTree::TKind::Link);
  EXPECT_FALSE(Put(tree, "file.txt", "new"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_TRUE(Put(tree, "file.txt", "new", true));
  EXPECT_FALSE(fs::is_symlink(Host("base/file.txt")));
  EXPECT_EQ(Read(Host("base/file.txt")), "new");
  EXPECT_EQ(Read(base_ / "outside" / "keep.txt"), "outside");
  EXPECT_EQ(Outside(), std::vector<std::string>{"keep.txt"});
}

// A folder filled under a temporary name and published once; removed
// whole, links inside it removed themselves.
TEST_F(PosixFolderTreeTest, FoldersArePublishedOnceAndRemovedWithoutFollowingLinks) {
  fs::create_directories(Host("base/Taken"));
  FolderTree tree("C:\\base");
  ASSERT_TRUE(FolderTree::PublishesFolders());
  ASSERT_TRUE(tree.MakeFolders("~hidden\\inner"));
  WinFile file;
  ASSERT_TRUE(tree.CreateNew("~hidden\\inner\\a.txt", file));
  file.Write("a", 1);
  file.Close();
  EXPECT_FALSE(tree.CreateNew("~hidden\\inner\\a.txt", file));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  // Never in place of anything standing there, whatever its letter case.
  EXPECT_FALSE(tree.PublishFolder("~hidden", "taken"));
  EXPECT_TRUE(tree.PublishFolder("~hidden", "Made"));
  EXPECT_EQ(Read(Host("base/Made/inner/a.txt")), "a");
  EXPECT_EQ(tree.Probe("made\\inner\\a.txt"), FolderTree::TKind::File);
  EXPECT_EQ(tree.Probe("~hidden"), FolderTree::TKind::Missing);
  // A link where a new file goes is never written through.
  fs::create_directory_symlink(base_ / "outside", Host("base/Made/link"));
  fs::create_symlink(base_ / "outside" / "keep.txt", Host("base/Made/inner/file.txt"));
  FolderTree again("C:\\base");
  EXPECT_FALSE(again.CreateNew("Made\\inner\\file.txt", file));
  EXPECT_FALSE(again.RemoveTree("..\\outside"));
  EXPECT_TRUE(again.RemoveTree("Made"));
  EXPECT_FALSE(fs::exists(Host("base/Made")));
  EXPECT_EQ(again.Probe("Made"), FolderTree::TKind::Missing);
  EXPECT_EQ(Read(base_ / "outside" / "keep.txt"), "outside");
  EXPECT_EQ(Outside(), std::vector<std::string>{"keep.txt"});
}

TEST_F(PosixFolderTreeTest, MoreFoldersThanItKeepsOpen) {
  // Far more folders than the tree keeps open at once: every one is reached
  // again after being closed, and descriptors stay bounded.
  constexpr int kFolders = 300;
  const size_t before = OpenDescriptors();
  FolderTree tree("C:\\base");
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < kFolders; ++i) {
      const std::string folder = "d" + std::to_string(i % 7) + "\\f" + std::to_string(i);
      ASSERT_TRUE(tree.MakeFolders(folder)) << folder;
      ASSERT_TRUE(Put(tree, folder + "\\r" + std::to_string(round) + ".txt", folder)) << folder;
    }
    EXPECT_LT(OpenDescriptors(), before + 150);
  }
  for (int i = 0; i < kFolders; ++i) {
    const std::string host = "base/d" + std::to_string(i % 7) + "/f" + std::to_string(i);
    EXPECT_EQ(Read(Host(host + "/r0.txt")), Read(Host(host + "/r1.txt")));
    EXPECT_EQ(tree.Probe("D" + std::to_string(i % 7) + "\\F" + std::to_string(i) + "\\R1.TXT"),
              FolderTree::TKind::File);
  }
}

// Through a link, whichever separator names it.
TEST_F(PosixFolderTreeTest, ASlashNeverLeadsThroughALink) {
  fs::create_directory_symlink(base_ / "outside", Host("base/link"));
  FolderTree tree("C:\\base");
  EXPECT_FALSE(Put(tree, "link/x.txt", "escaped"));
  EXPECT_FALSE(Put(tree, "sub\\link/x.txt", "escaped"));
  EXPECT_FALSE(tree.MakeFolders("link/deeper"));
  EXPECT_EQ(tree.Probe("link/keep.txt"), FolderTree::TKind::Missing);
  EXPECT_EQ(Outside(), std::vector<std::string>{"keep.txt"});
}

// Files made ahead on another thread (nameless, which only this host has),
// near the folder being written, take their name in any folder of the
// tree; a folder out of reach changes nothing.
TEST_F(PosixFolderTreeTest, FilesMadeAheadTakeTheirNameInAnyFolder) {
  fs::create_directories(Host("base/other"));
  FolderTree tree("C:\\base");
  FolderTree::TPendingFile file;
  FolderTree::TAheadFiles ahead(tree);
  ahead.Near("other\\x.txt");
  ahead.Near("missing\\x.txt");
  WinFile made;
  bool madeAhead = false;
  std::thread([&] { madeAhead = ahead.Make(made); }).join();
  ASSERT_TRUE(madeAhead);
  made.Write("ahead", 5);
  ASSERT_TRUE(tree.Adopt(made, "ahead.txt", "", file));
  ASSERT_TRUE(tree.Publish(file, "ahead.txt", false));
  file.Discard();
  EXPECT_EQ(Read(Host("base/ahead.txt")), "ahead");
  EXPECT_TRUE(fs::is_empty(Host("base/other")));
}

}  // namespace
}  // namespace vorn
