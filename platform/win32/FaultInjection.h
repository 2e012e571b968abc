// Makes the Win32 calls the file services and the program start use fail as
// Windows makes them fail on a real machine (a file held by an antivirus
// scan, a start refused by policy), for the tests under wine, which has no
// antivirus, no policy and no elevation. For the Windows implementation and
// its tests only; nothing is injected unless a test asks.
#pragma once

#include <cstdint>

namespace vorn::win32 {

// (Named apart from the Win32 functions, whose names are macros.)
enum class TFaultCall {
  OpenForWriting,  // CreateFileW, opening a file for writing or deleting
  Rename,          // MoveFileExW
  Delete,          // DeleteFileW and RemoveDirectoryW
  Copy,            // CopyFileExW
  Start,           // ShellExecuteExW
  ReparsePoint,    // a name listed while a folder is emptied reads as a link
  OwnerAdministrators,  // a folder's owner reads as the Administrators group
  OwnerGuests,          // a folder's owner reads as the Guests group
};

// From the nth next call of that kind on (1 = the very next), times calls
// fail with the Windows error code given; the calls before and after go
// through. A reparse point or an owner takes no code.
void InjectFault(TFaultCall call, int nth, uint32_t error, int times = 1);
// Forgets every fault not yet used.
void ClearFaults();

// For the wrapped calls: true when this call must fail, with the thread's
// last error set to the injected code.
bool FaultNow(TFaultCall call);

// While alive, the faults injected meanwhile hold; after it, none.
class ScopedFaults {
 public:
  ScopedFaults() { ClearFaults(); }
  ~ScopedFaults() { ClearFaults(); }
  ScopedFaults(const ScopedFaults&) = delete;
  ScopedFaults& operator=(const ScopedFaults&) = delete;
};

}  // namespace vorn::win32
