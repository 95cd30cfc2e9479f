// bench-floor-job: the floor for the whole job, parsing and writing.
//
//   bench-floor-job SIZES
//
// It parses every file the tool would read as bench-floor does (read(2)
// into one 64 KiB buffer, the minimal input, a handler that keeps nothing),
// and gives each file a list written the cheapest durable way: a new
// temporary file in the folder, one write of as many bytes as the tool's
// list has, close. Then one flush of the folder's file system covers every
// list (syncfs(2) on the folder), the lists take their names, and the
// folder is flushed once. SIZES holds the byte counts of the tool's lists
// from an earlier run, one a line, taken in turn by the files in the order
// the folder lists them; it must hold as many as there are files. Nothing
// is rendered and nothing printed: the bytes written are zeros read from a
// mapping never written to, where the kernel maps its one page of zeros
// (a minor fault per page, and the pages show in the peak RSS). The lists are
// named after the files ("a.vtube.json_Hotkeys_List.md"), so that whoever
// clears the tool's lists away clears these too.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "driver/walk.h"
#include "fast_parse.h"

namespace {

namespace fs = std::filesystem;

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const std::string& what) {
  throw Failure(what + ": " + std::strerror(errno));
}

std::vector<std::size_t> read_sizes(const char* path) {
  std::ifstream in(path);
  if (!in) fail(std::string("cannot open ") + path);
  std::vector<std::size_t> sizes;
  std::size_t size;
  while (in >> size) sizes.push_back(size);
  if (!in.eof()) throw Failure(std::string("not a list of sizes: ") + path);
  return sizes;
}

// `size` bytes that read as zeros, none of them made: an anonymous mapping
// never written to reads the kernel's one page of zeros throughout.
const char* zeros(std::size_t size) {
  if (size == 0) return nullptr;
  void* at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) fail("mmap");
  return static_cast<const char*>(at);
}

// A new file `name` in `folder` holding the first `size` bytes of `bytes`,
// written at once and closed.
void write_new(int folder, const std::string& name, const char* bytes, std::size_t size) {
  int fd;
  do fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) fail("cannot create " + name);
  while (size > 0) {
    ssize_t wrote = ::write(fd, bytes, size);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) fail("cannot write " + name);
    bytes += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  if (::close(fd) != 0) fail("cannot close " + name);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: bench-floor-job SIZES\n";
    return 2;
  }
  static char buffer[fast_parse::kBufferSize];
  try {
    std::vector<std::size_t> sizes = read_sizes(argv[1]);
    if (sizes.empty()) throw Failure(std::string("no sizes in ") + argv[1]);
    const char* bytes = zeros(*std::max_element(sizes.begin(), sizes.end()));
    int folder = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) fail("cannot open the folder");
    // The temporary name of each list, and its own.
    std::vector<std::pair<std::string, std::string>> lists;
    for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
      if (!is_vtube_file_name(entry.path())) continue;
      std::string name = entry.path().filename().string();
      fast_parse::Source source{::open(name.c_str(), O_RDONLY | O_CLOEXEC), buffer};
      if (source.fd < 0) fail("cannot open " + name);
      bool parsed;
      try {
        parsed = fast_parse::parse(source);
      } catch (const fast_parse::ReadError& e) {
        throw Failure("cannot read " + name + ": " + e.what());
      }
      ::close(source.fd);
      if (!parsed) throw Failure("cannot read " + name + ": not JSON");
      if (lists.size() == sizes.size())
        throw Failure("more files than sizes in " + std::string(argv[1]));
      std::string temporary = ".bench-floor-job-" + std::to_string(lists.size()) + ".tmp";
      write_new(folder, temporary, bytes, sizes[lists.size()]);
      lists.emplace_back(std::move(temporary), name + "_Hotkeys_List.md");
    }
    if (lists.size() != sizes.size())
      throw Failure("fewer files than sizes in " + std::string(argv[1]));
    if (::syncfs(folder) != 0) fail("syncfs");
    for (const auto& [temporary, name] : lists) {
      if (::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0)
        fail("cannot rename " + temporary + " to " + name);
    }
    while (::fsync(folder) != 0)
      if (errno != EINTR) fail("cannot flush the folder");
    ::close(folder);
  } catch (const std::exception& e) {
    std::cerr << "bench-floor-job: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
