// The module's files another program keeps from being replaced, and who
// keeps them. A POSIX host has no such lock: nothing is ever held there.
#include "platform/ProcessesHolding.h"

#include <gtest/gtest.h>

#include "TempDrive.h"
#include "platform/FileSystem.h"
#include "tests/support/HeldFile.h"
#include "tests/support/RealWindows.h"

namespace vorn {
namespace {

using test::TempDrive;
namespace fs = std::filesystem;

class ProcessesHoldingTest : public TempDrive {
 protected:
  void SetUp() override {
    TempDrive::SetUp();
    Write(Host("VornZAV/VornZAV.exe"), "old");
    Write(Host("VornZAV/Livella.exe"), "old");
  }
  const std::vector<std::string> files_ = {"C:\\VornZAV\\VornZAV.exe", "C:\\VornZAV\\Livella.exe",
                                           "C:\\VornZAV\\Missing.exe"};
};

TEST_F(ProcessesHoldingTest, AFileHeldOpenIsNamedUntilItIsLetGo) {
  EXPECT_TRUE(FilesHeld(files_).Empty());
#ifdef _WIN32
  test::HeldFile held(Host("VornZAV/Livella.exe"));
  EXPECT_EQ(FilesHeld(files_).Files, std::vector<std::string>{"C:\\VornZAV\\Livella.exe"});
  held.Release();
  EXPECT_TRUE(FilesHeld(files_).Empty());
#endif
}

#ifdef _WIN32
// The Restart Manager names the program; a running program's own image is
// held too, though it may be opened. Wine's Restart Manager knows nothing.
TEST_F(ProcessesHoldingTest, VORN_ON_REAL_WINDOWS(TheProgramHoldingAFileIsNamed)) {
  VORN_SKIP_UNDER_WINE("wine's Restart Manager lists no programs");
  test::HeldFile held(Host("VornZAV/Livella.exe"));
  const THeldFiles found = FilesHeld(files_);
  ASSERT_FALSE(found.Programs.empty());
  EXPECT_NE(found.Programs[0].find("vorn-hold-file"), std::string::npos) << found.Programs[0];
}
#endif

}  // namespace
}  // namespace vorn
