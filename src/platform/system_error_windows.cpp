#include "platform/system_error.h"

#include <windows.h>

#include <algorithm>

#include "platform/file.h"
#include "platform/utf16.h"

// The system's own words for `error`, in English where the system has them,
// as UTF-8 without the trailing line end.
std::string system_reason(SystemError error) {
  // The system's words name no one; this is what the user can act on.
  if (error == ERROR_SHARING_VIOLATION) return "in use by another program";
  constexpr DWORD kFlags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                           FORMAT_MESSAGE_ALLOCATE_BUFFER;
  wchar_t* message = nullptr;
  DWORD size = 0;
  for (DWORD language : {static_cast<DWORD>(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)),
                         static_cast<DWORD>(0)}) {
    size = FormatMessageW(kFlags, nullptr, error, language,
                          reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    if (size != 0) break;
  }
  std::string text;
  if (size != 0) {
    text = utf8_from_wide(message, size);
    LocalFree(message);
  }
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  if (text.empty()) text = "Windows error " + std::to_string(error);
  return text;
}

void throw_system_error(SystemError error) {
  throw FileError(system_reason(error));
}

SystemError write_fully(std::intptr_t handle, std::string_view bytes) {
  // WriteFile takes a DWORD count.
  constexpr std::size_t kMaxTransfer = 1u << 30;
  while (!bytes.empty()) {
    DWORD written = 0;
    DWORD size = static_cast<DWORD>(std::min(bytes.size(), kMaxTransfer));
    if (!WriteFile(reinterpret_cast<HANDLE>(handle), bytes.data(), size, &written,
                   nullptr)) {
      return GetLastError();
    }
    bytes.remove_prefix(written);
  }
  return 0;
}
