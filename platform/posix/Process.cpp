// Threads, local time, random bytes and arguments on a POSIX host.
#include "platform/Process.h"

#include <pwd.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace vorn {

// On Linux the main thread's thread id equals the process id, while each other thread has an id of
// its own.
bool OnMainThread() { return gettid() == getpid(); }

std::tm LocalTime(std::time_t time) {
  std::tm local{};
  localtime_r(&time, &local);
  return local;
}

std::string UserName() {
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  // The entry's strings live in the fixed buffer; a failed lookup, a missing entry or a buffer too
  // small for the entry all give an empty name.
  if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found) return found->pw_name;
  return {};
}

std::string ComputerName() {
  char name[256] = {};
  // One byte less than the buffer is passed, so the last zero stays in place and the name ends
  // even when the host cuts it short.
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

void SystemRandom(void* buffer, size_t size) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  size_t filled = 0;
  while (filled < size) {
    // getrandom can hand back fewer bytes than asked for, so the loop goes on from where it
    // stopped; EINTR retries, and any other error throws.
    const ssize_t count = getrandom(bytes + filled, size - filled, 0);
    if (count < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("No random bytes: ") + std::strerror(errno));
    }
    filled += static_cast<size_t>(count);
  }
}

// The host's arguments are bytes; UTF-8 is what the system's locale gives.
CommandLine::CommandLine(int argc, char** argv) : arguments_(argv, argv + argc) {
  // The pointers point into the strings held in arguments_, and the list ends in nullptr as argv
  // does.
  for (auto& argument : arguments_) pointers_.push_back(argument.data());
  pointers_.push_back(nullptr);
}

}  // namespace vorn
