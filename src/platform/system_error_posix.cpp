/*
 * Turns errno values into text and FileError, and writes whole buffers to a descriptor.
 */
#include "platform/system_error.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/file.h"
#include "platform/posix.h"

std::string system_reason(SystemError error) {
  return std::generic_category().message(error);
}

void throw_system_error(SystemError error) {
  throw FileError(system_reason(error));
}

SystemError write_fully(std::intptr_t handle, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = retried(
        [&] { return ::write(static_cast<int>(handle), bytes.data(), bytes.size()); });
    if (n < 0) return errno;
    // A write may take only part: of 10 bytes with 4 taken, 6 remain for the next turn.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}
