// The one rule for a file that is busy for a moment. An antivirus scan, the
// indexer, a backup agent or a setup still closing holds a freshly written
// file open for a short while; Windows then refuses a rename, a deletion, a
// copy or an open for writing with a sharing or lock violation, or with
// "access denied" while the file waits to be deleted. Such a call is tried
// again with growing pauses, for about two seconds in all, before its error
// stands. For the Windows implementation only.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/win32/FaultInjection.h"

namespace vorn::win32 {

// True for the errors worth waiting out: a sharing violation, a lock
// violation, a pending delete, and "access denied" when the system says the
// object waits to be deleted; for a rename any "access denied", as Windows
// refuses so a rename over a file another program has open. Read right
// after the failed call.
bool IsTransient(TFaultCall call, uint32_t error);

// Runs attempt (true: done; false: failed, with the thread's last error
// set) until it succeeds, fails with an error that is not transient, or the
// time is up. The fault seam of the call's kind is consulted before every
// try. The last error is the call's own when it fails.
bool Retrying(TFaultCall call, const std::function<bool()>& attempt);

// The pauses between tries, in milliseconds; their sum is the wait.
constexpr int RetryPausesMs[] = {25, 50, 75, 100, 150, 200, 250, 300, 350, 500};

}  // namespace vorn::win32
