/*
 * Finds or makes the account "vornaltro" and runs scripts as it. SecondLocalUser gives nothing on
 * Windows or without effective uid 0, and otherwise runs useradd when the account is missing.
 * RunAsOtherUser returns the exit status of runuser running sh -c.
 */
#include "tests/support/OtherUser.h"

#include "tests/support/HostShell.h"

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

namespace vorn::test {

std::optional<OtherUser> SecondLocalUser() {
#ifdef _WIN32
  return std::nullopt;
#else
  static const char* const name = "vornaltro";
  if (geteuid() != 0) return std::nullopt;
  // A failed useradd still counts when the account exists afterwards.
  if (getpwnam(name) == nullptr &&
      RunHostScript(std::string("useradd --no-create-home --shell /usr/sbin/nologin ") + name + " 2>/dev/null")
              .Status != 0 &&
      getpwnam(name) == nullptr) {
    return std::nullopt;
  }
  const passwd* entry = getpwnam(name);
  if (entry == nullptr) return std::nullopt;
  return OtherUser{name, entry->pw_uid, entry->pw_gid};
#endif
}

int RunAsOtherUser(const OtherUser& user, const std::string& script) {
  return RunHostScript("runuser -u " + user.Name + " -- sh -c " + BashQuoted(script)).Status;
}

}  // namespace vorn::test
