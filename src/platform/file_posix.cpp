#include "platform/file.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/system_error.h"

namespace fs = std::filesystem;

std::string system_reason(SystemError error) {
  return std::generic_category().message(error);
}

SystemError write_fully(std::intptr_t handle, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(static_cast<int>(handle), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

bool file_name_to_utf8(const fs::path& name, std::string* utf8) {
  // Names are bytes here, shown as they are.
  *utf8 = name.native();
  return true;
}

void avoid_device_name(std::string&) {
  // Only Windows reserves device names in every folder.
}
