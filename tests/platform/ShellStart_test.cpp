// The program start through the shell: why a start failed comes back as
// the system's code, and a started program can be waited for.
#include "platform/ShellStart.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "TempDrive.h"
#include "platform/FileSystem.h"

#ifdef _WIN32
#include "platform/win32/FaultInjection.h"
#include "tests/support/HeldFile.h"
#endif

namespace vorn {
namespace {

using test::TempDrive;
namespace fs = std::filesystem;

class ShellStartTest : public TempDrive {};

TEST_F(ShellStartTest, AMissingProgramOrFolderIsSaid) {
  fs::create_directories(Host("Dbe_2018"));
  EXPECT_EQ(ShellStart("C:\\Dbe_2018\\Setup.exe", "", "C:\\Dbe_2018").Error(), ERROR_FILE_NOT_FOUND);
  // Windows tells a missing folder apart; the POSIX start says "not found".
  const StartedProgram noFolder = ShellStart("C:\\Missing\\Setup.exe", "", "C:\\Missing");
  EXPECT_FALSE(noFolder.Started());
  EXPECT_TRUE(noFolder.Error() == ERROR_PATH_NOT_FOUND || noFolder.Error() == ERROR_FILE_NOT_FOUND) << noFolder.Error();
}

#ifdef _WIN32
// What Windows answers when the user refuses elevation (1223), elevation
// is needed (740), a policy (1260) or application control (577) blocks
// the program, or the antivirus does (225).
class ShellStartRefusedTest : public TempDrive, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(ShellStartRefusedTest, TheSystemsCodeComesBack) {
  win32::ScopedFaults faults;
  Write(Host("Dbe_2018/Setup.exe"), "MZ");
  win32::InjectFault(win32::TFaultCall::Start, 1, GetParam());
  const StartedProgram program = ShellStart("C:\\Dbe_2018\\Setup.exe", "", "C:\\Dbe_2018");
  EXPECT_FALSE(program.Started());
  EXPECT_EQ(program.Error(), static_cast<int>(GetParam()));
  EXPECT_TRUE(program.WaitForEnd(0));
  EXPECT_FALSE(StartErrorText(static_cast<int>(GetParam())).empty());
}

INSTANTIATE_TEST_SUITE_P(Codes, ShellStartRefusedTest, ::testing::Values(1223u, 740u, 1260u, 577u, 225u));

// A started program is kept: waiting for its end works.
TEST_F(ShellStartTest, AStartedProgramCanBeWaitedFor) {
  Write(Host("held.txt"), "x");
  const fs::path program = (fs::path(VORN_TEST_BUILD_DIR) / "tests" / "vorn-hold-file.exe").make_preferred();
  const fs::path signal = Host("go");
  const StartedProgram started =
      ShellStart(program.string(), "\"" + Host("held.txt").string() + "\" \"" + signal.string() + "\"", "C:\\");
  ASSERT_TRUE(started.Started()) << started.Error();
  fs::path ready = signal;
  ready += ".ready";
  for (int i = 0; i < 1000 && !fs::exists(ready); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(started.WaitForEnd(0));
  Write(signal, "go");
  EXPECT_TRUE(started.WaitForEnd(20000));
}
#else
// The program stays this process's child: waiting for its end works.
TEST_F(ShellStartTest, AStartedProgramCanBeWaitedFor) {
  Write(Host("slow.sh"), "#!/bin/sh\nwhile [ ! -e go ]; do sleep 0.02; done\n");
  const StartedProgram started = ShellStart("C:\\slow.sh", "", "C:\\");
  ASSERT_TRUE(started.Started()) << started.Error();
  EXPECT_FALSE(started.WaitForEnd(50));
  Write(Host("go"), "");
  EXPECT_TRUE(started.WaitForEnd(20000));
  EXPECT_TRUE(started.WaitForEnd(0));
}
#endif

}  // namespace
}  // namespace vorn
