#include "platform/file_reader.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// Everything the reader hands on, up to the end, `size` bytes at most at a
// time.
std::string read_all(FileReader& reader, std::size_t size) {
  std::string bytes, buffer(size, '\0');
  while (std::size_t n = reader.read(buffer.data(), size)) {
    EXPECT_LE(n, size);
    bytes.append(buffer, 0, n);
  }
  return bytes;
}

// Entries that are not regular files are refused without being opened.
// FIFOs and symbolic links are POSIX cases; a device name is a Windows one.
TEST(FileReader, RefusesWhatIsNotARegularFile) {
  TempDir dir;
  fs::create_directory(dir.path() / "dir.vtube.json");
  if (!kWindows) {
    make_fifo(dir.path() / "fifo.vtube.json");
    fs::create_symlink("missing", dir.path() / "dangling.vtube.json");
    fs::create_symlink("loop.vtube.json", dir.path() / "loop.vtube.json");
  }
  // An empty failure: the case does not exist on that platform.
  struct Case {
    std::string name, failure, windows_failure;
  };
  for (const Case& c : std::vector<Case>{
           {"dir.vtube.json", "a directory, not a regular file",
            "a directory, not a regular file"},
           {"fifo.vtube.json", "a FIFO, not a regular file", ""},
           {"dangling.vtube.json", "a symbolic link to nothing, not a regular file", ""},
           {"loop.vtube.json", std::strerror(ELOOP), ""},
           {"absent.vtube.json", std::strerror(ENOENT),
            windows_error_text(kErrorFileNotFound)},
           {"/dev/null", "a character device, not a regular file", ""},
           {"NUL", "", "a character device, not a regular file"},
       }) {
    const std::string& failure = kWindows ? c.windows_failure : c.failure;
    if (failure.empty()) continue;
    try {
      FileReader reader(nullptr, dir.path() / c.name);
      ADD_FAILURE() << c.name << " was opened";
    } catch (const FileError& e) {
      EXPECT_EQ(e.what(), failure) << c.name;
    }
  }
}

TEST(FileReader, ReadsThroughALinkToTheEnd) {
  TempDir dir;
  std::string bytes = varied_bytes(3 * (std::size_t{1} << 20) + 17);
  write_file(dir.path() / "real.json", bytes);
  // Windows needs a privilege to make a link: there the file is read as it is.
  fs::path path = dir.path() / "real.json";
  if (!kWindows) {
    path = dir.path() / "link.vtube.json";
    fs::create_symlink("real.json", path);
  }
  FileReader reader(nullptr, path);
  EXPECT_EQ(read_all(reader, 1 << 20), bytes);
  char byte;
  EXPECT_EQ(reader.read(&byte, 1), 0u) << "the end is not sticky";
}

TEST(FileReader, ReadsAnEmptyFile) {
  TempDir dir;
  write_file(dir.path() / "empty.json", "");
  FileReader reader(nullptr, dir.path() / "empty.json");
  char byte;
  EXPECT_EQ(reader.read(&byte, 1), 0u);
  EXPECT_EQ(reader.read(&byte, 1), 0u);
}

TEST(FileReader, GoesOnWhereItStoodWhenMoved) {
  TempDir dir;
  write_file(dir.path() / "a.json", "[1, 2, 3]");
  FileReader first(nullptr, dir.path() / "a.json");
  char start[4];
  ASSERT_EQ(first.read(start, 4), 4u);
  FileReader second(std::move(first));
  EXPECT_EQ(std::string(start, 4) + read_all(second, 2), "[1, 2, 3]");
}

TEST(FileReader, UnreadableFileGivesTheSystemsReason) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no POSIX permission bits to take reading away";
#else
  if (geteuid() == 0) GTEST_SKIP() << "root can read files without permission";
  TempDir dir;
  fs::path path = dir.path() / "locked.vtube.json";
  write_file(path, "{}");
  fs::permissions(path, fs::perms::none);
  try {
    FileReader reader(nullptr, path);
    ADD_FAILURE() << "an unreadable file was opened";
  } catch (const FileError& e) {
    EXPECT_STREQ(e.what(), std::strerror(EACCES));
  }
#endif
}

// Linux's /proc/self/mem is a regular file whose first page cannot be read.
TEST(FileReader, ReadErrorIsNoEnd) {
#ifdef __linux__
  FileReader reader(nullptr, "/proc/self/mem");
  char byte;
  try {
    reader.read(&byte, 1);
    ADD_FAILURE() << "a failed read passed for a byte or the end";
  } catch (const FileError& e) {
    EXPECT_STREQ(e.what(), "Input/output error");
  }
#else
  GTEST_SKIP() << "needs a regular file that fails to read";
#endif
}

}  // namespace
