// A file busy for a moment (an antivirus scan, the indexer, a setup still
// closing) is waited for by every rename, deletion, copy and open for
// writing; a refusal that waiting cannot mend fails at once. Windows only.
#ifdef _WIN32
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "TempDrive.h"
#include "platform/FileSystem.h"
#include "platform/WinFile.h"
#include "platform/win32/FaultInjection.h"
#include "tests/support/HeldFile.h"

namespace vorn {
namespace {

using test::TempDrive;
using win32::TFaultCall;
namespace fs = std::filesystem;

// Each operation replaces or removes C:\target.txt ("old"); C:\new.txt
// holds "new".
struct Operation {
  const char* Name;
  TFaultCall Call;
  std::function<bool()> Run;
  const char* Done;  // the target's content afterwards; "" gone
};

void PrintTo(const Operation& operation, std::ostream* out) { *out << operation.Name; }

const Operation Operations[] = {
    {"Rename", TFaultCall::Rename, [] { return MoveFile("C:\\new.txt", "C:\\target.txt", true); }, "new"},
    {"Copy", TFaultCall::Copy, [] { return CopyFile("C:\\new.txt", "C:\\target.txt", true); }, "new"},
    {"CopyPutInPlace", TFaultCall::Rename, [] { return CopyFile("C:\\new.txt", "C:\\target.txt", true); }, "new"},
    {"Delete", TFaultCall::Delete, [] { return DeleteFile("C:\\target.txt"); }, ""},
    {"OpenForWriting", TFaultCall::OpenForWriting,
     [] {
       WinFile file;
       if (!file.TryOpen("C:\\target.txt", FileOpen::CreateAlways)) return false;
       file.Write("new", 3);
       return true;
     },
     "new"},
};

struct Fault {
  const char* Name;
  uint32_t Error;
  int Times;
  bool Done;  // the operation succeeds in the end
};

void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.Name; }

const Fault Faults[] = {
    {"SharingViolationForAMoment", 32, 3, true},
    {"LockViolationForAMoment", 33, 3, true},
    {"PendingDeleteForAMoment", 303, 3, true},
    {"SharingViolationForGood", 32, 1000, false},
    // Not waited for (no second try), except by a rename: Windows refuses a
    // rename over a file another program has open with "access denied".
    {"AccessDenied", 5, 1, false},
};

class RetryTest : public TempDrive, public ::testing::WithParamInterface<std::tuple<Operation, Fault>> {
 protected:
  void SetUp() override {
    TempDrive::SetUp();
    Write(Host("target.txt"), "old");
    Write(Host("new.txt"), "new");
  }
  std::string Target() const { return fs::exists(Host("target.txt")) ? Read(Host("target.txt")) : ""; }
  win32::ScopedFaults faults_;
};

TEST_P(RetryTest, WaitsOutABusyFileAndNothingElse) {
  const auto& [operation, fault] = GetParam();
  win32::InjectFault(operation.Call, 1, fault.Error, fault.Times);
  // A fault for a few calls ends before the tries do; one injected once
  // would let a second try through, so failing shows none was made.
  const bool done = operation.Run();
  EXPECT_EQ(done, fault.Done || (fault.Error == 5 && operation.Call == TFaultCall::Rename));
  if (done) {
    EXPECT_EQ(Target(), operation.Done) << "only the old or the new, never a mix";
  } else {
    EXPECT_EQ(GetLastError(), static_cast<int>(fault.Error));
    EXPECT_EQ(Target(), "old");
  }
}

INSTANTIATE_TEST_SUITE_P(Calls, RetryTest, ::testing::Combine(::testing::ValuesIn(Operations), ::testing::ValuesIn(Faults)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).Name) + "_" + std::get<1>(info.param).Name;
                         });

// A real holder: another process has the target open without delete or
// write sharing. Held throughout, the operation fails with the system's
// sharing violation and the target keeps its content; let go while the
// operation waits, the operation goes through.
class HeldTargetTest : public TempDrive, public ::testing::WithParamInterface<std::tuple<Operation, bool>> {};

TEST_P(HeldTargetTest, AHolderThatLetsGoInTimeIsWaitedFor) {
  const auto& [operation, letsGo] = GetParam();
  Write(Host("target.txt"), "old");
  Write(Host("new.txt"), "new");
  test::HeldFile held(Host("target.txt"));
  std::thread release;
  if (letsGo) {
    release = std::thread([&held] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      held.Release();
    });
  }
  const bool done = operation.Run();
  if (release.joinable()) release.join();
  held.Release();
  EXPECT_EQ(done, letsGo);
  if (!letsGo) {
    // A rename over the held file: "access denied", as on Windows.
    EXPECT_EQ(GetLastError(), operation.Call == TFaultCall::Rename ? ERROR_ACCESS_DENIED : ERROR_SHARING_VIOLATION);
    EXPECT_EQ(Read(Host("target.txt")), "old");
    try {
      WinFile("C:\\target.txt", FileOpen::ReadWrite);
    } catch (const FileError&) {
      ADD_FAILURE() << "the holder let go, yet the file does not open";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Holders, HeldTargetTest,
                         ::testing::Combine(::testing::Values(Operations[0], Operations[3], Operations[4]),
                                            ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).Name) +
                                  (std::get<1>(info.param) ? "_LetGo" : "_HeldThroughout");
                         });

// What a failed open for writing raises carries the system's words.
class BusyFileTest : public TempDrive {};

TEST_F(BusyFileTest, FailsWithTheSystemsMessage) {
  win32::ScopedFaults faults;
  Write(Host("target.txt"), "old");
  win32::InjectFault(TFaultCall::OpenForWriting, 1, 32, 1000);
  try {
    WinFile("C:\\target.txt", FileOpen::ReadWrite);
    ADD_FAILURE() << "opened";
  } catch (const FileError& error) {
    EXPECT_EQ(error.Code(), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(std::string(error.what()), SysErrorMessage(ERROR_SHARING_VIOLATION) + " (C:\\target.txt)");
  }
}

}  // namespace
}  // namespace vorn
#endif
