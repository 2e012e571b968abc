/*
 * Checks that FolderTree keeps every path inside its base folder, walks "/" like a backslash with
 * letter case ignored, and lets new files appear only through CreatePending followed by Publish.
 * Each test builds a tree on C:\base and checks the host folders directly, including the outside
 * folder that FolderTreeTest plants beside the base.
 */
#include "platform/FolderTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "FolderTreeTest.h"

namespace vorn {
namespace {

using test::FolderTreeTest;
namespace fs = std::filesystem;

TEST_F(FolderTreeTest, NoPathClimbsOutOfTheBase) {
  fs::create_directories(Host("base/a"));
  FolderTree tree("C:\\base");
  // Climbing paths are refused, and so are paths whose "." or ".." part would still stay inside.
  // Every call fails, and MakeFolders sets ERROR_INVALID_NAME.
  for (const std::string path : {"..\\outside\\x.txt", "a\\..\\..\\outside\\x.txt", "a/../../outside/x.txt",
                                 "a\\.\\x.txt", "..", "a\\.."}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(tree.Probe(path), FolderTree::TKind::Missing);
    EXPECT_FALSE(tree.MakeFolders(path));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    EXPECT_FALSE(Put(tree, path, "escaped"));
    EXPECT_FALSE(tree.Remove(path));
  }
  // A file that really exists outside is neither reported nor removed, and matching files outside
  // yields nothing.
  EXPECT_EQ(tree.Probe("..\\outside\\keep.txt"), FolderTree::TKind::Missing);
  EXPECT_FALSE(tree.Remove("..\\outside\\keep.txt"));
  EXPECT_TRUE(tree.FilesMatching("..\\outside", "*").empty());
  EXPECT_EQ(Outside(), std::vector<std::string>{"keep.txt"});
}

TEST_F(FolderTreeTest, SlashInsideAPartIsWalkedLikeABackslash) {
  fs::create_directories(Host("base/Real"));
  FolderTree tree("C:\\base");
  // The same as with "\", letter case ignored.
  EXPECT_TRUE(tree.MakeFolders("real/one\\two"));
  EXPECT_TRUE(Put(tree, "real/one/two\\x.txt", "inside"));
  EXPECT_EQ(Read(Host("base/Real/one/two/x.txt")), "inside");
  EXPECT_EQ(tree.Probe("REAL\\ONE/two/X.TXT"), FolderTree::TKind::File);
}

TEST_F(FolderTreeTest, PendingFilesAppearWholeOrNotAtAll) {
  Write(Host("base/Old.txt"), "old");
  FolderTree tree("C:\\base");
  {
    FolderTree::TPendingFile file;
    ASSERT_TRUE(tree.CreatePending("new.txt", "~pending.tmp", file));
    file.File().Write("half", 4);
    EXPECT_FALSE(fs::exists(Host("base/new.txt")));
  }  // never published: gone, under any name
  // Leaving the scope without Publish removes the pending file, so only Old.txt is left in base.
  EXPECT_EQ(std::distance(fs::directory_iterator(Host("base")), fs::directory_iterator()), 1);

  EXPECT_TRUE(Put(tree, "new.txt", "whole"));
  EXPECT_EQ(Read(Host("base/new.txt")), "whole");
  // A new name never replaces; a replacement keeps the old name's case.
  EXPECT_FALSE(Put(tree, "NEW.TXT", "again"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_EQ(Read(Host("base/new.txt")), "whole");
  // With replace set, the content lands under the existing name Old.txt.
  EXPECT_TRUE(Put(tree, "old.TXT", "replaced", true));
  EXPECT_EQ(Read(Host("base/Old.txt")), "replaced");
  EXPECT_EQ(tree.Probe("old.txt"), FolderTree::TKind::File);
  // Nothing else is left: no temporary name.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(Host("base"))) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Old.txt", "new.txt"}));
  // A pending file is published only in the folder it was made in.
  fs::create_directories(Host("base/other"));
  FolderTree::TPendingFile file;
  ASSERT_TRUE(tree.CreatePending("x.txt", "~pending.tmp", file));
  // A file made pending at the base's top level cannot be published into other, and no pending
  // file can be made in a missing folder.
  EXPECT_FALSE(tree.Publish(file, "other\\x.txt", false));
  EXPECT_FALSE(tree.CreatePending("missing\\x.txt", "~pending.tmp", file));

}

}  // namespace
}  // namespace vorn
