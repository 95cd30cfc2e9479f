#include "platform/file_writer.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core_support.h"
#include "platform/folder.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// "\n" is the platform's line end in the file, however the text is cut into
// writes and wherever the buffer fills; nothing else changes.
TEST(ListWriter, WritesThePlatformsLineEnds) {
  TempDir dir;
  const std::string long_line(100000, 'x');
  std::string many_crlf;
  for (int i = 0; i < 70000; ++i) many_crlf += "\r\n";
  struct Case {
    std::vector<std::string> pieces;
    std::string bytes, windows_bytes;
  };
  for (const Case& c : std::vector<Case>{
           {{"# Fox\n\n"}, "# Fox\n\n", "# Fox\r\n\r\n"},
           {{"a", "\n", "\nb"}, "a\n\nb", "a\r\n\r\nb"},
           {{"no end"}, "no end", "no end"},
           {{"cr\r\nlf"}, "cr\r\nlf", "cr\r\r\nlf"},
           {{""}, "", ""},
           {{long_line + "\n" + long_line, "\n"},
            long_line + "\n" + long_line + "\n",
            long_line + "\r\n" + long_line + "\r\n"},
           {{std::string(70000, '\n')}, std::string(70000, '\n'), many_crlf},
       }) {
    fs::path path = dir.path() / "lines.md";
    ListWriter file(path);
    for (const std::string& piece : c.pieces) file.write(piece);
    file.commit();
    EXPECT_EQ(read_file(path), kWindows ? c.windows_bytes : c.bytes)
        << c.pieces.front().substr(0, 20);
  }
}

TEST(ListWriter, WithoutACommitLeavesTheOldFile) {
  TempDir dir;
  fs::path path = dir.path() / "Fox_Hotkeys_List.md";
  write_file(path, "old report");
  {
    ListWriter file(path);
    file.write(std::string(100000, 'x'));
    // Written so far: into a temporary file beside the report.
    EXPECT_EQ(entry_names(dir.path()).size(), 2u);
    EXPECT_EQ(read_file(path), "old report");
  }
  EXPECT_EQ(read_file(path), "old report");
  EXPECT_EQ(entry_names(dir.path()), std::vector<std::string>{"Fox_Hotkeys_List.md"});
}

TEST(ListWriter, FailureLeavesTheOldFileAndNoTemporaryFile) {
  TempDir dir;
  fs::path path = dir.path() / "Fox_Hotkeys_List.md";
  write_file(path, "old report");
  // Longer than any path either system takes.
  fs::path too_deep = dir.path();
  for (int i = 0; i < 170; ++i) too_deep /= std::string(200, 'd');
  struct Case {
    fs::path path;
    std::string reason, windows_reason;
  };
  for (const Case& c : std::vector<Case>{
           // What Wine says of the long name; Windows may call it invalid.
           {dir.path() / (std::string(300, 'n') + ".md"), std::strerror(ENAMETOOLONG),
            windows_error_text(kErrorFileNotFound)},
           // The folder is opened first: what Wine says of that.
           {dir.path() / "missing" / "x.md", std::strerror(ENOENT),
            windows_error_text(kErrorFileNotFound)},
           {too_deep / "x.md", std::strerror(ENAMETOOLONG),
            windows_error_text(kErrorPathNotFound)},
       }) {
    try {
      write_whole(c.path, "# Fox\n\n");
      ADD_FAILURE() << "wrote " << c.path.u8string().substr(0, 100);
    } catch (const FileError& e) {
      EXPECT_EQ(e.what(), kWindows ? c.windows_reason : c.reason);
    }
  }
  // A folder in the report's place cannot be replaced by a file.
  fs::create_directory(dir.path() / "Dir_Hotkeys_List.md");
  EXPECT_THROW(write_whole(dir.path() / "Dir_Hotkeys_List.md", "# Dir\n\n"), FileError);
  EXPECT_EQ(read_file(path), "old report");
  EXPECT_EQ(entry_names(dir.path()),
            (std::vector<std::string>{"Dir_Hotkeys_List.md", "Fox_Hotkeys_List.md"}));
}

// A temporary file waiting for its rename is a live run's: a writer that
// opens the folder again, as another run would, leaves it where it finds
// it, and both lists are put in place.
TEST(TemporaryFile, OneWaitingForItsRenameIsLeftByAnotherWriter) {
  TempDir dir;
  Folder first = open_folder(dir.path());
  TemporaryFile waiting(first, "Fox_Hotkeys_List.md", OldEntry{});
  waiting.write("fox");
  waiting.close();
  Folder second = open_folder(dir.path());
  TemporaryFile later(second, "Owl_Hotkeys_List.md", OldEntry{});
  later.write("owl");
  later.close();
  bool taken = false;
  EXPECT_EQ(waiting.rename(false, &taken), "");
  EXPECT_EQ(later.rename(false, &taken), "");
  EXPECT_EQ(entry_names(dir.path()),
            (std::vector<std::string>{"Fox_Hotkeys_List.md", "Owl_Hotkeys_List.md"}));
  EXPECT_EQ(read_file(dir.path() / "Fox_Hotkeys_List.md"), "fox");
}

// A link in the report's place is replaced by the report and never
// followed: what it points to is left as it was, nothing is made at a
// dangling link's target, and a link planted in a world-writable sticky
// folder reaches nothing outside it.
TEST(ListWriter, ReplacesALinkNotWhatItPointsTo) {
  if (kWindows) {
    GTEST_SKIP() << "making symbolic links needs a privilege on Windows";
  }
  TempDir dir;
  const fs::path outside = dir.path() / "outside";
  const fs::path notes = outside / "notes.txt";
  fs::create_directory(outside);
  write_file(notes, "private notes");
  const fs::perms private_file = fs::perms::owner_read | fs::perms::owner_write;
  fs::permissions(notes, private_file);
  const fs::path shared = dir.path() / "shared";
  fs::create_directory(shared);
  fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
  struct Case {
    fs::path link, points_to;
  };
  for (const Case& c : std::vector<Case>{
           {dir.path() / "Fox_Hotkeys_List.md", notes},
           {dir.path() / "Relative_Hotkeys_List.md", fs::path("outside") / "notes.txt"},
           {dir.path() / "Dangling_Hotkeys_List.md", outside / "made.md"},
           {dir.path() / "Folder_Hotkeys_List.md", outside},
           {shared / "Evil_Hotkeys_List.md", notes},
       }) {
    fs::create_symlink(c.points_to, c.link);
    write_whole(c.link, "# Fox\n\n");
    EXPECT_EQ(fs::symlink_status(c.link).type(), fs::file_type::regular) << c.link;
    EXPECT_EQ(read_file(c.link), "# Fox\n\n") << c.link;
  }
  EXPECT_EQ(read_file(notes), "private notes");
  EXPECT_EQ(fs::status(notes).permissions(), private_file);
  EXPECT_EQ(entry_names(outside), std::vector<std::string>{"notes.txt"});
  EXPECT_EQ(entry_names(shared), std::vector<std::string>{"Evil_Hotkeys_List.md"});
}

}  // namespace
