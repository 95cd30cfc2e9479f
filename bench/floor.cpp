// bench-floor: the fastest way found to drive the JSON parser over the
// files the tool reads. It walks and selects the working folder's entries
// exactly as the tool does, reads each selected file with read(2) into one
// 64 KiB buffer, hands the bytes to the parser through a minimal input and
// a handler that keeps nothing, and writes nothing. It owes nothing to the
// tool's own input code, so the tool's time over this one's is the price
// of everything the tool does beyond parsing, its input included.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

#include "driver/walk.h"
#include "fast_parse.h"

namespace {

namespace fs = std::filesystem;

}  // namespace

int main() {
  static char buffer[fast_parse::kBufferSize];
  int failures = 0;
  try {
    for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
      if (!is_vtube_file_name(entry.path())) continue;
      std::string reason = "not JSON";
      fast_parse::Source source{::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC),
                                buffer};
      if (source.fd < 0) {
        reason = std::strerror(errno);
      } else {
        try {
          bool parsed = fast_parse::parse(source);
          ::close(source.fd);
          if (parsed) continue;
        } catch (const fast_parse::ReadError& e) {
          ::close(source.fd);
          reason = e.what();
        }
      }
      std::cerr << "bench-floor: cannot read " << entry.path().filename().string() << ": "
                << reason << '\n';
      ++failures;
    }
  } catch (const std::exception& e) {
    std::cerr << "bench-floor: " << e.what() << '\n';
    return 1;
  }
  return failures == 0 ? 0 : 1;
}
