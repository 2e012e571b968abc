// Emptying the private folder never reaches through a link, and on Windows
// the folder is accepted and given its rights as an elevated run needs.
#include "platform/PrivateFolder.h"

#include <gtest/gtest.h>

#include "TempDrive.h"
#include "platform/FileSystem.h"
#include "platform/WinFile.h"
#include "tests/support/HostShell.h"
#include "tests/support/RealWindows.h"

#ifdef _WIN32
#include "platform/win32/FaultInjection.h"
#include "platform/win32/OwnerOnly.h"

#include <windows.h>
#include <aclapi.h>
#undef DeleteFile
#undef SetFileAttributes
#endif

namespace vorn {
namespace {

using test::TempDrive;
namespace fs = std::filesystem;

class PrivateFolderTest : public TempDrive {
 protected:
  // A link made by the host: under wine a Windows program cannot make one,
  // but the host's symbolic links show as reparse points.
  static void PlantLink(const fs::path& target, const fs::path& link) {
    ASSERT_EQ(test::RunHostScript("ln -s " + test::BashQuoted(test::HostPath(target)) + " " +
                                  test::BashQuoted(test::HostPath(link)))
                  .Status,
              0);
  }
};

TEST_F(PrivateFolderTest, MadeOrKeptOnlyWhenItCanBeTheUsersAlone) {
  ASSERT_TRUE(CreateDir("C:\\Temp"));
  ASSERT_TRUE(CreateDir("C:\\Temp\\Ours"));
  WinFile("C:\\Temp\\afile", FileOpen::CreateAlways).Write("x", 1);
  struct Case {
    const char* Path;
    PrivateFolderState State;
    bool FolderAfter;
  };
  const Case cases[] = {
      {"C:\\Temp\\Inst_Temp", PrivateFolderState::Private, true},    // missing: made
      {"C:\\Temp\\Inst_Temp\\", PrivateFolderState::Private, true},  // again, as it is now
      {"C:\\Temp\\Ours", PrivateFolderState::Private, true},         // the user's own
      {"C:\\Temp\\afile", PrivateFolderState::NotAFolder, false},    // a file stays a file
      {"C:\\Missing\\Inst_Temp", PrivateFolderState::NotCreated, false},
      {"", PrivateFolderState::NotCreated, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MakePrivateFolder(c.Path), c.State) << c.Path;
    EXPECT_EQ(DirectoryExists(c.Path), c.FolderAfter) << c.Path;
  }
  EXPECT_TRUE(FileExists("C:\\Temp\\afile"));
}

TEST_F(PrivateFolderTest, EmptyingRemovesEverythingInsideReadOnlyIncluded) {
  ASSERT_EQ(MakePrivateFolder("C:\\Inst_Temp"), PrivateFolderState::Private);
  ASSERT_TRUE(ForceDirectories("C:\\Inst_Temp\\Dbe_2018\\Sub"));
  for (const char* file : {"C:\\Inst_Temp\\ZAV.ZIP", "C:\\Inst_Temp\\Dbe_2018\\Setup.exe",
                           "C:\\Inst_Temp\\Dbe_2018\\Sub\\ro.txt"}) {
    WinFile(file, FileOpen::CreateAlways).Write("x", 1);
  }
  ASSERT_TRUE(SetFileAttributes("C:\\Inst_Temp\\Dbe_2018\\Sub\\ro.txt", FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(SetFileAttributes("C:\\Inst_Temp\\ZAV.ZIP", FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(EmptyFolder("C:\\Inst_Temp"));
  EXPECT_TRUE(DirectoryExists("C:\\Inst_Temp"));
  EXPECT_TRUE(ListDirectory("C:\\Inst_Temp").empty());
  EXPECT_FALSE(EmptyFolder("C:\\Missing"));
}

// What a link leads to keeps every file, whether the link goes to a folder
// or a file, sits at the top or deeper; read-only entries go like others.
TEST_F(PrivateFolderTest, EmptyingRemovesLinksNotWhatTheyLeadTo) {
  const fs::path outside = base_ / "outside";
  Write(outside / "deep" / "referto.txt", "keep");
  Write(outside / "single.txt", "keep");
  const fs::path work = Host("Inst_Temp");
  Write(work / "Dbe_2018" / "Setup.exe", "old");
  Write(work / "a" / "b" / "c.txt", "old");
  fs::permissions(work / "a" / "b" / "c.txt", fs::perms::owner_read);
#ifdef _WIN32
  SetFileAttributesW((work / "a" / "b" / "c.txt").wstring().c_str(), FILE_ATTRIBUTE_READONLY);
#endif
  PlantLink(outside, work / "folderlink");
  PlantLink(outside / "single.txt", work / "filelink");
  PlantLink(outside / "deep", work / "a" / "deeplink");

  const bool emptied = EmptyFolder("C:\\Inst_Temp");

  EXPECT_EQ(Read(outside / "deep" / "referto.txt"), "keep");
  EXPECT_EQ(Read(outside / "single.txt"), "keep");
  EXPECT_FALSE(fs::exists(work / "Dbe_2018"));
  EXPECT_TRUE(fs::exists(work));
  if (test::UnderWine()) {
    // Wine removes no host link from a Windows program (and shows a link to
    // a file as a plain file): the folder is reported as not emptied, and
    // nothing was reached through the links.
    EXPECT_FALSE(emptied);
    for (const char* link : {"folderlink", "filelink", "a/deeplink"}) {
      test::RunHostScript("rm -f " + test::BashQuoted(test::HostPath(work / link)));
    }
  } else {
    EXPECT_TRUE(emptied);
    EXPECT_TRUE(fs::is_empty(work));
  }
}

#ifdef _WIN32
// A reparse point the system reports (a junction, a mount point) is never
// entered: a real folder taken for one keeps its files, and the folder
// counts as not emptied.
TEST_F(PrivateFolderTest, AFolderReportedAsAReparsePointIsNeverEntered) {
  win32::ScopedFaults faults;
  const fs::path work = Host("Inst_Temp");
  Write(work / "junction" / "referto.txt", "keep");
  win32::InjectFault(win32::TFaultCall::ReparsePoint, 1, 0);
  EXPECT_FALSE(EmptyFolder("C:\\Inst_Temp"));
  EXPECT_EQ(Read(work / "junction" / "referto.txt"), "keep");
}

// The owner and the rights of a folder, as the system keeps them.
struct Rights {
  std::vector<unsigned char> Owner;
  std::vector<std::pair<std::vector<unsigned char>, DWORD>> Allowed;  // SID, mask
  bool Protected = false;
  bool Known = false;
};

std::vector<unsigned char> SidBytes(PSID sid) {
  const auto* bytes = static_cast<const unsigned char*>(sid);
  return {bytes, bytes + GetLengthSid(sid)};
}

std::vector<unsigned char> WellKnown(WELL_KNOWN_SID_TYPE type) {
  std::vector<unsigned char> sid(SECURITY_MAX_SID_SIZE);
  DWORD size = static_cast<DWORD>(sid.size());
  if (!CreateWellKnownSid(type, nullptr, sid.data(), &size)) return {};
  sid.resize(size);
  return sid;
}

Rights ReadRights(const fs::path& folder) {
  Rights rights;
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(folder.wstring().c_str(), SE_FILE_OBJECT,
                            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr, &dacl, nullptr,
                            &descriptor) != ERROR_SUCCESS) {
    return rights;
  }
  rights.Known = true;
  if (owner) rights.Owner = SidBytes(owner);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  rights.Protected = (control & SE_DACL_PROTECTED) != 0;
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (GetAce(dacl, i, &ace) && static_cast<ACE_HEADER*>(ace)->AceType == ACCESS_ALLOWED_ACE_TYPE) {
      auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
      rights.Allowed.emplace_back(SidBytes(&allowed->SidStart), allowed->Mask);
    }
  }
  LocalFree(descriptor);
  return rights;
}

bool SetOwner(const fs::path& folder, std::vector<unsigned char> sid) {
  return SetNamedSecurityInfoW(const_cast<wchar_t*>(folder.wstring().c_str()), SE_FILE_OBJECT,
                               OWNER_SECURITY_INFORMATION, sid.data(), nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

// A folder the Administrators group owns is what an elevated run makes: it
// is accepted exactly when this run is elevated; a folder another account
// owns never is. Under wine, which keeps no owners, the owner read is the
// fault seam's; on Windows the folder is given to the group for real.
struct OwnerCase {
  const char* Owner;
  WELL_KNOWN_SID_TYPE Sid;
  win32::TFaultCall Seam;
};
const OwnerCase OwnerCases[] = {{"Administrators", WinBuiltinAdministratorsSid, win32::TFaultCall::OwnerAdministrators},
                                {"Guests", WinBuiltinGuestsSid, win32::TFaultCall::OwnerGuests}};

TEST_F(PrivateFolderTest, AnElevatedRunAcceptsTheFolderTheAdministratorsOwn) {
  const fs::path work = Host("Inst_Temp");
  const bool elevated = OwnerOnly().Elevated();
  for (const OwnerCase& c : OwnerCases) {
    SCOPED_TRACE(c.Owner);
    win32::ScopedFaults faults;
    fs::create_directories(work);
    win32::InjectFault(c.Seam, 1, 0);
    EXPECT_EQ(MakePrivateFolder("C:\\Inst_Temp"),
              c.Sid == WinBuiltinAdministratorsSid && elevated ? PrivateFolderState::Private
                                                              : PrivateFolderState::OtherOwner);
  }
}

TEST_F(PrivateFolderTest, VORN_ON_REAL_WINDOWS(AnElevatedRunAcceptsTheFolderTheAdministratorsOwn)) {
  VORN_SKIP_UNDER_WINE("wine keeps no owners");
  const fs::path work = Host("Inst_Temp");
  for (const OwnerCase& c : OwnerCases) {
    SCOPED_TRACE(c.Owner);
    fs::remove_all(work);
    fs::create_directories(work);
    // An elevated run may give a folder to the group; a plain one may not.
    if (!SetOwner(work, WellKnown(c.Sid)) || ReadRights(work).Owner != WellKnown(c.Sid)) {
      GTEST_SKIP() << "this account may not give the folder to " << c.Owner;
    }
    const bool elevated = OwnerOnly().Elevated();
    const bool accepted = c.Sid == WinBuiltinAdministratorsSid && elevated;
    EXPECT_EQ(MakePrivateFolder("C:\\Inst_Temp"),
              accepted ? PrivateFolderState::Private : PrivateFolderState::OtherOwner);
  }
}

// The rights given: the user everything, Administrators and SYSTEM reading
// and running (an elevated setup under another administrator's account),
// nobody else anything, none inherited from above. Wine keeps no such lists.
TEST_F(PrivateFolderTest, VORN_ON_REAL_WINDOWS(TheRightsLetAnElevatedSetupReadAndNobodyElseIn)) {
  VORN_SKIP_UNDER_WINE("wine keeps no access lists");
  ASSERT_EQ(MakePrivateFolder("C:\\Inst_Temp"), PrivateFolderState::Private);
  const Rights rights = ReadRights(Host("Inst_Temp"));
  ASSERT_TRUE(rights.Known);
  EXPECT_TRUE(rights.Protected);
  ASSERT_EQ(rights.Allowed.size(), 3u);
  const DWORD readAndRun = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;
  EXPECT_EQ(rights.Allowed[0].second & FILE_ALL_ACCESS, static_cast<DWORD>(FILE_ALL_ACCESS));
  EXPECT_EQ(rights.Allowed[1], std::make_pair(WellKnown(WinBuiltinAdministratorsSid), readAndRun));
  EXPECT_EQ(rights.Allowed[2], std::make_pair(WellKnown(WinLocalSystemSid), readAndRun));
}

// A real junction (mklink /J) to a folder with files: the junction goes,
// the files stay.
TEST_F(PrivateFolderTest, VORN_ON_REAL_WINDOWS(AJunctionGoesAndItsTargetStays)) {
  VORN_SKIP_UNDER_WINE("wine makes no junctions");
  const fs::path outside = base_ / "outside";
  Write(outside / "referto.txt", "keep");
  const fs::path work = Host("Inst_Temp");
  fs::create_directories(work);
  const std::wstring command = L"cmd /c mklink /J \"" + (work / L"junction").wstring() + L"\" \"" + outside.wstring() + L"\" >nul";
  ASSERT_EQ(_wsystem(command.c_str()), 0);
  EXPECT_TRUE(EmptyFolder("C:\\Inst_Temp"));
  EXPECT_TRUE(fs::is_empty(work));
  EXPECT_EQ(Read(outside / "referto.txt"), "keep");
}
#endif

}  // namespace
}  // namespace vorn
