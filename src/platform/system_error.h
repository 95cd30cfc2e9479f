// The operating system's error codes and the few calls on them that the
// platform layer's files share.
#ifndef HOTKEY_LISTER_PLATFORM_SYSTEM_ERROR_H_
#define HOTKEY_LISTER_PLATFORM_SYSTEM_ERROR_H_

#include <cstdint>
#include <string>
#include <string_view>

#ifdef _WIN32
using SystemError = unsigned long;  // a Win32 error code
#else
using SystemError = int;  // an errno value
#endif

// The system's own words for `error`.
std::string system_reason(SystemError error);

// Throws FileError with the system's own words for `error`.
[[noreturn]] void throw_system_error(SystemError error);

// Writes all of `bytes` to an open file or stream (a descriptor, or a
// HANDLE); 0 when done, else why not.
SystemError write_fully(std::intptr_t handle, std::string_view bytes);

#endif  // HOTKEY_LISTER_PLATFORM_SYSTEM_ERROR_H_
