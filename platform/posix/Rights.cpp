// The modes are set on the object opened without following a link, so that
// a link standing at the name is refused rather than its target changed.
#include "platform/Rights.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/HostPath.h"

namespace vorn {

namespace {

mode_t ModeOf(ProductItem kind) {
  switch (kind) {
    case ProductItem::Folder:
    case ProductItem::Program:
    case ProductItem::ArchiveFolder: return 0755;
    case ProductItem::Setting:
    case ProductItem::ArchiveTable: return 0644;
    case ProductItem::SecretFolder: return 0700;
    case ProductItem::Secret: return 0600;
  }
  return 0700;
}

}  // namespace

bool SetProductRights(const std::string& path, ProductItem kind) {
  const auto host = ToHostPath(path);
  if (!host) return false;
  const int fd = open(host->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool done = fchmod(fd, ModeOf(kind)) == 0;
  close(fd);
  return done;
}

}  // namespace vorn
