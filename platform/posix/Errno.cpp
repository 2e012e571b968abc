// The Windows codes for the C library's errno values: what the POSIX host
// reports, as the interfaces above it report it.
#include "platform/posix/Errno.h"

#include <cerrno>

#include "platform/FileSystem.h"
#include "platform/Socket.h"

namespace vorn {

// Each errno value maps to one Windows code, and anything unlisted becomes ERROR_GEN_FAILURE, so
// every result has its own text in SysErrorMessage.
int WinErrorFromErrno(int error) {
  switch (error) {
    case 0: return 0;
    // FailErrno in the file services refines this to ERROR_PATH_NOT_FOUND when the parent folder
    // is missing.
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    // A folder given where a file is expected reads as access denied, which is also how DeleteFile
    // and CopyHostFile report it.
    case EISDIR: return ERROR_ACCESS_DENIED;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOEXEC: return ERROR_BAD_FORMAT;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    // CopyHostFile turns this into ERROR_FILE_EXISTS when a copy finds its name taken.
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOSPC: return ERROR_DISK_FULL;
#ifdef EDQUOT
    case EDQUOT: return ERROR_DISK_FULL;
#endif
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EILSEQ: return ERROR_INVALID_NAME;
    default: return ERROR_GEN_FAILURE;
  }
}

// Several errno values may share one socket number: EACCES and EPERM both become WSAEACCES, and
// EMFILE and ENFILE both become WSAEMFILE.
int SocketErrorFromErrno(int err) {
  switch (err) {
    case EINTR: return WSAEINTR;
    case EBADF: return WSAEBADF;
    case EACCES: case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE: case ENFILE: return WSAEMFILE;
    // Where EWOULDBLOCK and EAGAIN are one value, this case covers both.
    case EWOULDBLOCK: return WSAEWOULDBLOCK;
    case EINPROGRESS: return WSAEINPROGRESS;
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EDESTADDRREQ: return WSAEDESTADDRREQ;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTOTYPE: return WSAEPROTOTYPE;
    case ENOPROTOOPT: return WSAENOPROTOOPT;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
#ifdef ESOCKTNOSUPPORT
    case ESOCKTNOSUPPORT: return WSAESOCKTNOSUPPORT;
#endif
    case EOPNOTSUPP: return WSAEOPNOTSUPP;
#ifdef EPFNOSUPPORT
    case EPFNOSUPPORT: return WSAEPFNOSUPPORT;
#endif
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return WSAENETRESET;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET: return WSAECONNRESET;
    // Running out of memory is reported as running out of buffers.
    case ENOBUFS: case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    // Writing to a socket that can no longer send reads as shut down, the same number ESHUTDOWN
    // gets.
    case EPIPE: return WSAESHUTDOWN;
#ifdef ESHUTDOWN
    case ESHUTDOWN: return WSAESHUTDOWN;
#endif
#ifdef ETOOMANYREFS
    case ETOOMANYREFS: return WSAETOOMANYREFS;
#endif
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case ELOOP: return WSAELOOP;
    case ENAMETOOLONG: return WSAENAMETOOLONG;
#ifdef EHOSTDOWN
    case EHOSTDOWN: return WSAEHOSTDOWN;
#endif
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    case ENOTEMPTY: return WSAENOTEMPTY;
    default: return err;
  }
}

}  // namespace vorn
