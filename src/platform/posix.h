// What the POSIX side of the platform layer shares.
#ifndef HOTKEY_LISTER_PLATFORM_POSIX_H_
#define HOTKEY_LISTER_PLATFORM_POSIX_H_

#include <cerrno>

// Calls `call` until a signal no longer cuts it short (-1 with EINTR):
// the tool's handlers end the process, but a stop and continue, or a
// debugger, may still interrupt a call.
template <typename Call>
auto retried(Call call) {
  decltype(call()) result;
  do {
    result = call();
  } while (result == -1 && errno == EINTR);
  return result;
}

#endif  // HOTKEY_LISTER_PLATFORM_POSIX_H_
