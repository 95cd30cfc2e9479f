// The operating system's own words for an error code, shared by the
// platform layer's files.
#ifndef HOTKEY_LISTER_PLATFORM_SYSTEM_ERROR_H_
#define HOTKEY_LISTER_PLATFORM_SYSTEM_ERROR_H_

#include <string>

#ifdef _WIN32
std::string system_reason(unsigned long error);  // a Win32 error code
#else
std::string system_reason(int error);  // an errno value
#endif

#endif  // HOTKEY_LISTER_PLATFORM_SYSTEM_ERROR_H_
