/*
 * Builds security identifiers as plain byte vectors: a well-known SID from its type, or the
 * current process token's user record; both come back empty on failure.
 */
#include "platform/win32/Sids.h"

#include <windows.h>

namespace vorn::win32 {

std::vector<unsigned char> WellKnownSid(int type) {
  std::vector<unsigned char> sid(SECURITY_MAX_SID_SIZE);
  DWORD size = static_cast<DWORD>(sid.size());
  if (!CreateWellKnownSid(static_cast<WELL_KNOWN_SID_TYPE>(type), nullptr, sid.data(), &size)) return {};
  sid.resize(size);
  return sid;
}

std::vector<unsigned char> CurrentTokenUser() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  // This first call only asks for the size and is expected to fail; a size of zero then counts as
  // failure.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> user(size);
  const bool known = size > 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size);
  CloseHandle(token);
  if (!known) user.clear();
  return user;
}

}  // namespace vorn::win32
