// The folders the module keeps at fixed names ("C:\VornZAV", its "Archivi",
// "ArchiviVuoti" and "CriptaCF"): a link standing at such a name could lead
// anywhere, so it is never written through, only reported.
#pragma once

#include <string>

#include "platform/UserInterface.h"

namespace vorn {

// True, with a log line, when the folder is a link (or another reparse point).
bool RefusedLink(IUserInterface& ui, const std::string& folder);

}  // namespace vorn
