// The Windows codes for errno values, for the POSIX host part alone.
#pragma once

namespace vorn {

// The Windows code for an errno value of the C library.
int WinErrorFromErrno(int error);
// The Windows Sockets number for an errno value of the host's sockets.
// Values without a counterpart are returned unchanged (and so have no text).
int SocketErrorFromErrno(int err);

}  // namespace vorn
