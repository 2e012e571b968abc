// A program that holds a file as an antivirus scan or a running module
// holds it, for the Windows tests: the file is opened for reading, sharing
// reading only (no writing, no deleting), so every rename over it, deletion
// or open for writing is refused with a sharing violation while it runs.
//   vorn-hold-file FILE SIGNAL
// Once the file is open it writes SIGNAL.ready; it lets go and ends when
// SIGNAL appears (or after two minutes, so that no test leaves it behind).
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  const HANDLE held = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (held == INVALID_HANDLE_VALUE) return 1;
  const std::wstring signal = argv[2];
  const HANDLE ready = CreateFileW((signal + L".ready").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (ready != INVALID_HANDLE_VALUE) CloseHandle(ready);
  for (int waited = 0; waited < 120000 && GetFileAttributesW(signal.c_str()) == INVALID_FILE_ATTRIBUTES; waited += 10) {
    Sleep(10);
  }
  CloseHandle(held);
  return 0;
}
