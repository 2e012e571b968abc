// A protected access list set through a handle opened on the object itself
// (a reparse point is opened, not followed, and refused).
#include "platform/Rights.h"

#include <vector>

#include "platform/win32/Sids.h"
#include "platform/win32/Wide.h"

#include <windows.h>
#include <aclapi.h>

namespace vorn {

// Builds a protected DACL that gives the user, Administrators and SYSTEM full control, plus a
// Users entry chosen by kind. It sets the DACL through a handle on the object itself and returns
// false if any SID, the list or the handle fails.
bool SetProductRights(const std::string& path, ProductItem kind) {
  const auto host = HostW(path);
  if (!host) return false;
  const std::vector<unsigned char> user = win32::CurrentTokenUser();
  std::vector<unsigned char> administrators = win32::WellKnownSid(WinBuiltinAdministratorsSid);
  std::vector<unsigned char> system = win32::WellKnownSid(WinLocalSystemSid);
  std::vector<unsigned char> users = win32::WellKnownSid(WinBuiltinUsersSid);
  if (user.empty() || administrators.empty() || system.empty() || users.empty()) return false;
  PSID self = reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;

  const bool folder = kind == ProductItem::Folder || kind == ProductItem::SecretFolder ||
                      kind == ProductItem::ArchiveFolder;
  const bool secret = kind == ProductItem::SecretFolder || kind == ProductItem::Secret;
  // Files get no inheritance flags, while folders pass every entry on to what is made inside them.
  const DWORD inherit = folder ? OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE : 0;
  constexpr DWORD kReadAndRun = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;
  constexpr DWORD kModify = FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | DELETE;
  // The buffer has room for four ACEs, so the secret kinds, which add only three, leave some
  // spare.
  std::vector<unsigned char> buffer(sizeof(ACL) + 4 * sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(self) +
                                    administrators.size() + system.size() + users.size());
  auto* acl = reinterpret_cast<ACL*>(buffer.data());
  bool built = InitializeAcl(acl, static_cast<DWORD>(buffer.size()), ACL_REVISION) &&
               AddAccessAllowedAceEx(acl, ACL_REVISION, inherit, FILE_ALL_ACCESS, self) &&
               AddAccessAllowedAceEx(acl, ACL_REVISION, inherit, FILE_ALL_ACCESS, administrators.data()) &&
               AddAccessAllowedAceEx(acl, ACL_REVISION, inherit, FILE_ALL_ACCESS, system.data());
  // Secret kinds get no Users entry. ArchiveFolder and ArchiveTable let Users read, write, run and
  // delete. Every other kind lets Users read and run: a Folder gets inheritance plus read and run,
  // and an ArchiveTable gets modify without inheritance.
  if (built && !secret) {
    const bool shared = kind == ProductItem::ArchiveFolder || kind == ProductItem::ArchiveTable;
    const DWORD others = shared ? kModify : kReadAndRun;
    built = AddAccessAllowedAceEx(acl, ACL_REVISION, inherit, others, users.data());
  }
  if (!built) return false;

  // Backup semantics lets a folder open, and the reparse flag opens a link itself rather than its
  // target.
  HANDLE object = CreateFileW(host->c_str(), READ_CONTROL | WRITE_DAC,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (object == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  // A reparse point is refused here, so the rights are never set on a link.
  bool done = GetFileInformationByHandle(object, &info) && !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
  done = done && SetSecurityInfo(object, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                 nullptr, nullptr, acl, nullptr) == ERROR_SUCCESS;
  // The handle is closed on both the success and the failure path.
  CloseHandle(object);
  return done;
}

}  // namespace vorn
