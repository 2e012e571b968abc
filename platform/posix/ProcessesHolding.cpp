/*
 * Reports no files held by other processes on this host: every query gets an empty list.
 */
#include "platform/ProcessesHolding.h"

namespace vorn {

THeldFiles FilesHeld(const std::vector<std::string>&) { return {}; }

}  // namespace vorn
