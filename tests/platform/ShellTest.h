// The shell's tests' drive: an installation's temporary folder with files
// to copy, and the shell's messages recorded.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Shell.h"
#include "tests/platform/TempDrive.h"

namespace vorn::test {

// Each test starts with an Inst_Temp source tree of six files and an empty VornZAV/ArchiviVuoti
// folder. Every message the shell would show is stored in messages_ as "caption | text" instead of
// being displayed.
class ShellTest : public TempDrive {
 protected:
  void SetUp() override {
    TempDrive::SetUp();
    SetShellMessagePresenter([this](const std::string& caption, const std::string& text) {
      messages_.push_back(caption + " | " + text);
    });
    Write(Host("Inst_Temp/Pontex.exe"), "pontex");
    Write(Host("Inst_Temp/Vorn.ico"), "ico");
    Write(Host("Inst_Temp/LEGGIMI"), "readme");
    Write(Host("Inst_Temp/ArchiviVuoti/Pazienti.DB"), "db");
    Write(Host("Inst_Temp/ArchiviVuoti/Pazienti.PX"), "px");
    Write(Host("Inst_Temp/ArchiviVuoti/Referti.db"), "db2");
    fs::create_directories(Host("VornZAV/ArchiviVuoti"));
  }

  void TearDown() override {
    // The presenter is cleared before the drive is removed, because its lambda captures this
    // fixture and would be left pointing at a destroyed test.
    SetShellMessagePresenter(nullptr);
    TempDrive::TearDown();
  }

  std::vector<std::string> messages_;
};

}  // namespace vorn::test
