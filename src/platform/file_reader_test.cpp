#include "platform/file_reader.h"

#include <fstream>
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

using Traits = std::char_traits<char>;

// Everything the reader hands on, up to the end.
std::string read_all(FileReader& reader) {
  std::string bytes;
  for (auto c = reader.get_character(); c != Traits::eof(); c = reader.get_character()) {
    bytes.push_back(Traits::to_char_type(c));
  }
  return bytes;
}

// Every byte value, in an order that puts quotes and backslashes in odd
// places, and long enough to take several chunks.
std::string varied_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>((i * 7 + i / 256) % 256);
  return bytes;
}

// Entries that are not regular files are refused without being opened.
// FIFOs and symbolic links are POSIX cases; a device name is a Windows one.
TEST(FileReader, RefusesWhatIsNotARegularFile) {
  TempDir dir;
  fs::create_directory(dir.path() / "dir.vtube.json");
  if (!kOnWindows) {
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
           {"loop.vtube.json", "Too many levels of symbolic links", ""},
           {"absent.vtube.json", "No such file or directory",
            windows_error_text(kErrorFileNotFound)},
           {"/dev/null", "a character device, not a regular file", ""},
           {"NUL", "", "a character device, not a regular file"},
       }) {
    const std::string& failure = kOnWindows ? c.windows_failure : c.failure;
    if (failure.empty()) continue;
    try {
      FileReader reader(dir.path() / c.name);
      ADD_FAILURE() << c.name << " was opened";
    } catch (const FileError& e) {
      EXPECT_EQ(e.what(), failure) << c.name;
    }
  }
}

TEST(FileReader, ReadsThroughALinkAndAcrossChunks) {
  TempDir dir;
  std::string bytes = varied_bytes(3 * FileReader::kChunkSize + 17);
  write_file(dir.path() / "real.json", bytes);
  // Windows needs a privilege to make a link: there the file is read as it is.
  fs::path path = dir.path() / "real.json";
  if (!kOnWindows) {
    path = dir.path() / "link.vtube.json";
    fs::create_symlink("real.json", path);
  }
  FileReader reader(path);
  // Byte 0xFF must not pass for the end.
  EXPECT_EQ(read_all(reader), bytes);
  EXPECT_EQ(reader.get_character(), Traits::eof()) << "the end is not sticky";
}

TEST(FileReader, ReadsAnEmptyFile) {
  TempDir dir;
  write_file(dir.path() / "empty.json", "");
  FileReader reader(dir.path() / "empty.json");
  EXPECT_EQ(reader.get_character(), Traits::eof());
  EXPECT_EQ(reader.get_character(), Traits::eof());
}

TEST(FileReader, TheEndStaysTheEndWhenTheFileGrows) {
  TempDir dir;
  fs::path path = dir.path() / "growing.json";
  write_file(path, "[1]");
  FileReader reader(path);
  EXPECT_EQ(read_all(reader), "[1]");
  std::ofstream(path, std::ios::app | std::ios::binary) << "[2]";
  EXPECT_EQ(reader.get_character(), Traits::eof());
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
    FileReader reader(path);
    ADD_FAILURE() << "an unreadable file was opened";
  } catch (const FileError& e) {
    EXPECT_STREQ(e.what(), "Permission denied");
  }
#endif
}

// Linux's /proc/self/mem is a regular file whose first page cannot be read.
TEST(FileReader, ReadErrorIsNoEnd) {
#ifdef __linux__
  FileReader reader("/proc/self/mem");
  try {
    reader.get_character();
    ADD_FAILURE() << "a failed read passed for a byte or the end";
  } catch (const FileError& e) {
    EXPECT_STREQ(e.what(), "Input/output error");
  }
#else
  GTEST_SKIP() << "needs a regular file that fails to read";
#endif
}

TEST(FileReader, HandsOnBytesInMemoryInAnyChunkSize) {
  std::string bytes = varied_bytes(1000);
  for (std::size_t chunk : std::vector<std::size_t>{1, 2, 63, 64, 65, 999, 1000, 4096}) {
    FileReader reader = FileReader::over_bytes(bytes, ReadLimits{}, chunk);
    EXPECT_EQ(read_all(reader), bytes) << "chunks of " << chunk;
    EXPECT_EQ(reader.get_character(), Traits::eof());
  }
}

TEST(FileReader, GoesOnWhereItStoodWhenMoved) {
  // The parser takes its input by moving it in.
  std::string bytes = "[1, 2, 3]";
  FileReader first = FileReader::over_bytes(bytes, ReadLimits{}, 4);
  std::string read;
  for (int i = 0; i < 6; ++i) read.push_back(Traits::to_char_type(first.get_character()));
  FileReader second(std::move(first));
  EXPECT_EQ(read + read_all(second), bytes);
}

// The bound itself is tested in run_bound_test.cpp: here, that the reader
// applies it, stops there for good, and says why.
TEST(FileReader, ThrowsWhereTheParserWouldHoldTooMuch) {
  std::string bytes = "[\"a\",          ]";
  FileReader reader = FileReader::over_bytes(bytes, ReadLimits{8, 8}, 3);
  std::string read;
  try {
    for (;;) read.push_back(Traits::to_char_type(reader.get_character()));
  } catch (const FileError& e) {
    EXPECT_STREQ(e.what(),
                 "more than 8 bytes of blank space, brackets and literals without a "
                 "string or number");
  }
  EXPECT_EQ(read, "[\"a\",       ");
  EXPECT_THROW(reader.get_character(), FileError);
}

TEST(FileReader, AFileHasTheDefaultLimits) {
  TempDir dir;
  std::size_t run = ReadLimits{}.run_bytes;
  write_file(dir.path() / "blank.json", "[" + std::string(run, '\n') + "]");
  FileReader reader(dir.path() / "blank.json");
  std::size_t read = 0;
  EXPECT_THROW(
      for (;;) {
        reader.get_character();
        ++read;
      },
      FileError);
  EXPECT_EQ(read, run);
}

}  // namespace
