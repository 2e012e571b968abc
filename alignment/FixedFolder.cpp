// See FixedFolder.h.
#include "alignment/FixedFolder.h"

#include "platform/FileSystem.h"
#include "platform/WinPath.h"

namespace vorn {

// The trailing backslash is removed first, so the entry itself is tested and logged by its bare
// name.
bool RefusedLink(IUserInterface& ui, const std::string& folder) {
  const std::string name = ExcludeTrailingBackslash(folder);
  if (!IsLink(name)) return false;
  ui.AddLogLine(" Collegamento non ammesso, non usato: " + name);
  return true;
}

}  // namespace vorn
