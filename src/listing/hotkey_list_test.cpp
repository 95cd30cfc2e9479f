#include "listing/hotkey_list.h"

#include <sys/stat.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "core_support.h"
#include "platform/atomic_file.h"
#include "platform/file.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string kTableHead = "| Name | Trigger |\n|:---:|:---:|\n";

TEST(RenderHotkeyList, FoxExample) {
  VtubeFile fox{"Fox", {{"Wave", "Greet", {"Q"}}}};
  EXPECT_EQ(render_text(fox),
            "# Fox\n\n"
            "## Greet\n\n"
            "| Name | Trigger |\n"
            "|:---:|:---:|\n"
            "| Wave | Q |\n"
            "\n");
}

TEST(RenderHotkeyList, NoHotkeysIsTheTitleAlone) {
  EXPECT_EQ(render_text(VtubeFile{"Fox", {}}), "# Fox\n\n");
  EXPECT_EQ(render_text(VtubeFile{"", {}}), "# \n\n");
}

TEST(RenderHotkeyList, JoinsTriggersWithSingleBlanks) {
  struct Case {
    std::vector<std::string> triggers;
    std::string cell;
  };
  for (const Case& c : std::vector<Case>{
           {{}, ""},
           {{"A"}, "A"},
           {{"A", "B"}, "A B"},
           {{"", "B"}, "B"},
           {{"A", "", "B"}, "A  B"},
           {{"A", ""}, "A "},
           {{"", ""}, ""},
           // Markup is kept as it is: nothing is escaped.
           {{"|", "*x*", "a\nb"}, "| *x* a\nb"},
       }) {
    VtubeFile file{"T", {{"W", "A", c.triggers}}};
    EXPECT_EQ(render_text(file),
              "# T\n\n## A\n\n" + kTableHead + "| W | " + c.cell + " |\n\n");
  }
}

TEST(RenderHotkeyList, OneSectionPerActionRowsInDocumentOrder) {
  VtubeFile file{"T", {{"B", "Same", {"2"}}, {"A", "Same", {"1"}}, {"", "", {}}}};
  std::string text = render_text(file);
  std::string same = "## Same\n\n" + kTableHead + "| B | 2 |\n| A | 1 |\n\n";
  std::string empty = "## \n\n" + kTableHead + "|  |  |\n\n";
  EXPECT_TRUE(text == "# T\n\n" + same + empty || text == "# T\n\n" + empty + same)
      << text;
}

// Sections follow the hash map's own order, which for these actions is
// neither sorted nor the order in which they first appear.
TEST(RenderHotkeyList, SectionsInTheHashMapsOrder) {
  const std::vector<std::string> actions = {"Greet", "Dance", "Sleep"};
  std::unordered_map<std::string, int> map;
  for (const std::string& action : actions) map[action];
  std::vector<std::string> expected;
  for (const auto& entry : map) expected.push_back(entry.first);
  std::vector<std::string> sorted = actions;
  std::sort(sorted.begin(), sorted.end());
  ASSERT_NE(expected, actions);
  ASSERT_NE(expected, sorted);

  VtubeFile file{"T", {}};
  for (const std::string& action : actions)
    file.hotkeys.push_back({action + "Key", action, {}});
  std::string text = "# T\n\n";
  for (const std::string& action : expected) {
    text += "## " + action + "\n\n" + kTableHead + "| " + action + "Key |  |\n\n";
  }
  EXPECT_EQ(render_text(file), text);
}

TEST(HotkeyListFileName, IsAlwaysOneComponentEndingInTheSuffix) {
  // Windows also turns ":<>"|?*" and the control characters into "_".
  struct Case {
    std::string title, name, windows_name;
  };
  for (const Case& c : std::vector<Case>{
           {"Fox", "Fox_Hotkeys_List.md", "Fox_Hotkeys_List.md"},
           {"Unknown", "Unknown_Hotkeys_List.md", "Unknown_Hotkeys_List.md"},
           {"", "_Hotkeys_List.md", "_Hotkeys_List.md"},
           {"a/b\\c", "a_b_c_Hotkeys_List.md", "a_b_c_Hotkeys_List.md"},
           {std::string("a\0b", 3), "a_b_Hotkeys_List.md", "a_b_Hotkeys_List.md"},
           {"../..", ".._.._Hotkeys_List.md", ".._.._Hotkeys_List.md"},
           {"/", "__Hotkeys_List.md", "__Hotkeys_List.md"},
           {"F\xC3\xBC"
            "chsin \"x\"",
            "F\xC3\xBC"
            "chsin \"x\"_Hotkeys_List.md",
            "F\xC3\xBC"
            "chsin _x__Hotkeys_List.md"},
           {"C:\\x:y", "C:_x:y_Hotkeys_List.md", "C__x_y_Hotkeys_List.md"},
           {"<a|b>?*", "<a|b>?*_Hotkeys_List.md", "_a_b____Hotkeys_List.md"},
           {"tab\there\r\n\x1f\x7f.", "tab\there\r\n\x1f\x7f._Hotkeys_List.md",
            "tab_here___\x7f._Hotkeys_List.md"},
       }) {
    fs::path name = hotkey_list_file_name(c.title);
    EXPECT_EQ(name.u8string(), kOnWindows ? c.windows_name : c.name);
    EXPECT_EQ(name.filename(), name);
    EXPECT_FALSE(name.has_parent_path());
  }
}

// Every ASCII character on its own: exactly the platform's reserved ones
// change. (Bytes from 0x80 on are parts of UTF-8 sequences, never changed.)
TEST(HotkeyListFileName, ReplacesExactlyThePlatformsReservedCharacters) {
  const std::string reserved =
      kOnWindows ? std::string("/\\\0:<>\"|?*", 10) : std::string("/\\\0", 3);
  for (int code = 0; code < 128; ++code) {
    std::string title(1, static_cast<char>(code));
    bool replaced =
        reserved.find(title[0]) != std::string::npos || (kOnWindows && code < 32);
    EXPECT_EQ(hotkey_list_file_name(title).u8string(),
              (replaced ? "_" : title) + "_Hotkeys_List.md")
        << "character " << code;
  }
}

class WriteHotkeyList : public ::testing::Test {
 protected:
  HotkeyList fox_ = make_hotkey_list(VtubeFile{"Fox", {{"Wave", "Greet", {"Q"}}}});
  std::string fox_text_ = render_text(VtubeFile{"Fox", {{"Wave", "Greet", {"Q"}}}});
  TempDir dir_;

  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(WriteHotkeyList, ReplacesAnExistingFileWhole) {
  fs::path path = dir_.path() / "Fox_Hotkeys_List.md";
  write_file(path, std::string(100000, 'x'));
  write_hotkey_list(path, fox_);
  EXPECT_EQ(read_file(path), as_text_file(fox_text_));
  EXPECT_EQ(entries(), std::vector<std::string>{"Fox_Hotkeys_List.md"});
}

TEST_F(WriteHotkeyList, WritesLargeListsWhole) {
  VtubeFile big{"Big", {}};
  for (int i = 0; i < 20000; ++i) {
    big.hotkeys.push_back({"Key" + std::to_string(i),
                           "Action" + std::to_string(i % 7),
                           {std::string(static_cast<std::size_t>(i % 50), 'k')}});
  }
  fs::path path = dir_.path() / "Big_Hotkeys_List.md";
  write_hotkey_list(path, make_hotkey_list(big));
  EXPECT_EQ(read_file(path), as_text_file(render_text(big)));
}

// "\n" is the platform's line end in the file, however the text is cut into
// writes and wherever the buffer fills; nothing else changes.
TEST_F(WriteHotkeyList, WritesThePlatformsLineEnds) {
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
    fs::path path = dir_.path() / "lines.md";
    AtomicFileWriter file(path);
    for (const std::string& piece : c.pieces) file.write(piece);
    file.commit();
    EXPECT_EQ(read_file(path), kOnWindows ? c.windows_bytes : c.bytes)
        << c.pieces.front().substr(0, 20);
  }
}

TEST_F(WriteHotkeyList, NewFileGetsThePermissionsTheUmaskAllows) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows files have no umask or POSIX permission bits";
#else
  for (mode_t mask : {022u, 077u, 002u}) {
    mode_t old = umask(mask);
    fs::path path = dir_.path() / ("mask" + std::to_string(mask) + ".md");
    write_hotkey_list(path, fox_);
    umask(old);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777u, 0666u & ~mask) << "umask " << mask;
  }
#endif
}

TEST_F(WriteHotkeyList, ReplacesTheFileALinkPointsTo) {
  if (kOnWindows) {
    GTEST_SKIP() << "making symbolic links needs a privilege on Windows, and "
                    "reports are not written through them there";
  }
  fs::create_directory(dir_.path() / "elsewhere");
  fs::path target = dir_.path() / "elsewhere" / "real.md";
  write_file(target, "old");
  fs::path link = dir_.path() / "Fox_Hotkeys_List.md";
  fs::create_symlink(fs::path("elsewhere") / "real.md", link);
  write_hotkey_list(link, fox_);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_file(target), fox_text_);
  // A link to nothing gets its target created, as writing through it would.
  fs::path dangling = dir_.path() / "Dangling_Hotkeys_List.md";
  fs::create_symlink("made.md", dangling);
  write_hotkey_list(dangling, fox_);
  EXPECT_EQ(read_file(dir_.path() / "made.md"), fox_text_);
  EXPECT_EQ(fs::directory_iterator(dir_.path() / "elsewhere")->path().filename(),
            "real.md");
}

TEST_F(WriteHotkeyList, FailureLeavesTheOldFileAndNoTemporaryFile) {
  fs::path path = dir_.path() / "Fox_Hotkeys_List.md";
  write_file(path, "old report");
  struct Case {
    fs::path path;
    std::string reason, windows_reason;
  };
  for (const Case& c : std::vector<Case>{
           // What Wine says of the long name; Windows may call it invalid.
           {dir_.path() / (std::string(300, 'n') + ".md"), "File name too long",
            windows_error_text(kErrorFileNotFound)},
           {dir_.path() / "missing" / "x.md", "No such file or directory",
            windows_error_text(kErrorPathNotFound)},
       }) {
    try {
      write_hotkey_list(c.path, fox_);
      ADD_FAILURE() << "wrote " << c.path;
    } catch (const FileError& e) {
      EXPECT_EQ(e.what(), kOnWindows ? c.windows_reason : c.reason);
    }
  }
  // A directory in the report's place cannot be replaced by a file.
  fs::create_directory(dir_.path() / "Dir_Hotkeys_List.md");
  EXPECT_THROW(write_hotkey_list(dir_.path() / "Dir_Hotkeys_List.md", fox_), FileError);
  EXPECT_EQ(read_file(path), "old report");
  EXPECT_EQ(entries(),
            (std::vector<std::string>{"Dir_Hotkeys_List.md", "Fox_Hotkeys_List.md"}));
}

// Fourteen actions grow the map; dropping them must not leave the kept
// actions in another order than a list that never held them.
TEST(DropHotkeys, LeavesNoTraceInTheSectionOrder) {
  auto actions_of = [](const HotkeyList& list) {
    std::vector<std::string> actions;
    for (const auto& [action, rows] : list.rows_by_action) actions.push_back(action);
    return actions;
  };
  HotkeyList refilled;
  for (int i = 0; i < 14; ++i)
    add_hotkey(refilled, Hotkey{"N", "A" + std::to_string(i), {}});
  drop_hotkeys(refilled);
  HotkeyList fresh;
  for (const char* action : {"Agree", "Jump", "Thank"}) {
    add_hotkey(refilled, Hotkey{"W", action, {}});
    add_hotkey(fresh, Hotkey{"W", action, {}});
  }
  EXPECT_EQ(actions_of(refilled), actions_of(fresh));
}

// The same through the reader: a later "Hotkeys" member replaces an earlier
// one as if it had never been there.
TEST(ReadHotkeyList, LaterHotkeysMemberAsIfTheEarlierHadNeverBeen) {
  std::string dropped = "[";
  for (int i = 0; i < 14; ++i) {
    dropped += std::string(i ? "," : "") + R"({"Name": "N", "Action": "A)" +
               std::to_string(i) + R"("})";
  }
  dropped += "]";
  const std::string kept =
      R"([{"Name": "W", "Action": "Agree"}, {"Name": "W", "Action": "Jump"},
          {"Name": "W", "Action": "Thank"}])";
  auto read = [](const std::string& json) {
    std::istringstream in(json);
    return render_text(read_hotkey_list(in, [](HotkeyProblem) {}));
  };
  EXPECT_EQ(read(R"({"Hotkeys": )" + dropped + R"(, "Hotkeys": )" + kept + "}"),
            read(R"({"Hotkeys": )" + kept + "}"));
}

}  // namespace
