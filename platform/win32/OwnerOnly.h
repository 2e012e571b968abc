// Rights that let the current user alone write a file or folder (the
// Administrators group and SYSTEM may read it and run what it holds), for
// the Windows implementation only. The Win32 types stay in the .cpp: this header
// is included where <windows.h> may not be.
#pragma once

#include <memory>

namespace vorn {

class OwnerOnly {
 public:
  OwnerOnly();
  ~OwnerOnly();
  OwnerOnly(const OwnerOnly&) = delete;
  OwnerOnly& operator=(const OwnerOnly&) = delete;

  // False when the user or the rights could not be made: better no file
  // than one that others may read.
  bool Ready() const;
  // The SECURITY_ATTRIBUTES for CreateFileW or CreateDirectoryW, or null.
  void* Attributes();
  // True when the token has the Administrators group enabled (an elevated
  // run, or wine).
  bool Elevated() const;
  // True when the object behind the open handle belongs to this user, or,
  // in an elevated run, to the Administrators group (which Windows makes
  // the owner of what an elevated program creates).
  bool OwnsObject(void* handle) const;
  // Replaces the rights of the object behind the open handle with these,
  // none inherited from its folder.
  bool ApplyTo(void* handle);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vorn
