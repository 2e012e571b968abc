// Why a program the shell was asked to start did not start, as one log
// line in the technician's words: the causes a hospital's workstation gives
// (elevation refused, a policy, the antivirus, a missing file) by name, any
// other with the system's own text.
#pragma once

#include <string>

namespace vorn {

// " Installazione DBE non avviata: CAUSE (codice N)".
std::string EngineSetupNotStartedLine(const std::string& file, int error);

}  // namespace vorn
