#include "driver/scan.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core_support.h"
#include "platform/file.h"
#include "test_support.h"

namespace {

TEST(IsVtubeFileName, ByNameAlone) {
  struct Case {
    std::string name;
    bool selected;
  };
  for (const Case& c : std::vector<Case>{
           {"fox.vtube.json", true},
           {".vtube.json", true},
           {"fox.vtubes.json", true},
           {"my.vtube.backup.json", true},
           {"a.vtube.b.vtube.json", true},
           {"F\xC3\xBC"
            "chsin.vtube.json",
            true},
           {"fox.vtube.JSON", false},
           {"FOX.VTUBE.json", false},
           {"vtube.json", false},
           {"fox.vtube", false},
           {"fox.vtube.json.bak", false},
           {"fox.json", false},
           {".json", false},
           {".vtube", false},
           {"fox.vtube.json.", false},
           {"Fox_Hotkeys_List.md", false},
           {"fox.vtube.json.md", false},
           {".hotkey-lister-12-0.tmp", false},
       }) {
    EXPECT_EQ(is_vtube_file_name(c.name), c.selected) << c.name;
    // The folder a name stands in plays no part.
    EXPECT_EQ(is_vtube_file_name(std::filesystem::path("/some/.vtube.json/dir") / c.name),
              c.selected)
        << c.name;
  }
}

TEST(ProcessPaths, VanishedWorkingFolderIsAFailureNotASilentSuccess) {
  if (kOnWindows) GTEST_SKIP() << "Windows cannot remove a process's working folder";
  std::filesystem::path previous = std::filesystem::current_path();
  std::string out, errors;
  Messages messages = messages_into(&out, &errors);
  {
    TempDir dir;
    std::filesystem::current_path(dir.path());
    std::filesystem::remove(dir.path());
    process_paths({}, messages);
  }
  std::filesystem::current_path(previous);
  EXPECT_EQ(finish_run(messages), 1);
  EXPECT_EQ(out, "");
  EXPECT_EQ(errors,
            "Error: cannot determine the working directory: No such file or directory\n");
}

// A folder that cannot be listed is one line naming it, and a failed run.
TEST(ScanFolder, ListingFailureIsOneLineAndAFailedRun) {
  TempDir dir;
  write_file(dir.path() / "file.vtube.json", "{}");
  struct Case {
    std::filesystem::path folder;
    std::string reason;
  };
  // The standard library's words on every platform: it does the listing.
  for (const Case& c : std::vector<Case>{
           {dir.path() / "absent", "No such file or directory"},
           {dir.path() / "file.vtube.json", "Not a directory"},
       }) {
    std::string out, errors;
    Messages messages = messages_into(&out, &errors);
    scan_folder(c.folder, messages);
    EXPECT_EQ(finish_run(messages), 1) << c.folder;
    EXPECT_EQ(out, "");
    std::string name;
    file_name_to_utf8(c.folder, &name);
    std::string shown;  // quoted as the tool quotes names
    for (char ch : name)
      shown += (ch == '\\' || ch == '"') ? std::string("\\") + ch : std::string(1, ch);
    EXPECT_EQ(errors,
              "Error: \"" + shown + "\": cannot list the directory: " + c.reason + "\n");
  }
}

// A Windows name is UTF-16 and may hold a lone surrogate, which has no UTF-8
// form: such an entry is still selected, then refused with a line of its
// own, its name shown with U+FFFD, and nothing is read or written.
TEST(ProcessVtubeFile, NameWithoutAUtf8FormIsOneErrorLine) {
  if (!kOnWindows) GTEST_SKIP() << "POSIX names are bytes, shown as they are";
  TempDir dir;
  std::filesystem::path::string_type name = std::filesystem::path("bad").native();
  name += static_cast<std::filesystem::path::value_type>(0xD800);
  name += std::filesystem::path(".vtube.json").native();
  EXPECT_TRUE(is_vtube_file_name(name));
  std::string out, errors;
  Messages messages = messages_into(&out, &errors);
  process_vtube_file(std::filesystem::path(), dir.path() / name, messages);
  EXPECT_EQ(finish_run(messages), 1);
  EXPECT_EQ(out, "");
  EXPECT_NE(errors.find("bad\xEF\xBF\xBD.vtube.json\": the name is not valid Unicode\n"),
            std::string::npos)
      << errors;
}

}  // namespace
