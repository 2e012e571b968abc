// Private folders on Windows: the folder's rights are its owner's alone,
// not inherited from the parent; wine keeps no rights to read back.
#include "platform/PrivateFolder.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/platform/TempDrive.h"
#include "tests/support/RealWindows.h"

#include <windows.h>
#include <aclapi.h>

namespace vorn {
namespace {

using test::TempDrive;

class Win32PrivateFolderTest : public TempDrive {};

// A protected list of rights with one entry, the user's: made so, and an
// existing folder that inherited its parent's rights made so too.
TEST_F(Win32PrivateFolderTest, VORN_ON_REAL_WINDOWS(OnlyTheOwnerHasRights)) {
  VORN_SKIP_UNDER_WINE("wine keeps no access rights on files");
  ASSERT_TRUE(CreateDirectoryW(Host("Inherited").wstring().c_str(), nullptr));
  for (const char* name : {"C:\\Inst_Temp", "C:\\Inherited"}) {
    ASSERT_EQ(MakePrivateFolder(name), PrivateFolderState::Private) << name;
    const std::wstring host = Host(std::string(name).substr(3)).wstring();
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL rights = nullptr;
    ASSERT_EQ(GetNamedSecurityInfoW(host.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &rights,
                                    nullptr, &descriptor),
              ERROR_SUCCESS)
        << name;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PROTECTED) << name;
    ASSERT_NE(rights, nullptr) << name;
    ASSERT_EQ(rights->AceCount, 1) << name;
    void* entry = nullptr;
    ASSERT_TRUE(GetAce(rights, 0, &entry));
    EXPECT_EQ(static_cast<ACCESS_ALLOWED_ACE*>(entry)->Header.AceType, ACCESS_ALLOWED_ACE_TYPE) << name;
    LocalFree(descriptor);
  }
}

}  // namespace
}  // namespace vorn
