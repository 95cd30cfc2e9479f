#include "platform/interrupt.h"

#include <windows.h>

#include <cwchar>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "platform/system_error.h"

namespace {

// The longest path the wide API takes, with its terminating NUL.
constexpr std::size_t kMaxPath = 32768;

// The tool's one static: the console handler runs on a thread the system
// starts for it and can reach nothing else. The lock keeps the handler
// apart from a writer that creates, renames or removes a file.
struct TemporaryFiles {
  SRWLOCK lock = SRWLOCK_INIT;
  wchar_t names[kMaxTemporaryFiles][kMaxPath] = {};  // L"" for a free place
};
TemporaryFiles temporary_files;

BOOL WINAPI on_console_event(DWORD) {
  // Every event that reaches a console handler ends the process by default.
  // The lock is never released: the process ends holding it, so no writer
  // can create or rename a file after the removal.
  AcquireSRWLockExclusive(&temporary_files.lock);
  // The writer opens its files with FILE_SHARE_DELETE, so each goes even
  // while a write is in progress: at the latest when the process ends.
  for (const wchar_t* name : temporary_files.names) {
    if (name[0] != L'\0') DeleteFileW(name);
  }
  ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

}  // namespace

void remove_temporary_file_on_interrupt() {
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

InterruptsHeld::InterruptsHeld() {
  AcquireSRWLockExclusive(&temporary_files.lock);
}

InterruptsHeld::~InterruptsHeld() {
  ReleaseSRWLockExclusive(&temporary_files.lock);
}

void remove_on_interrupt(const Folder& folder, const std::filesystem::path& name) {
  // The whole name in the form the wide API takes at any length: the
  // handler can make none.
  const std::wstring path = long_path(folder.path / name).native();
  if (path.size() >= kMaxPath) throw_system_error(ERROR_FILENAME_EXCED_RANGE);
  for (wchar_t* place : temporary_files.names) {
    if (place[0] == L'\0') {
      std::wmemcpy(place, path.c_str(), path.size() + 1);
      return;
    }
  }
  throw_system_error(ERROR_TOO_MANY_OPEN_FILES);
}

void forget_removal_on_interrupt(const std::filesystem::path& name) {
  // Each temporary file's name is the run's own, so its end tells it.
  const std::wstring& tail = name.native();
  for (wchar_t* place : temporary_files.names) {
    std::wstring_view path = place;
    if (path.size() >= tail.size() && path.substr(path.size() - tail.size()) == tail) {
      place[0] = L'\0';
      return;
    }
  }
}
