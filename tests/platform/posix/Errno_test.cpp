// The Windows codes the POSIX host part reports for the C library's errors.
#include "platform/posix/Errno.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/FileSystem.h"
#include "platform/Socket.h"

namespace vorn {
namespace {

// Only these two file errors are checked here; the socket errors have their own test below.
TEST(FileErrors, HostErrorsMapToWindowsCodes) {
  EXPECT_EQ(WinErrorFromErrno(ENOSPC), ERROR_DISK_FULL);
  EXPECT_EQ(WinErrorFromErrno(EACCES), ERROR_ACCESS_DENIED);
}

TEST(SocketErrors, HostErrorsMapToWindowsSocketsNumbers) {
  struct Case {
    int Errno;
    int Code;
  };
  // Two host errors may share one code: EPIPE and ESHUTDOWN both give 10058.
  for (Case c : {Case{ECONNREFUSED, 10061}, Case{ETIMEDOUT, 10060}, Case{ECONNRESET, 10054},
                 Case{ECONNABORTED, 10053}, Case{EPIPE, 10058}, Case{ESHUTDOWN, 10058}, Case{ENETUNREACH, 10051},
                 Case{EHOSTUNREACH, 10065}, Case{EADDRINUSE, 10048}, Case{EADDRNOTAVAIL, 10049},
                 Case{EMFILE, 10024}, Case{EINVAL, 10022}, Case{EACCES, 10013}, Case{EINTR, 10004},
                 Case{ENOTSOCK, 10038}, Case{EWOULDBLOCK, 10035}}) {
    EXPECT_EQ(SocketErrorFromErrno(c.Errno), c.Code) << c.Errno;
    // Every code the mapping produces must also have a non-empty text, so an error shown to the
    // user is never blank.
    EXPECT_FALSE(SocketErrorText(c.Code).empty()) << c.Code;
  }
}

}  // namespace
}  // namespace vorn
