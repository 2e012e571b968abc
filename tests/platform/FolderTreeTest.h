// A base folder for the folder tree's tests, with a folder beside it that
// no walk may reach.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/FolderTree.h"
#include "tests/platform/TempDrive.h"

namespace vorn::test {

class FolderTreeTest : public TempDrive {
 protected:
  void SetUp() override {
    TempDrive::SetUp();
    fs::create_directories(Host("base"));
    fs::create_directories(base_ / "outside");
    Write(base_ / "outside" / "keep.txt", "outside");
  }

  // A pending file with content, published as relative (or not).
  bool Put(FolderTree& tree, const std::string& relative, const std::string& content, bool replace = false) {
    FolderTree::TPendingFile file;
    if (!tree.CreatePending(relative, "~pending.tmp", file)) return false;
    file.File().Write(content.data(), content.size());
    return tree.Publish(file, relative, replace);
  }

  // Everything below the outside folder, which no walk may reach.
  std::vector<std::string> Outside() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(base_ / "outside")) {
      names.push_back(entry.path().lexically_relative(base_ / "outside").string());
    }
    return names;
  }
};

}  // namespace vorn::test
