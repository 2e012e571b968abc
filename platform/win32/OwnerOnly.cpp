/*
 * Builds, once per object, a protected access list that gives the process user full control and
 * gives Administrators and SYSTEM read and run, inherited by children. The list is used in three
 * ways: as SECURITY_ATTRIBUTES at creation, applied to an open handle, or as the basis for an
 * owner check. The constructor does all the work and sets ready only when every step succeeds.
 * Each public method checks ready first and otherwise returns null or false. State lives on the
 * heap, so the attributes, descriptor and ACL that point into one another keep their addresses.
 */
#include "platform/win32/OwnerOnly.h"

#include <vector>

#include "platform/win32/FaultInjection.h"

#include <windows.h>
#include <aclapi.h>

namespace vorn {

namespace {

// Returns the SID in a buffer cut to its real length, or an empty vector when it cannot be built;
// the constructor treats empty as failure.
std::vector<unsigned char> WellKnownSid(WELL_KNOWN_SID_TYPE type) {
  std::vector<unsigned char> sid(SECURITY_MAX_SID_SIZE);
  DWORD size = static_cast<DWORD>(sid.size());
  if (!CreateWellKnownSid(type, nullptr, sid.data(), &size)) return {};
  sid.resize(size);
  return sid;
}

}  // namespace

struct OwnerOnly::State {
  std::vector<unsigned char> user;
  std::vector<unsigned char> administrators = WellKnownSid(WinBuiltinAdministratorsSid);
  std::vector<unsigned char> system = WellKnownSid(WinLocalSystemSid);
  // An elevated run: the token has the Administrators group enabled, and
  // Windows makes that group, not the user, the owner of what it creates.
  bool elevated = false;
  std::vector<unsigned char> acl;
  SECURITY_DESCRIPTOR descriptor{};
  SECURITY_ATTRIBUTES attributes{};
  bool ready = false;

  // Reads the SID inside the TOKEN_USER block taken from the token, so it is meaningful only after
  // the constructor has filled user, which ready implies.
  PSID Sid() const { return reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid; }
  PSID Administrators() { return administrators.data(); }
  PSID System() { return system.data(); }
};

// The rights: the user full control; Administrators and SYSTEM reading and
// running, so that a setup elevated under another administrator's account
// (or running as SYSTEM) can read what it was unpacked with, but nobody
// else can write there. Inherited by everything made inside.
OwnerOnly::OwnerOnly() : state_(std::make_unique<State>()) {
  State& s = *state_;
  if (s.administrators.empty() || s.system.empty()) return;
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
  DWORD size = 0;
  // This call has no buffer and only reports the size needed; if even that fails, size stays 0 and
  // the second call is skipped.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  s.user.resize(size);
  const bool known = size > 0 && GetTokenInformation(token, TokenUser, s.user.data(), size, &size);
  CloseHandle(token);
  if (!known) return;
  BOOL member = FALSE;
  // Membership counts only when the group is enabled in the token, and OwnsObject relies on this
  // to accept an owner of Administrators.
  s.elevated = CheckTokenMembership(nullptr, s.Administrators(), &member) && member;
  const DWORD inherit = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
  constexpr DWORD kReadAndRun = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;
  // Makes room for the header, three ACEs and three SIDs: a 28-byte user SID, 16 bytes for
  // Administrators and 12 for SYSTEM give 8 + 3·12 + 56 = 100 bytes.
  s.acl.resize(sizeof(ACL) + 3 * sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(s.Sid()) +
               GetLengthSid(s.Administrators()) + GetLengthSid(s.System()));
  auto* acl = reinterpret_cast<ACL*>(s.acl.data());
  // Any failed step leaves ready false. SE_DACL_PROTECTED keeps the parent's inheritable entries
  // out of anything created with these attributes.
  if (!InitializeAcl(acl, static_cast<DWORD>(s.acl.size()), ACL_REVISION) ||
      !AddAccessAllowedAceEx(acl, ACL_REVISION, inherit, FILE_ALL_ACCESS, s.Sid()) ||
      !AddAccessAllowedAceEx(acl, ACL_REVISION, inherit, kReadAndRun, s.Administrators()) ||
      !AddAccessAllowedAceEx(acl, ACL_REVISION, inherit, kReadAndRun, s.System()) ||
      !InitializeSecurityDescriptor(&s.descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&s.descriptor, TRUE, acl, FALSE) ||
      !SetSecurityDescriptorControl(&s.descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
    return;
  }
  s.attributes.nLength = sizeof s.attributes;
  s.attributes.lpSecurityDescriptor = &s.descriptor;
  s.attributes.bInheritHandle = FALSE;
  s.ready = true;
}

OwnerOnly::~OwnerOnly() = default;

bool OwnerOnly::Ready() const { return state_->ready; }

bool OwnerOnly::Elevated() const { return state_->elevated; }

void* OwnerOnly::Attributes() { return state_->ready ? &state_->attributes : nullptr; }

bool OwnerOnly::OwnsObject(void* handle) const {
  if (!state_->ready) return false;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(static_cast<HANDLE>(handle), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                      nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  // The tests' seam: wine keeps no owners of its own.
  const std::vector<unsigned char> guests = WellKnownSid(WinBuiltinGuestsSid);
  if (win32::FaultNow(win32::TFaultCall::OwnerAdministrators)) owner = state_->Administrators();
  if (win32::FaultNow(win32::TFaultCall::OwnerGuests)) owner = const_cast<unsigned char*>(guests.data());
  const bool mine = owner != nullptr && (EqualSid(owner, state_->Sid()) ||
                                         (state_->elevated && EqualSid(owner, state_->Administrators())));
  // The descriptor is freed only after the comparison, because owner points into it.
  LocalFree(descriptor);
  return mine;
}

bool OwnerOnly::ApplyTo(void* handle) {
  if (!state_->ready) return false;
  // Only the DACL is replaced and the owner is left unchanged; the protected flag drops entries
  // inherited from the parent.
  return SetSecurityInfo(static_cast<HANDLE>(handle), SE_FILE_OBJECT,
                         DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                         reinterpret_cast<ACL*>(state_->acl.data()), nullptr) == ERROR_SUCCESS;
}

}  // namespace vorn
