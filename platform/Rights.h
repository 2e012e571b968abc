// Who may change what the setup installs, set explicitly on each file and
// folder it makes, whatever the process's umask or the rights the parent
// folder would hand down.
//
//   Folder, Program, Setting  the product folders (C:\VornZAV, C:\DBE), the
//                             module's programs, the engine's configuration
//                             and the release files: changed only by the
//                             installing user and the administrators, read
//                             (and run) by every user. POSIX: folders and
//                             programs 0755, settings 0644. Windows: a
//                             protected access list, nothing inherited from
//                             the parent: the user, Administrators and SYSTEM
//                             full control, Users read and execute.
//   SecretFolder, Secret      CriptaCF and its key: the installing user
//                             alone (POSIX 0700 and 0600; Windows: the user,
//                             SYSTEM and Administrators full control, no one
//                             else).
//   ArchiveFolder, ArchiveTable
//                             Archivi and its tables, the report folders:
//                             the module, run by every user of the
//                             workstation, writes there. Windows: as Folder
//                             and Setting, with Users also allowed to modify;
//                             POSIX, where the module does not run: as Folder
//                             and Setting.
#pragma once

#include <string>

namespace vorn {

enum class ProductItem { Folder, Program, Setting, SecretFolder, Secret, ArchiveFolder, ArchiveTable };

// Sets the rights of the file or folder at path (never through a link: a
// link there is refused). False when it could not be done.
bool SetProductRights(const std::string& path, ProductItem kind);

// The folder's rights, and those of every file directly inside it (the
// product's folders hold no deeper ones); false when one failed.
bool SetProductRightsOfFolder(const std::string& folder, ProductItem folderKind, ProductItem fileKind);

}  // namespace vorn
