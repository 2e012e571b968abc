// A file held open by another process, as an antivirus scan or a running
// program holds it (tests/helpers/vorn-hold-file): on Windows no other
// process may then write, rename or delete it until it is let go. Windows
// builds only.
#pragma once

#include <filesystem>
#include <memory>

namespace vorn::test {

class HeldFile {
 public:
  // Returns once the helper has the file open; raises std::runtime_error
  // when it did not within ten seconds.
  explicit HeldFile(const std::filesystem::path& file);
  // Lets go (if not yet) and waits for the helper's end.
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  // Lets go of the file and waits until the helper has ended.
  void Release();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vorn::test
