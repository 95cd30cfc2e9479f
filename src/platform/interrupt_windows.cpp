#include "platform/interrupt.h"

#include <windows.h>

#include <cwchar>

#include "platform/file.h"
#include "platform/system_error.h"

namespace {

// The longest path the wide API takes, with its terminating NUL.
constexpr std::size_t kMaxPath = 32768;

// The tool's one static: the console handler runs on a thread the system
// starts for it and can reach nothing else. The lock keeps the handler
// apart from a writer that creates, renames or removes the file.
struct TemporaryFile {
  SRWLOCK lock = SRWLOCK_INIT;
  wchar_t name[kMaxPath] = {};  // L"" for none
};
TemporaryFile temporary_file;

BOOL WINAPI on_console_event(DWORD) {
  // Every event that reaches a console handler ends the process by default.
  // The lock is never released: the process ends holding it, so no writer
  // can create or rename a file after the removal.
  AcquireSRWLockExclusive(&temporary_file.lock);
  // The writer opens the file with FILE_SHARE_DELETE, so it goes even while
  // a write is in progress: at the latest when the process ends.
  if (temporary_file.name[0] != L'\0') DeleteFileW(temporary_file.name);
  ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

}  // namespace

void remove_temporary_file_on_interrupt() {
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

InterruptsHeld::InterruptsHeld() {
  AcquireSRWLockExclusive(&temporary_file.lock);
}

InterruptsHeld::~InterruptsHeld() {
  ReleaseSRWLockExclusive(&temporary_file.lock);
}

void remove_on_interrupt(const std::filesystem::path& temporary) {
  const std::wstring& name = temporary.native();
  if (name.size() >= kMaxPath) throw_system_error(ERROR_FILENAME_EXCED_RANGE);
  std::wmemcpy(temporary_file.name, name.c_str(), name.size() + 1);
}

void forget_removal_on_interrupt() {
  temporary_file.name[0] = L'\0';
}
