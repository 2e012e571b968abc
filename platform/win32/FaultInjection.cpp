#include "platform/win32/FaultInjection.h"

#include <mutex>
#include <vector>

#include <windows.h>

namespace vorn::win32 {

namespace {

struct Fault {
  TFaultCall Call;
  int Skip;   // calls still to go through first
  int Times;  // calls still to fail
  uint32_t Error;
};

// The one table of the seam: tests fill it, the wrapped calls read it
// (from the extraction's threads too).
struct Faults {
  std::mutex Lock;
  std::vector<Fault> Pending;
};

Faults& Table() {
  static Faults faults;
  return faults;
}

}  // namespace

void InjectFault(TFaultCall call, int nth, uint32_t error, int times) {
  Faults& faults = Table();
  const std::lock_guard<std::mutex> lock(faults.Lock);
  faults.Pending.push_back({call, nth > 1 ? nth - 1 : 0, times, error});
}

void ClearFaults() {
  Faults& faults = Table();
  const std::lock_guard<std::mutex> lock(faults.Lock);
  faults.Pending.clear();
}

bool FaultNow(TFaultCall call) {
  Faults& faults = Table();
  const std::lock_guard<std::mutex> lock(faults.Lock);
  for (auto it = faults.Pending.begin(); it != faults.Pending.end(); ++it) {
    if (it->Call != call) continue;
    if (it->Skip > 0) {
      --it->Skip;
      return false;
    }
    const uint32_t error = it->Error;
    if (--it->Times <= 0) faults.Pending.erase(it);
    ::SetLastError(error);
    return true;
  }
  return false;
}

}  // namespace vorn::win32
