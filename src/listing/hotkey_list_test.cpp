#include "listing/hotkey_list.h"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "core_support.h"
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
           // Windows would open a device for these: the part before the
           // first dot gets a "_".
           {"aux.txt", "aux.txt_Hotkeys_List.md", "aux_.txt_Hotkeys_List.md"},
           {"NUL .x", "NUL .x_Hotkeys_List.md", "NUL _.x_Hotkeys_List.md"},
           {"com1.", "com1._Hotkeys_List.md", "com1_._Hotkeys_List.md"},
           {"con", "con_Hotkeys_List.md", "con_Hotkeys_List.md"},
           {"console.x", "console.x_Hotkeys_List.md", "console.x_Hotkeys_List.md"},
       }) {
    fs::path name = hotkey_list_file_name(c.title);
    EXPECT_EQ(name.u8string(), kWindows ? c.windows_name : c.name);
    EXPECT_EQ(name.filename(), name);
    EXPECT_FALSE(name.has_parent_path());
  }
}

// Every ASCII character on its own: exactly the platform's reserved ones
// change. (Bytes from 0x80 on are parts of UTF-8 sequences, never changed.)
TEST(HotkeyListFileName, ReplacesExactlyThePlatformsReservedCharacters) {
  const std::string reserved =
      kWindows ? std::string("/\\\0:<>\"|?*", 10) : std::string("/\\\0", 3);
  for (int code = 0; code < 128; ++code) {
    std::string title(1, static_cast<char>(code));
    bool replaced =
        reserved.find(title[0]) != std::string::npos || (kWindows && code < 32);
    EXPECT_EQ(hotkey_list_file_name(title).u8string(),
              (replaced ? "_" : title) + "_Hotkeys_List.md")
        << "character " << code;
  }
}

// The list written as the scan writes it, a batch of one; true when it
// was written, false when the file held it already.
bool write_list(const fs::path& path, const HotkeyList& list) {
  Folder folder = open_folder(path.parent_path());
  OldEntry old = look_at_entry(folder, path.filename());
  if (keep_if_unchanged(folder, path.filename(), old, list)) return false;
  std::unique_ptr<TemporaryFile> file =
      write_hotkey_list(folder, path.filename(), old, list);
  std::string failure = flush_to_disk(folder, {file->temporary_name()}).front();
  bool taken = false;
  if (failure.empty()) failure = file->rename(/*replace=*/true, &taken);
  if (!failure.empty()) throw FileError(failure);
  return true;
}

class WriteHotkeyList : public ::testing::Test {
 protected:
  HotkeyList fox_ = make_hotkey_list(VtubeFile{"Fox", {{"Wave", "Greet", {"Q"}}}});
  std::string fox_text_ = render_text(VtubeFile{"Fox", {{"Wave", "Greet", {"Q"}}}});
  TempDir dir_;

  std::vector<std::string> entries() const { return entry_names(dir_.path()); }
};

TEST_F(WriteHotkeyList, ReplacesAnExistingFileWhole) {
  fs::path path = dir_.path() / "Fox_Hotkeys_List.md";
  write_file(path, std::string(100000, 'x'));
  EXPECT_TRUE(write_list(path, fox_));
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
  EXPECT_TRUE(write_list(path, make_hotkey_list(big)));
  EXPECT_EQ(read_file(path), as_text_file(render_text(big)));
}

// A list is kept only when the file holds exactly its bytes: one byte
// more, less or other anywhere (at the start, the end, or where one
// rendered piece meets the next) and it is written anew.
TEST_F(WriteHotkeyList, KeptOnlyWhenTheFileHoldsExactlyTheList) {
  VtubeFile big{"Big", {}};
  for (int i = 0; i < 3000; ++i) {
    big.hotkeys.push_back(
        {"Key" + std::to_string(i), "Act" + std::to_string(i % 3), {"Q"}});
  }
  const HotkeyList list = make_hotkey_list(big);
  const std::string text = as_text_file(render_text(list));
  // Where the title's piece ends, and where the first section's header
  // meets its rows: boundaries of the rendered pieces.
  const std::size_t title_end = as_text_file("# Big\n\n").size();
  const std::size_t first_row = text.find("| Key");
  fs::path path = dir_.path() / "Big_Hotkeys_List.md";
  auto changed_at = [&text](std::size_t at) {
    std::string other = text;
    other[at] = other[at] == 'x' ? 'y' : 'x';
    return other;
  };
  struct Case {
    std::string on_disk;
    bool kept;
  };
  for (const Case& c : std::vector<Case>{
           {text, true},
           {text + "\n", false},
           {text.substr(0, text.size() - 1), false},
           {changed_at(0), false},
           {changed_at(title_end - 1), false},
           {changed_at(title_end), false},
           {changed_at(first_row - 1), false},
           {changed_at(first_row), false},
           {changed_at(text.size() - 1), false},
           {changed_at(text.size() / 2), false},
       }) {
    write_file(path, c.on_disk);
    EXPECT_EQ(write_list(path, list), !c.kept) << c.on_disk.size();
    EXPECT_EQ(read_file(path), text);
  }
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
    return render_text(read_hotkey_list(input_over(json), [](HotkeyProblem) {}));
  };
  EXPECT_EQ(read(R"({"Hotkeys": )" + dropped + R"(, "Hotkeys": )" + kept + "}"),
            read(R"({"Hotkeys": )" + kept + "}"));
}

}  // namespace
