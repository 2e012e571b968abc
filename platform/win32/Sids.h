// Security identifiers as bytes, for the Windows implementation only (the
// Win32 types stay in the .cpp).
#pragma once

#include <vector>

namespace vorn::win32 {

// A well-known SID (a WELL_KNOWN_SID_TYPE value); empty when it cannot be made.
std::vector<unsigned char> WellKnownSid(int type);
// The process token's TOKEN_USER (the user's SID inside); empty on failure.
std::vector<unsigned char> CurrentTokenUser();

}  // namespace vorn::win32
