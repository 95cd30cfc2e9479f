#include "platform/file.h"

#include <windows.h>

#include <algorithm>

#include "platform/system_error.h"

namespace fs = std::filesystem;

namespace {

std::string narrow(const wchar_t* text, std::size_t size, DWORD flags) {
  if (size == 0) return "";
  int wide_size = static_cast<int>(size);
  int bytes =
      WideCharToMultiByte(CP_UTF8, flags, text, wide_size, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return "";
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, flags, text, wide_size, utf8.data(), bytes, nullptr,
                      nullptr);
  return utf8;
}

}  // namespace

// The system's own words for `error`, in English where the system has them,
// as UTF-8 without the trailing line end.
std::string system_reason(SystemError error) {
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
    text = narrow(message, size, 0);
    LocalFree(message);
  }
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  if (text.empty()) text = "Windows error " + std::to_string(error);
  return text;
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

bool file_name_to_utf8(const fs::path& name, std::string* utf8) {
  const std::wstring& wide = name.native();
  if (wide.empty()) {
    utf8->clear();
    return true;
  }
  // Without WC_ERR_INVALID_CHARS a lone surrogate would silently become
  // U+FFFD: fine for a message, wrong for a name that is used again.
  *utf8 = narrow(wide.data(), wide.size(), WC_ERR_INVALID_CHARS);
  if (!utf8->empty()) return true;
  *utf8 = narrow(wide.data(), wide.size(), 0);
  return false;
}

void avoid_device_name(std::string& file_name) {
  if (!names_a_device(file_name)) return;
  // A name without a dot is a device name as a whole.
  file_name.insert(std::min(file_name.find('.'), file_name.size()), "_");
}
