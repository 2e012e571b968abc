// A second local user of the workstation, for what another user could do to
// a shared folder. The tests run as the superuser: the user is made when
// missing, and its actions run as it through runuser. Elsewhere (not the
// superuser, or Windows) there is none and the tests that need it skip.
#pragma once

#include <optional>
#include <string>

namespace vorn::test {

struct OtherUser {
  std::string Name;
  unsigned Uid = 0;
  unsigned Gid = 0;
};

std::optional<OtherUser> SecondLocalUser();

// Runs a shell script as that user; its exit status.
int RunAsOtherUser(const OtherUser& user, const std::string& script);

}  // namespace vorn::test
