#include "driver/scan.h"
#include "driver/walk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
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
  if (kWindows) GTEST_SKIP() << "Windows cannot remove a process's working folder";
  std::filesystem::path previous = std::filesystem::current_path();
  std::string out, errors;
  Messages messages = messages_into(&out, &errors);
  {
    TempDir dir;
    std::filesystem::current_path(dir.path());
    std::filesystem::remove(dir.path());
    process_paths({}, /*recursive=*/false, messages);
  }
  std::filesystem::current_path(previous);
  EXPECT_EQ(finish_run(messages), 1);
  EXPECT_EQ(out, "");
  EXPECT_EQ(errors, std::string("Error: cannot determine the working directory: ") +
                        std::strerror(ENOENT) + "\n");
}

// A folder that cannot be listed is one line naming it, and a failed run.
// Only POSIX permission bits let a folder be entered but not listed.
TEST(ProcessPaths, FolderThatCannotBeListedIsOneLineAndAFailedRun) {
  if (kWindows) GTEST_SKIP() << "no folder that can be entered but not listed";
  if (running_as_root()) GTEST_SKIP() << "root lists folders without permission";
  TempDir dir;
  InWorkingFolder in(dir.path());
  std::filesystem::create_directory("locked");
  write_file("locked/fox.vtube.json", "{}");
  std::filesystem::permissions(
      "locked", std::filesystem::perms::owner_write | std::filesystem::perms::owner_exec);
  std::string out, errors;
  Messages messages = messages_into(&out, &errors);
  process_paths({"locked"}, /*recursive=*/false, messages);
  std::filesystem::permissions("locked", std::filesystem::perms::owner_all);
  EXPECT_EQ(finish_run(messages), 1);
  EXPECT_EQ(out, "");
  EXPECT_EQ(errors, std::string("Error: \"locked\": cannot list the directory: ") +
                        std::strerror(EACCES) + "\n");
}

// A folder the user may write but not read cannot be opened to flush it:
// its file system is flushed through the list instead, so that is no
// failure and no line. (Which folders are flushed, and when, is
// seen through the calls themselves in tests/system_fault_test.cpp.) Only
// POSIX permission bits can keep a folder from being opened while files in
// it can still be read and written.
TEST(ProcessPaths, AFolderThatCannotBeOpenedToFlushIsNoFailure) {
  if (kWindows) GTEST_SKIP() << "no folder that can be written to but not opened";
  if (running_as_root()) GTEST_SKIP() << "root opens folders without permission";
  TempDir dir;
  InWorkingFolder in(dir.path());
  std::filesystem::create_directory("closed");
  write_file("closed/fox.vtube.json", "{\"Name\": \"Fox\"}");
  write_file("closed/broken.vtube.json", "{");
  std::filesystem::permissions(
      "closed", std::filesystem::perms::owner_write | std::filesystem::perms::owner_exec);
  struct Case {
    std::string path, out, errors;
    int status;
  };
  for (const Case& c : std::vector<Case>{
           {"closed/broken.vtube.json", "",
            "Error: \"closed/broken.vtube.json\": parse error at line 1, column 2: ", 1},
           {"closed/fox.vtube.json",
            "Processed \"closed/fox.vtube.json\" and output to "
            "\"closed/Fox_Hotkeys_List.md\"\n",
            "", 0},
       }) {
    std::string out, errors;
    Messages messages = messages_into(&out, &errors);
    process_paths({c.path}, /*recursive=*/false, messages);
    EXPECT_EQ(finish_run(messages), c.status) << c.path;
    EXPECT_EQ(out, c.out);
    // A parse error's own words are the JSON library's: only their start.
    EXPECT_EQ(errors.substr(0, c.errors.size()), c.errors) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), c.status) << errors;
  }
  std::filesystem::permissions("closed", std::filesystem::perms::owner_all);
}

// A Windows name is UTF-16 and may hold a lone surrogate, which has no UTF-8
// form: such an entry is still selected, then refused with a line of its
// own, its name shown with U+FFFD, and nothing is read or written.
TEST(ProcessPaths, NameWithoutAUtf8FormIsOneErrorLine) {
  if (!kWindows) GTEST_SKIP() << "POSIX names are bytes, shown as they are";
  TempDir dir;
  std::filesystem::path::string_type name = std::filesystem::path("bad").native();
  name += static_cast<std::filesystem::path::value_type>(0xD800);
  name += std::filesystem::path(".vtube.json").native();
  EXPECT_TRUE(is_vtube_file_name(name));
  std::string out, errors;
  Messages messages = messages_into(&out, &errors);
  process_paths({dir.path() / name}, /*recursive=*/false, messages);
  EXPECT_EQ(finish_run(messages), 1);
  EXPECT_EQ(out, "");
  EXPECT_NE(errors.find("bad\xEF\xBF\xBD.vtube.json\": the name is not valid Unicode\n"),
            std::string::npos)
      << errors;
}

}  // namespace

namespace {

// Lists are put in place a batch at a time, but lines keep the order of the
// files: a file's problem lines, then its own line, before anything about
// the next file, even one whose problem lines pass what is held back.
TEST(ProcessPaths, LinesKeepTheOrderOfTheFiles) {
  TempDir dir;
  InWorkingFolder in(dir.path());
  write_file(
      "odd.vtube.json",
      R"({"Name": "Odd", "Hotkeys": [{"Name": "W", "Action": "A", "Triggers": [1]}]})");
  write_file("broken.vtube.json", "{");
  write_file("fox.vtube.json", kFox);
  std::string many =
      R"({"Name": "Many", "Hotkeys": [{"Name": "W", "Action": "A", "Triggers": [1)";
  for (int i = 0; i < 3000; ++i) many += ",1";
  write_file("many.vtube.json", many + "]}]}");
  std::string all;
  auto into_all = [&all](std::string_view text, std::string*) {
    all.append(text);
    return Written::all;
  };
  Messages messages = messages_to(into_all, into_all);
  messages.one_destination = true;
  process_paths(
      {"odd.vtube.json", "broken.vtube.json", "fox.vtube.json", "many.vtube.json"},
      /*recursive=*/false, messages);
  EXPECT_EQ(finish_run(messages), 1);
  const std::string trigger = "Error: Trigger is not a string!";
  std::vector<std::string> expected = {
      trigger,
      "Processed \"odd.vtube.json\" and output to \"Odd_Hotkeys_List.md\"",
      "Error: \"broken.vtube.json\": parse error at line 1, column 2: ",
      "Processed \"fox.vtube.json\" and output to \"Fox_Hotkeys_List.md\"",
  };
  expected.insert(expected.end(), 3001, trigger);
  expected.push_back(
      "Processed \"many.vtube.json\" and output to \"Many_Hotkeys_List.md\"");
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < all.size();) {
    std::size_t end = all.find('\n', start);
    lines.push_back(all.substr(start, end - start));
    start = end == std::string::npos ? all.size() : end + 1;
  }
  ASSERT_EQ(lines.size(), expected.size()) << all.substr(0, 400);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // A parse error's own words are the JSON library's: only their start.
    EXPECT_EQ(lines[i].substr(0, expected[i].size()), expected[i]) << i;
    if (i != 2) {
      EXPECT_EQ(lines[i], expected[i]) << i;
    }
  }
}

// Two files with one title make one list: the later file's stays, also
// when the list already held what the later one writes.
TEST(ProcessPaths, TheLaterOfTwoFilesWithOneTitleWins) {
  const std::string nod_list =
      "# Fox\n\n## Greet\n\n| Name | Trigger |\n|:---:|:---:|\n| Nod | N |\n\n";
  struct Case {
    std::vector<std::filesystem::path> order;
    std::string list;
  };
  for (const Case& c :
       std::vector<Case>{{{"wave.vtube.json", "nod.vtube.json"}, nod_list},
                         {{"nod.vtube.json", "wave.vtube.json"}, kFoxReport}}) {
    TempDir dir;
    InWorkingFolder in(dir.path());
    write_file("wave.vtube.json", kFox);
    write_file(
        "nod.vtube.json",
        R"({"Name": "Fox", "Hotkeys": [{"Name": "Nod", "Action": "Greet", "Triggers": ["N"]}]})");
    write_file("Fox_Hotkeys_List.md", as_text_file(c.list));
    std::string out, errors;
    Messages messages = messages_into(&out, &errors);
    process_paths(c.order, /*recursive=*/false, messages);
    EXPECT_EQ(finish_run(messages), 0) << errors;
    EXPECT_EQ(read_file("Fox_Hotkeys_List.md"), as_text_file(c.list)) << c.order.back();
  }
}

}  // namespace

namespace {

// What a closing window's summary counts: lists on disk, not lines. One
// list replaced by a later one of the same title, or one file read twice,
// is one list.
TEST(ProcessPaths, ListsWrittenCountsListsOnDisk) {
  const std::string owl = R"({"Name": "Owl"})";
  struct Case {
    std::vector<std::filesystem::path> paths;
    unsigned lists;
  };
  for (const Case& c : std::vector<Case>{
           {{"a.vtube.json", "b.vtube.json"}, 1},
           {{"a.vtube.json", "a.vtube.json"}, 1},
           {{"a.vtube.json", "b.vtube.json", "owl.vtube.json"}, 2},
           // Windows takes names without letter case: one list there.
           {{"a.vtube.json", "upper.vtube.json"}, kWindows ? 1u : 2u},
           {{"."}, kWindows ? 2u : 3u},
       }) {
    TempDir dir;
    InWorkingFolder in(dir.path());
    write_file("a.vtube.json", kFox);
    write_file("b.vtube.json", kFox);
    write_file("owl.vtube.json", owl);
    write_file("upper.vtube.json", R"({"Name": "FOX"})");
    std::string out, errors;
    Messages messages = messages_into(&out, &errors);
    process_paths(c.paths, /*recursive=*/false, messages);
    EXPECT_EQ(finish_run(messages), 0) << errors;
    EXPECT_EQ(messages.lists_written, c.lists) << out;
  }
}

}  // namespace

namespace {

// However few lists wait, the lines held for them stay under a bound: past
// it the batch is put in place and its lines go out. Problem lines count,
// and so do the failure lines of the files after a list.
TEST(ProcessPaths, HeldLinesAreBounded) {
  struct Case {
    std::string what;
    int files;
    std::string json;
  };
  std::string triggers = "1";
  for (int i = 0; i < 2000; ++i) triggers += ",1";
  std::string many = "1";
  for (int i = 0; i < 40000; ++i) many += ",1";
  for (const Case& c : std::vector<Case>{
           // 20 files of 2,001 problem lines each: 1.3 MB in all.
           {"problems", 20,
            R"({"Name": "M", "Hotkeys": [{"Name": "W", "Action": "A", "Triggers": [)" +
                triggers + "]}]}"},
           // One file of 40,001 problem lines: 1.3 MB.
           {"one file", 1,
            R"({"Name": "M", "Hotkeys": [{"Name": "W", "Action": "A", "Triggers": [)" +
                many + "]}]}"},
           // 1,100 lines that each quote 1 KiB of a broken file.
           {"failures", 1100, R"({"Name": ")" + std::string(5000, 'x')},
       }) {
    TempDir dir;
    InWorkingFolder in(dir.path());
    std::vector<std::filesystem::path> paths = {"fox.vtube.json"};
    write_file(paths.back(), kFox);
    for (int i = 0; i < c.files; ++i) {
      paths.push_back("m" + std::to_string(i) + ".vtube.json");
      write_file(paths.back(), c.json);
    }
    std::vector<std::size_t> writes;  // the size of each write
    auto record = [&writes](std::string_view text, std::string*) {
      writes.push_back(text.size());
      return Written::all;
    };
    Messages messages = messages_to(record, record);
    messages.one_destination = true;
    process_paths(paths, /*recursive=*/false, messages);
    finish_run(messages);
    ASSERT_GE(writes.size(), 2u) << c.what;
    for (std::size_t size : writes)
      EXPECT_LE(size, (std::size_t{1} << 20) + 100000) << c.what;
  }
}

}  // namespace
