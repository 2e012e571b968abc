// Product rights on Windows: a protected access list, nothing inherited
// from the parent; the user, Administrators and SYSTEM full control, Users
// reading (modifying in the archive), no one else for a secret. Wine keeps
// no access rights to read back, so the list is checked on real Windows;
// under wine the calls must still succeed and never go through a link.
#include "platform/Rights.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/FileSystem.h"
#include "platform/WinFile.h"
#include "tests/platform/TempDrive.h"
#include "tests/support/RealWindows.h"

#include <windows.h>
#include <aclapi.h>

namespace vorn {
namespace {

using test::TempDrive;

struct RightsCase {
  const char* Name;
  ProductItem Kind;
  bool Folder;
  DWORD UsersMask;  // 0: Users have no entry
};

class Win32RightsTest : public TempDrive, public ::testing::WithParamInterface<RightsCase> {
 protected:
  void Make(const RightsCase& c) {
    if (c.Folder) {
      ASSERT_TRUE(CreateDir("C:\\item"));
    } else {
      ReplaceFileContent("C:\\item", "x");
    }
    ASSERT_TRUE(SetProductRights("C:\\item", c.Kind));
  }
};

TEST_P(Win32RightsTest, SetOnEveryHost) { Make(GetParam()); }

TEST_P(Win32RightsTest, VORN_ON_REAL_WINDOWS(AProtectedListOfFourOrThree)) {
  VORN_SKIP_UNDER_WINE("wine keeps no access rights on files");
  const RightsCase& c = GetParam();
  Make(c);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PACL rights = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoW(Host("item").wstring().c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, &rights, nullptr, &descriptor),
            ERROR_SUCCESS);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
  EXPECT_TRUE(control & SE_DACL_PROTECTED);
  ASSERT_NE(rights, nullptr);
  EXPECT_EQ(rights->AceCount, c.UsersMask ? 4u : 3u);
  unsigned char usersSid[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof usersSid;
  ASSERT_TRUE(CreateWellKnownSid(WinBuiltinUsersSid, nullptr, usersSid, &size));
  for (DWORD i = 0; i < rights->AceCount; ++i) {
    void* entry = nullptr;
    ASSERT_TRUE(GetAce(rights, i, &entry));
    auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    if (EqualSid(&ace->SidStart, usersSid)) {
      EXPECT_EQ(ace->Mask & ~SYNCHRONIZE, c.UsersMask & ~SYNCHRONIZE);
    }
  }
  LocalFree(descriptor);
}

constexpr DWORD kReadAndRun = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;
constexpr DWORD kModify = FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | DELETE;

INSTANTIATE_TEST_SUITE_P(Kinds, Win32RightsTest,
                         ::testing::Values(RightsCase{"Folder", ProductItem::Folder, true, kReadAndRun},
                                           RightsCase{"Program", ProductItem::Program, false, kReadAndRun},
                                           RightsCase{"Setting", ProductItem::Setting, false, kReadAndRun},
                                           RightsCase{"SecretFolder", ProductItem::SecretFolder, true, 0},
                                           RightsCase{"Secret", ProductItem::Secret, false, 0},
                                           RightsCase{"ArchiveFolder", ProductItem::ArchiveFolder, true, kModify},
                                           RightsCase{"ArchiveTable", ProductItem::ArchiveTable, false, kModify}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace vorn
