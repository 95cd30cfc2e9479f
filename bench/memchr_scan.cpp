// bench-memchr: a limit no JSON reader can pass. It walks and selects the
// working folder's entries as the floor does, reads each selected file with
// read(2) into one 64 KiB buffer, and finds every double quote in it with
// memchr, the least any reader of JSON strings must look at. It prints how
// many it found, so the scan cannot be left out.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>

#include "driver/walk.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBufferSize = std::size_t{64} << 10;

// The double quotes in `size` bytes.
std::size_t count_quotes(const char* bytes, std::size_t size) {
  std::size_t quotes = 0;
  const char* end = bytes + size;
  for (const char* at = bytes;
       (at = static_cast<const char*>(
            std::memchr(at, '"', static_cast<std::size_t>(end - at)))) != nullptr;
       ++at)
    ++quotes;
  return quotes;
}

}  // namespace

int main() {
  static char buffer[kBufferSize];
  std::size_t quotes = 0;
  int failures = 0;
  try {
    for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
      if (!is_vtube_file_name(entry.path())) continue;
      int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
      ssize_t got = fd < 0 ? -1 : 0;
      while (fd >= 0 &&
             ((got = ::read(fd, buffer, kBufferSize)) > 0 || (got < 0 && errno == EINTR)))
        if (got > 0) quotes += count_quotes(buffer, static_cast<std::size_t>(got));
      if (got < 0) {
        std::cerr << "bench-memchr: cannot read " << entry.path().filename().string()
                  << ": " << std::strerror(errno) << '\n';
        ++failures;
      }
      if (fd >= 0) ::close(fd);
    }
  } catch (const std::exception& e) {
    std::cerr << "bench-memchr: " << e.what() << '\n';
    return 1;
  }
  std::cout << quotes << " double quotes\n";
  return failures == 0 ? 0 : 1;
}
