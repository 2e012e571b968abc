// The module's files all or none: a swap stopped at any step (as a kill
// would stop it) is finished or rolled back by the next run, and a rename
// that fails rolls back those already done; nothing is left beside them.
#include "app/ModuleSwap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "tests/support/ScratchFolder.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

struct Killed {};

class ModuleSwapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.emplace("vorn-swap");
    drive_ = scratch_->Point("VORN_DRIVE_C", "drive_c");
    fs::create_directories(drive_ / "VornZAV");
    fs::create_directories(drive_ / "Inst_Temp");
    // The old set: two files, a third that the new release adds.
    for (const char* name : {"Pontex.exe", "Librax.dll"}) Write(std::string("VornZAV/") + name, "old");
    for (const std::string& name : Names()) Write("Inst_Temp/" + name, "new");
  }

  static std::vector<std::string> Names() { return {"Pontex.exe", "Librax.dll", "Livella.exe"}; }
  ModuleSwap Swap() const { return ModuleSwap("C:\\VornZAV\\", Names()); }
  void Write(const std::string& relative, const std::string& text) const {
    test::ScratchFolder::Write(drive_ / relative, text);
  }

  // Every name with its content, nullopt when missing; and whether the
  // folder holds nothing else.
  std::map<std::string, std::optional<std::string>> Set() const {
    std::map<std::string, std::optional<std::string>> set;
    for (const std::string& name : Names()) {
      const fs::path path = drive_ / "VornZAV" / name;
      set[name] = fs::exists(path) ? std::optional(test::ScratchFolder::Read(path)) : std::nullopt;
    }
    return set;
  }
  std::map<std::string, std::optional<std::string>> OldSet() const {
    return {{"Pontex.exe", "old"}, {"Librax.dll", "old"}, {"Livella.exe", std::nullopt}};
  }
  std::map<std::string, std::optional<std::string>> NewSet() const {
    return {{"Pontex.exe", "new"}, {"Librax.dll", "new"}, {"Livella.exe", "new"}};
  }
  size_t FolderCount() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(drive_ / "VornZAV"), fs::directory_iterator()));
  }

  std::optional<test::ScratchFolder> scratch_;
  fs::path drive_;
};

// Stopped after each step: up to the last rename the journal says the swap
// was not done and the old set comes back; after the commit, the new set.
TEST_F(ModuleSwapTest, AKillAtAnyStepLeavesTheOldSetOrTheNewOne) {
  const size_t steps = Names().size() + 1;
  for (size_t killAt = 1; killAt <= steps; ++killAt) {
    SCOPED_TRACE(killAt);
    SetUp();
    ModuleSwap swap = Swap();
    swap.AfterRename = [&](size_t done) {
      if (done == killAt) throw Killed{};
    };
    EXPECT_THROW(swap.Install("C:\\Inst_Temp\\"), Killed);
    Swap().Recover();
    EXPECT_EQ(Set(), killAt < steps ? OldSet() : NewSet());
    EXPECT_EQ(FolderCount(), killAt < steps ? 2u : 3u) << "leftovers were not swept";
    scratch_.reset();
  }
}

TEST_F(ModuleSwapTest, ARenameThatFailsRollsBackTheOnesDone) {
  // Something that is not a file stands where the last one goes.
  fs::create_directories(drive_ / "VornZAV" / "Livella.exe" / "inside");
  fs::remove(drive_ / "VornZAV" / "Livella.exe" / "inside");
  EXPECT_FALSE(Swap().Install("C:\\Inst_Temp\\"));
  EXPECT_EQ(test::ScratchFolder::Read(drive_ / "VornZAV/Pontex.exe"), "old");
  EXPECT_EQ(test::ScratchFolder::Read(drive_ / "VornZAV/Librax.dll"), "old");
  EXPECT_EQ(FolderCount(), 3u);
}

TEST_F(ModuleSwapTest, ASourceMissingStagesNothing) {
  fs::remove(drive_ / "Inst_Temp" / "Librax.dll");
  EXPECT_FALSE(Swap().Install("C:\\Inst_Temp\\"));
  EXPECT_EQ(Set(), OldSet());
  EXPECT_EQ(FolderCount(), 2u);
}

#ifndef _WIN32
// A link planted at a staged name is removed, never written through.
TEST_F(ModuleSwapTest, ALinkAtAStagedNameIsSweptNotFollowed) {
  Write("elsewhere", "theirs");
  fs::create_symlink(drive_ / "elsewhere", drive_ / "VornZAV" / (std::string("Pontex.exe") + ModuleSwap::StagedSuffix));
  EXPECT_TRUE(Swap().Install("C:\\Inst_Temp\\"));
  EXPECT_EQ(Set(), NewSet());
  EXPECT_EQ(test::ScratchFolder::Read(drive_ / "elsewhere"), "theirs");
  EXPECT_EQ(FolderCount(), 3u);
}
#endif

}  // namespace
}  // namespace vorn
