// The operating system the tool is built for, for the few choices that
// depend on it and need no system call.
#ifndef HOTKEY_LISTER_PLATFORM_OS_H_
#define HOTKEY_LISTER_PLATFORM_OS_H_

#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

#endif  // HOTKEY_LISTER_PLATFORM_OS_H_
