// The program start of the POSIX host, shared by ShellExecute (Shell.cpp)
// and ShellStart (ShellStart.cpp). For the POSIX implementation only.
#pragma once

#include <sys/types.h>

#include <string>

namespace vorn {

// Starts file as ShellExecute does and returns its result (above 32 when it
// started). Without kept the program is detached; with kept it stays this
// process's child, whose pid goes there, to be waited for.
int StartProgram(const std::string& file, const std::string& parameters, const std::string& directory,
                 pid_t* kept);

}  // namespace vorn
