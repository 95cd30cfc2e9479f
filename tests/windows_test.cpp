// The Windows program as a Windows user meets it: started without a
// window, given long paths, redirected to files, looked at in Explorer.
#include <windows.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// Starts the tool as a task scheduler or a hidden launcher does: a console
// of its own without a window, its standard streams that console's. Returns
// its exit status, or -1 when it was still running after `seconds` (then it
// is ended). A hang guard: nobody can press Enter in such a console.
int run_without_window(const fs::path& directory, const std::wstring& arguments,
                       DWORD seconds) {
  const fs::path binary = HOTKEY_LISTER_BINARY;
  std::wstring command_line = L"\"" + binary.native() + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(binary.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                      CREATE_NO_WINDOW, nullptr, directory.c_str(), &startup, &process)) {
    return -2;
  }
  int status = -1;
  if (WaitForSingleObject(process.hProcess, seconds * 1000) == WAIT_OBJECT_0) {
    DWORD code = 0;
    if (GetExitCodeProcess(process.hProcess, &code)) status = static_cast<int>(code);
  } else {
    TerminateProcess(process.hProcess, 99);
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return status;
}

TEST(WindowsProgram, NeverWaitsInAConsoleWithoutAWindow) {
  TempDir dir;
  write_file(dir.path() / "fox.vtube.json", kFox);
  for (const wchar_t* arguments : {L"", L"--version", L"--no-wait"}) {
    EXPECT_EQ(run_without_window(dir.path(), arguments, 30), 0)
        << fs::path(arguments).u8string() << ": still waiting for Enter";
  }
  EXPECT_EQ(read_file(dir.path() / "Fox_Hotkeys_List.md"), as_text_file(kFoxReport));
}

// Text a child writes into a pipe, read on a thread of its own and looked
// at while the child runs.
class PipeText {
 public:
  explicit PipeText(HANDLE read_end)
      : reader_([this, read_end] {
          char buffer[4096];
          DWORD got = 0;
          while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            text_.append(buffer, got);
          }
          CloseHandle(read_end);
        }) {}
  PipeText(const PipeText&) = delete;
  PipeText& operator=(const PipeText&) = delete;
  ~PipeText() {
    if (reader_.joinable()) reader_.join();
  }
  // What has come so far.
  std::string text() {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }
  // Everything, once the child's end of the pipe is closed.
  std::string all() {
    reader_.join();
    return text_;
  }

 private:
  std::mutex mutex_;
  std::string text_;
  std::thread reader_;
};

// The process's standard handles, which making, joining and leaving a
// console replace, put back when it goes, the process then without one.
class StandardHandlesKept {
 public:
  StandardHandlesKept() {
    for (int i = 0; i < 3; ++i) kept_[i] = GetStdHandle(kStreams[i]);
  }
  ~StandardHandlesKept() {
    FreeConsole();
    for (int i = 0; i < 3; ++i) SetStdHandle(kStreams[i], kept_[i]);
  }
  StandardHandlesKept(const StandardHandlesKept&) = delete;
  StandardHandlesKept& operator=(const StandardHandlesKept&) = delete;

 private:
  static constexpr DWORD kStreams[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE,
                                        STD_ERROR_HANDLE};
  HANDLE kept_[3];
};

// Whether a console made now gets a window on the screen, as one opened
// from Explorer does: not under Wine without a display, where the tool
// rightly never waits for Enter.
bool new_consoles_have_a_window() {
  StandardHandlesKept kept;
  FreeConsole();
  if (!AllocConsole()) return false;
  HWND window = GetConsoleWindow();
  return window != nullptr && IsWindowVisible(window);
}

// Types Enter into the console of `process` until it ends, for `seconds`
// at most: the tool empties the console's input before it reads, so one
// Enter alone could come too early.
void press_enter_until_it_ends(const PROCESS_INFORMATION& process, DWORD seconds) {
  StandardHandlesKept kept;
  FreeConsole();
  if (!AttachConsole(process.dwProcessId)) return;
  HANDLE input =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (input == INVALID_HANDLE_VALUE) return;
  INPUT_RECORD keys[2] = {};
  for (int i = 0; i < 2; ++i) {
    keys[i].EventType = KEY_EVENT;
    keys[i].Event.KeyEvent.bKeyDown = i == 0;
    keys[i].Event.KeyEvent.wRepeatCount = 1;
    keys[i].Event.KeyEvent.wVirtualKeyCode = VK_RETURN;
    keys[i].Event.KeyEvent.uChar.UnicodeChar = L'\r';
  }
  for (DWORD waited = 0; waited < seconds * 1000; waited += 50) {
    DWORD written = 0;
    WriteConsoleInputW(input, keys, 2, &written);
    if (WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0) break;
  }
  CloseHandle(input);
}

// A run in a console window of its own, as when the program is opened
// from Explorer or files are dropped onto it, Enter typed once it asks for
// it: its output and error, read through pipes, and its exit status (-1
// when it was still running after about `seconds`, and ended).
ToolRun run_in_a_window(const fs::path& directory, const std::wstring& arguments,
                        DWORD seconds) {
  const fs::path binary = HOTKEY_LISTER_BINARY;
  std::wstring command_line = L"\"" + binary.native() + L"\" " + arguments;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out_read, out_write, err_read, err_write;
  ToolRun run;
  if (!CreatePipe(&out_read, &out_write, &inherit, 0)) return run;
  if (!CreatePipe(&err_read, &err_write, &inherit, 0)) return run;
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  // Handed no standard input, the process reads the new console's, as
  // Windows and Wine have it.
  startup.hStdInput = nullptr;
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  PROCESS_INFORMATION process{};
  BOOL started =
      CreateProcessW(binary.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                     CREATE_NEW_CONSOLE, nullptr, directory.c_str(), &startup, &process);
  CloseHandle(out_write);
  CloseHandle(err_write);
  PipeText out(out_read), err(err_read);
  if (!started) return run;
  // The prompt comes after the tool has looked at its console: from then
  // on another process attached to it changes nothing.
  for (DWORD waited = 0; waited < seconds * 1000; waited += 50) {
    if (out.text().find("Press Enter to close this window.\n") != std::string::npos) {
      press_enter_until_it_ends(process, seconds);
      break;
    }
    if (WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0) break;
  }
  if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) {
    DWORD code = 0;
    if (GetExitCodeProcess(process.hProcess, &code))
      run.exit_status = static_cast<int>(code);
  } else {
    TerminateProcess(process.hProcess, 99);
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  run.out = out.all();
  run.err = err.all();
  return run;
}

// The line a window shows before it closes counts the lists on disk: two
// files of one title leave one list.
TEST(WindowsProgram, SummaryInAWindowCountsListsOnDisk) {
  if (!new_consoles_have_a_window()) {
    GTEST_SKIP() << "a console made here has no window (Wine without a display, say), "
                    "so the tool never waits for Enter";
  }
  struct Case {
    std::string first, second;
  };
  for (const Case& c : std::vector<Case>{
           {"Fox", "Fox"}, {"Fox", "FOX"}, {"\u00c9clair", "\u00e9clair"}}) {
    TempDir dir;
    write_file(dir.path() / "a.vtube.json", R"({"Name": ")" + c.first + R"("})");
    write_file(dir.path() / "b.vtube.json", R"({"Name": ")" + c.second + R"("})");
    ToolRun r = run_in_a_window(dir.path(), L"a.vtube.json b.vtube.json", 10);
    EXPECT_EQ(r.exit_status, 0) << c.second << ": " << r.err;
    EXPECT_NE(r.out.find("\n1 list written, 0 files failed.\n"
                         "Press Enter to close this window.\n"),
              std::string::npos)
        << c.second << ": " << r.out;
    EXPECT_EQ(entry_names(dir.path()).size(), 3u) << c.second;
  }
}

// A run that found nothing names the folders it looked in in full, as
// Explorer shows them: the working folder, a relative path and a drive
// alone (its working folder) each by its absolute path.
TEST(WindowsProgram, SummaryInAWindowNamesTheFoldersInFull) {
  if (!new_consoles_have_a_window()) {
    GTEST_SKIP() << "a console made here has no window (Wine without a display, say), "
                    "so the tool never waits for Enter";
  }
  TempDir dir;
  const fs::path empty = dir.path() / "empty", work = dir.path() / "work";
  fs::create_directory(empty);
  fs::create_directory(work);
  struct Case {
    std::wstring arguments;
    fs::path working_folder;
  };
  for (const Case& c : std::vector<Case>{{L"", empty},
                                         {L"..\\empty", work},
                                         {L"../empty", work},
                                         {dir.path().root_name().native(), empty}}) {
    ToolRun r = run_in_a_window(c.working_folder, c.arguments, 10);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    const std::string line =
        "No vtube file (*.vtube*.json) was found in \"" + empty.u8string() + "\".\n";
    EXPECT_NE(r.out.find(line), std::string::npos)
        << fs::path(c.arguments).u8string() << ": " << r.out;
  }
}

// A folder past 260 characters is listed itself, never the working folder.
TEST(WindowsProgram, FolderWithALongPath) {
  TempDir dir;
  write_file(dir.path() / "decoy.vtube.json", R"({"Name": "Decoy"})");
  const fs::path deep = make_deep_folder(dir.path(), 331);
  fs::path prefixed = L"\\\\?\\" + deep.native();
  write_file(prefixed / "fox.vtube.json", kFox);

  ToolRun r = run_tool(HOTKEY_LISTER_BINARY, dir.path(), {deep.u8string()});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "Processed \"" + (deep / "fox.vtube.json").u8string() +
                       "\" and output to \"" + (deep / "Fox_Hotkeys_List.md").u8string() +
                       "\"\n");
  EXPECT_EQ(read_file(prefixed / "Fox_Hotkeys_List.md"), as_text_file(kFoxReport));
  EXPECT_FALSE(fs::exists(dir.path() / "Decoy_Hotkeys_List.md"));
}

// "%~dp0" in quotes, as a .bat file passes its own folder: the argument
// arrives with a double quote at its end.
TEST(WindowsProgram, FolderEndingInBackslashQuote) {
  TempDir dir;
  const fs::path folder = dir.path() / "my models";
  fs::create_directory(folder);
  write_file(folder / "fox.vtube.json", kFox);
  ToolRun r = run_tool(HOTKEY_LISTER_BINARY, dir.path(), {folder.u8string() + "\\\""});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "Processed \"" + (folder / "fox.vtube.json").u8string() +
                       "\" and output to \"" +
                       (folder / "Fox_Hotkeys_List.md").u8string() + "\"\n");
  EXPECT_EQ(read_file(folder / "Fox_Hotkeys_List.md"), as_text_file(kFoxReport));
}

// cmd hands patterns over unexpanded; the tool expands them as Windows
// programs do, each match handled as if it had been named.
TEST(WindowsProgram, WildcardsInTheLastPart) {
  TempDir dir;
  write_file(dir.path() / "fox.vtube.json", kFox);
  write_file(dir.path() / "kit.vtube.json", R"({"Name": "Kit"})");
  write_file(dir.path() / "notes.txt", "not read");
  fs::create_directory(dir.path() / "models");
  write_file(dir.path() / "models" / "wolf.vtube.json", R"({"Name": "Wolf"})");
  ToolRun r = run_tool(HOTKEY_LISTER_BINARY, dir.path(),
                       {"*.vtube.json", "mod?ls", "none*.json", "absent\\*.json"});
  EXPECT_EQ(r.exit_status, 1);
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = r.out.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(r.out.substr(start, end - start));
  }
  ASSERT_EQ(lines.size(), 3u) << r.out;
  std::sort(lines.begin(), lines.begin() + 2);  // the first pattern's, in listing order
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                "Processed \"fox.vtube.json\" and output to \"Fox_Hotkeys_List.md\"",
                "Processed \"kit.vtube.json\" and output to \"Kit_Hotkeys_List.md\"",
                "Processed \"models\\wolf.vtube.json\" and output to "
                "\"models\\Wolf_Hotkeys_List.md\"",
            }));
  EXPECT_EQ(r.err,
            "Error: \"none*.json\": no file or folder matches\n"
            "Error: \"absent\\*.json\": " +
                windows_error_text(kErrorPathNotFound) + "\n");
  EXPECT_FALSE(fs::exists(dir.path() / "notes.txt_Hotkeys_List.md"));
}

// A file that a pattern matches is an input as much as one typed out: an
// earlier file's list of that name never replaces it.
TEST(WindowsProgram, AFileAPatternMatchesIsNeverReplaced) {
  TempDir dir;
  write_file(dir.path() / "fox.json", kFox);
  write_file(dir.path() / "Fox_Hotkeys_List.md", R"({"Name": "Owl"})");
  ToolRun r = run_tool(HOTKEY_LISTER_BINARY, dir.path(), {"fox.json", "*.md"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err,
            "Error: \"fox.json\": cannot write \"Fox_Hotkeys_List.md\": it is an "
            "input of this run\n");
  EXPECT_EQ(read_file(dir.path() / "Fox_Hotkeys_List.md"), R"({"Name": "Owl"})");
  EXPECT_EQ(r.out,
            "Processed \"Fox_Hotkeys_List.md\" and output to \"Owl_Hotkeys_List.md\"\n");
}

// "*", as a drop of everything in a model folder: beside the vtube files
// it matches, the program, the old list and the other files are left
// alone, and the list is replaced.
TEST(WindowsProgram, APatternMatchingVtubeFilesReadsOnlyThose) {
  TempDir dir;
  const fs::path program = fs::path(HOTKEY_LISTER_BINARY).filename();
  fs::copy_file(HOTKEY_LISTER_BINARY, dir.path() / program);
  write_file(dir.path() / "fox.vtube.json", kFox);
  write_file(dir.path() / "Fox_Hotkeys_List.md", "old list");
  write_file(dir.path() / "notes.txt", "not read");
  ToolRun r = run_tool(HOTKEY_LISTER_BINARY, dir.path(), {"*"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "Processed \"fox.vtube.json\" and output to \"Fox_Hotkeys_List.md\"\n");
  EXPECT_EQ(read_file(dir.path() / "Fox_Hotkeys_List.md"), as_text_file(kFoxReport));
  EXPECT_EQ(entry_names(dir.path()),
            (std::vector<std::string>{"Fox_Hotkeys_List.md", "fox.vtube.json",
                                      program.u8string(), "notes.txt"}));
}

// Runs the tool on a.vtube.json and b.vtube.json, written into `dir` with
// the titles `first` and `second`.
ToolRun run_two_titles(const TempDir& dir, const std::string& first,
                       const std::string& second) {
  write_file(dir.path() / "a.vtube.json", R"({"Name": ")" + first + R"("})");
  write_file(dir.path() / "b.vtube.json", R"({"Name": ")" + second + R"("})");
  return run_tool(HOTKEY_LISTER_BINARY, dir.path(), {"a.vtube.json", "b.vtube.json"});
}

// Titles that differ only in letter case, or in characters a file name
// cannot hold, name one file on Windows: the later file's list is the one
// left, and a line says whose list it replaced.
TEST(WindowsProgram, TitlesThatNameOneFileSayWhichListWasReplaced) {
  struct Case {
    std::string first, second, list;
  };
  for (const Case& c : std::vector<Case>{{"Fox", "FOX", "FOX_Hotkeys_List.md"},
                                         {"Fox?", "Fox*", "Fox__Hotkeys_List.md"}}) {
    TempDir dir;
    ToolRun r = run_two_titles(dir, c.first, c.second);
    EXPECT_EQ(r.exit_status, 0) << c.second;
    EXPECT_EQ(r.err,
              "Note: \"b.vtube.json\": its list \"" + c.list +
                  "\" replaces the one written for \"a.vtube.json\" (same title)\n")
        << c.second;
    EXPECT_EQ(entry_names(dir.path()).size(), 3u) << c.second;
    EXPECT_EQ(read_file(dir.path() / c.list), as_text_file("# " + c.second + "\n\n"))
        << c.second;
  }
}

// Windows folds letter case in every script, so these titles name one
// file as "Fox" and "FOX" do: one list is left, the later file's, and a
// line says whose list it replaced.
TEST(WindowsProgram, TitlesThatDifferInANonAsciiLettersCaseNameOneFile) {
  struct Case {
    std::string first, second;
  };
  for (const Case& c : std::vector<Case>{{"\u00c9clair", "\u00e9clair"},
                                         {"\u03a9", "\u03c9"},
                                         {"\u041b", "\u043b"},
                                         {"\uff26\uff4f\uff58", "\uff46\uff4f\uff58"}}) {
    TempDir dir;
    ToolRun r = run_two_titles(dir, c.first, c.second);
    EXPECT_EQ(r.exit_status, 0) << c.second;
    // One line names the later file, its list and the earlier file.
    const std::string list = c.second + "_Hotkeys_List.md";
    std::size_t at = r.err.find("replaces the one written for \"a.vtube.json\"");
    if (at == std::string::npos) {
      ADD_FAILURE() << c.second << ": no line says which list was replaced: " << r.err;
      continue;
    }
    std::size_t start = r.err.rfind('\n', at);
    start = start == std::string::npos ? 0 : start + 1;
    std::string line = r.err.substr(start, r.err.find('\n', at) - start);
    EXPECT_NE(line.find("\"b.vtube.json\""), std::string::npos)
        << c.second << ": " << line;
    EXPECT_EQ(line.rfind("Note: ", 0), 0u) << c.second << ": " << line;
    EXPECT_NE(line.find("\"" + list + "\""), std::string::npos)
        << c.second << ": " << line;
    EXPECT_EQ(entry_names(dir.path()).size(), 3u) << c.second;
    EXPECT_EQ(read_file(dir.path() / fs::u8path(list)),
              as_text_file("# " + c.second + "\n\n"))
        << c.second;
  }
}

// A title naming a console device: its list gets a file name, as for the
// other device names, instead of the console ("Bad device type.").
TEST(WindowsProgram, TitlesNamingTheConsole) {
  struct Case {
    std::string title, list;
  };
  const std::vector<Case> cases = {
      {"CONIN$.x", "CONIN$_.x_Hotkeys_List.md"},
      {"conout$.txt", "conout$_.txt_Hotkeys_List.md"},
      {"CONIN$ .v2", "CONIN$ _.v2_Hotkeys_List.md"},
      {"aux.txt", "aux_.txt_Hotkeys_List.md"},
  };
  TempDir dir;
  std::vector<std::string> files;
  std::string out;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::string file = "m" + std::to_string(i) + ".vtube.json";
    write_file(dir.path() / file, R"({"Name": ")" + cases[i].title + R"("})");
    files.push_back(file);
    out += "Processed \"" + file + "\" and output to \"" + cases[i].list + "\"\n";
  }
  ToolRun r = run_tool(HOTKEY_LISTER_BINARY, dir.path(), files);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, out);
  for (const Case& c : cases) {
    EXPECT_EQ(read_file(dir.path() / c.list), as_text_file("# " + c.title + "\n\n"))
        << c.list;
  }
}

// A hidden list stays hidden when its model changes.
TEST(WindowsProgram, AHiddenListStaysHidden) {
  TempDir dir;
  write_file(dir.path() / "fox.vtube.json", kFox);
  const fs::path list = dir.path() / "Fox_Hotkeys_List.md";
  write_file(list, "old list");
  ASSERT_TRUE(SetFileAttributesW(list.c_str(), FILE_ATTRIBUTE_HIDDEN));
  if (!(GetFileAttributesW(list.c_str()) & FILE_ATTRIBUTE_HIDDEN)) {
    GTEST_SKIP() << "this file system keeps no hidden attribute";
  }
  ToolRun r = run_tool(HOTKEY_LISTER_BINARY, dir.path());
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(read_file(list), as_text_file(kFoxReport));
  DWORD attributes = GetFileAttributesW(list.c_str());
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN) << attributes;
}

// A list held open without delete sharing (an editor, the preview pane)
// for the whole run: the tool tries again, then says what is wrong.
TEST(WindowsProgram, ListHeldOpenByAnotherProgram) {
  TempDir dir;
  write_file(dir.path() / "fox.vtube.json", kFox);
  const fs::path report = dir.path() / "Fox_Hotkeys_List.md";
  write_file(report, "old report");
  HANDLE held = CreateFileW(report.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  ToolRun r = run_tool(HOTKEY_LISTER_BINARY, dir.path());
  CloseHandle(held);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "Error: \"fox.vtube.json\": cannot write \"Fox_Hotkeys_List.md\": in use by "
            "another program\n");
  EXPECT_EQ(read_file(report), "old report");
}

// A list that already holds what the run would write needs nothing new
// on the disk: one that cannot be opened for writing, because a viewer
// holds it letting others only read it, or because it is read-only, is
// left as it is and the run succeeds.
TEST(WindowsProgram, AnUnchangedListThatCannotBeOpenedForWritingIsKept) {
  TempDir dir;
  write_file(dir.path() / "fox.vtube.json", kFox);
  const fs::path list = dir.path() / "Fox_Hotkeys_List.md";
  write_file(list, as_text_file(kFoxReport));
  const std::string processed =
      "Processed \"fox.vtube.json\" and output to \"Fox_Hotkeys_List.md\"\n";

  HANDLE held = CreateFileW(list.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  ToolRun viewed = run_tool(HOTKEY_LISTER_BINARY, dir.path());
  CloseHandle(held);
  EXPECT_EQ(viewed.exit_status, 0) << viewed.err;
  EXPECT_EQ(viewed.err, "");
  EXPECT_EQ(viewed.out, processed);
  EXPECT_EQ(read_file(list), as_text_file(kFoxReport));

  ASSERT_TRUE(SetFileAttributesW(list.c_str(), FILE_ATTRIBUTE_READONLY));
  for (int run = 0; run < 2; ++run) {
    ToolRun r = run_tool(HOTKEY_LISTER_BINARY, dir.path());
    EXPECT_EQ(r.exit_status, 0) << run << ": " << r.err;
    EXPECT_EQ(r.err, "") << run;
    EXPECT_EQ(r.out, processed) << run;
  }
  EXPECT_EQ(read_file(list), as_text_file(kFoxReport));
  EXPECT_TRUE(GetFileAttributesW(list.c_str()) & FILE_ATTRIBUTE_READONLY);
  SetFileAttributesW(list.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(entry_names(dir.path()),
            (std::vector<std::string>{"Fox_Hotkeys_List.md", "fox.vtube.json"}));
}

// Only a list that was hidden is hidden: not a new one, nor one that
// replaces a list that was not, although every temporary file is.
TEST(WindowsProgram, AListIsHiddenOnlyWhereTheOneItReplacesWas) {
  TempDir dir;
  write_file(dir.path() / "fox.vtube.json", kFox);
  const fs::path list = dir.path() / "Fox_Hotkeys_List.md";
  struct Case {
    const char* old_list;  // none when null
    DWORD attributes;
  };
  for (const Case& c : {Case{nullptr, 0}, Case{"old list", FILE_ATTRIBUTE_NORMAL},
                        Case{"old list", FILE_ATTRIBUTE_HIDDEN}}) {
    fs::remove(list);
    if (c.old_list) {
      write_file(list, c.old_list);
      ASSERT_TRUE(SetFileAttributesW(list.c_str(), c.attributes));
      if ((GetFileAttributesW(list.c_str()) & FILE_ATTRIBUTE_HIDDEN) !=
          (c.attributes & FILE_ATTRIBUTE_HIDDEN)) {
        GTEST_SKIP() << "this file system keeps no hidden attribute";
      }
    }
    ToolRun r = run_tool(HOTKEY_LISTER_BINARY, dir.path());
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(read_file(list), as_text_file(kFoxReport));
    EXPECT_EQ(GetFileAttributesW(list.c_str()) & FILE_ATTRIBUTE_HIDDEN,
              c.attributes & FILE_ATTRIBUTE_HIDDEN)
        << (c.old_list ? c.attributes : 99);
  }
}

// The names of the tool's temporary files in `folder`.
std::vector<std::string> temporary_files_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const std::string& name : entry_names(folder)) {
    if (name.rfind(".hotkey-lister-", 0) == 0) names.push_back(name);
  }
  return names;
}

// A run's temporary file is its own while the run lives, however another
// run that writes in its folder finds it, and a dead run's once the
// process is gone, however it ended: one ended outright (no handler runs)
// leaves it, and the next run removes it. The first run is kept waiting
// with its temporary file by a list another program holds open without
// delete sharing, which it tries for about two seconds to replace; a try
// where it is no longer running once the second run is done shows
// nothing, and is made again.
TEST(WindowsProgram, ARunsTemporaryFileIsLeftWhileItLivesAndRemovedOnceItIsEnded) {
  const fs::path binary = HOTKEY_LISTER_BINARY;
  bool shown = false;
  for (int attempt = 0; attempt < 5 && !shown; ++attempt) {
    TempDir dir;
    write_file(dir.path() / "fox.vtube.json", kFox);
    write_file(dir.path() / "owl.vtube.json", R"({"Name": "Owl"})");
    const fs::path list = dir.path() / "Fox_Hotkeys_List.md";
    write_file(list, "old list");
    HANDLE held = CreateFileW(list.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::wstring command_line = L"\"" + binary.native() + L"\" --no-wait fox.vtube.json";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION first{};
    ASSERT_TRUE(CreateProcessW(binary.c_str(), command_line.data(), nullptr, nullptr,
                               FALSE, CREATE_NO_WINDOW, nullptr, dir.path().c_str(),
                               &startup, &first));
    // Looked for until it is there, for 30 s at most.
    std::vector<std::string> waiting;
    for (int look = 0; look < 3000 && waiting.empty(); ++look) {
      waiting = temporary_files_in(dir.path());
      if (waiting.empty()) Sleep(10);
    }
    ToolRun second = run_tool(binary, dir.path(), {"owl.vtube.json"});
    std::vector<std::string> after_second = temporary_files_in(dir.path());
    bool still_running = WaitForSingleObject(first.hProcess, 0) == WAIT_TIMEOUT;
    TerminateProcess(first.hProcess, 99);
    WaitForSingleObject(first.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(first.hProcess, &status);
    CloseHandle(first.hThread);
    CloseHandle(first.hProcess);
    CloseHandle(held);
    ASSERT_EQ(waiting.size(), 1u) << "no temporary file of the first run";
    EXPECT_EQ(second.exit_status, 0) << second.err;
    EXPECT_TRUE(fs::exists(dir.path() / "Owl_Hotkeys_List.md"));
    if (!still_running || status != 99) continue;
    shown = true;
    EXPECT_EQ(after_second, waiting) << "a live run's file removed";
    EXPECT_EQ(temporary_files_in(dir.path()), waiting) << "gone with the ended run";
    ToolRun next = run_tool(binary, dir.path(), {"fox.vtube.json"});
    EXPECT_EQ(next.exit_status, 0) << next.err;
    EXPECT_EQ(read_file(list), as_text_file(kFoxReport));
    EXPECT_EQ(entry_names(dir.path()),
              (std::vector<std::string>{"Fox_Hotkeys_List.md", "Owl_Hotkeys_List.md",
                                        "fox.vtube.json", "owl.vtube.json"}));
  }
  EXPECT_TRUE(shown) << "the first run never waited long enough";
}

// A working folder whose names, joined to it, pass 260 characters, with
// names relative to it or none: each path reaches the system in its
// long form, so a Windows without long path support finds the files too.
TEST(WindowsProgram, RelativeNamesInAWorkingFolderNear260Characters) {
  TempDir dir;
  const fs::path deep = make_deep_folder(dir.path(), 240);
  const fs::path prefixed = L"\\\\?\\" + deep.native();
  write_file(prefixed / "fox.vtube.json", kFox);
  ASSERT_TRUE(CreateDirectoryW((prefixed / "models").c_str(), nullptr));
  write_file(prefixed / "models" / "owl.vtube.json", R"({"Name": "Owl"})");
  struct Case {
    std::vector<std::string> arguments;
    fs::path list;
  };
  for (const Case& c : std::vector<Case>{{{}, "Fox_Hotkeys_List.md"},
                                         {{"fox.vtube.json"}, "Fox_Hotkeys_List.md"},
                                         {{"models"}, "models\\Owl_Hotkeys_List.md"},
                                         {{"."}, "Fox_Hotkeys_List.md"}}) {
    fs::remove(prefixed / c.list);
    ToolRun r = run_tool(HOTKEY_LISTER_BINARY, deep, c.arguments);
    EXPECT_EQ(r.exit_status, 0) << c.list.u8string() << ": " << r.err;
    EXPECT_EQ(r.err, "") << c.list.u8string();
    EXPECT_NE(r.out.find("Processed"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(prefixed / c.list)) << c.list.u8string();
  }
}

// `> out.txt 2> err.txt`: the lines read in Notepad like the lists do.
TEST(WindowsProgram, LinesRedirectedToAFileEndInCrLf) {
  TempDir dir;
  write_file(dir.path() / "fox.vtube.json",
             R"({"Name": "Fox", "Hotkeys": [{"Name": 1}]})");
  write_file(dir.path() / "bad.vtube.json", "{");
  ToolRun r = run_tool(HOTKEY_LISTER_BINARY, dir.path(), {}, Output::file);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out,
            "Processed \"fox.vtube.json\" and output to \"Fox_Hotkeys_List.md\"\r\n");
  // Two lines, in the listing's order.
  EXPECT_NE(r.err.find("Error: Hotkey Name is not a string!\r\n"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("Error: \"bad.vtube.json\": "), std::string::npos) << r.err;
  EXPECT_EQ(r.err.substr(r.err.size() - 2), "\r\n");
  // Every line end is "\r\n", never a lone "\n".
  for (const std::string* text : {&r.out, &r.err}) {
    for (std::size_t at = text->find('\n'); at != std::string::npos;
         at = text->find('\n', at + 1)) {
      EXPECT_TRUE(at > 0 && (*text)[at - 1] == '\r') << *text;
    }
  }
  ToolRun version =
      run_tool(HOTKEY_LISTER_BINARY, dir.path(), {"--version"}, Output::file);
  EXPECT_EQ(version.out, "hotkey-lister " HOTKEY_LISTER_EXPECTED_VERSION "\r\n");
}

std::wstring version_string(const std::vector<char>& info, const wchar_t* name) {
  std::wstring key = L"\\StringFileInfo\\040904B0\\" + std::wstring(name);
  void* value = nullptr;
  UINT size = 0;
  if (!VerQueryValueW(info.data(), key.c_str(), &value, &size) || size == 0) return L"";
  return std::wstring(static_cast<const wchar_t*>(value), size - 1);
}

// Explorer's Properties > Details show what --version says.
TEST(WindowsProgram, VersionResourceAgreesWithVersionOption) {
  const fs::path binary = HOTKEY_LISTER_BINARY;
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(binary.c_str(), &ignored);
  ASSERT_GT(size, 0u) << "no version resource";
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(binary.c_str(), 0, size, info.data()));

  TempDir dir;
  ToolRun r = run_tool(binary, dir.path(), {"--version"});
  const std::string prefix = "hotkey-lister ";
  ASSERT_EQ(r.out.rfind(prefix, 0), 0u) << r.out;
  const std::string version =
      r.out.substr(prefix.size(), r.out.size() - prefix.size() - 1);
  EXPECT_EQ(version, HOTKEY_LISTER_EXPECTED_VERSION);

  EXPECT_EQ(fs::path(version_string(info, L"FileVersion")).u8string(), version);
  EXPECT_EQ(fs::path(version_string(info, L"ProductVersion")).u8string(), version);
  EXPECT_EQ(version_string(info, L"ProductName"), L"hotkey-lister");
  EXPECT_EQ(version_string(info, L"OriginalFilename"), L"hotkey-lister.exe");
  EXPECT_FALSE(version_string(info, L"FileDescription").empty());
  EXPECT_EQ(version_string(info, L"LegalCopyright").rfind(L"Copyright ", 0), 0u);

  void* fixed = nullptr;
  UINT fixed_size = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", &fixed, &fixed_size));
  const auto* numbers = static_cast<const VS_FIXEDFILEINFO*>(fixed);
  std::string dotted = std::to_string(HIWORD(numbers->dwFileVersionMS)) + "." +
                       std::to_string(LOWORD(numbers->dwFileVersionMS)) + "." +
                       std::to_string(HIWORD(numbers->dwFileVersionLS));
  EXPECT_EQ(dotted, version);
  EXPECT_EQ(numbers->dwProductVersionMS, numbers->dwFileVersionMS);
  EXPECT_EQ(numbers->dwProductVersionLS, numbers->dwFileVersionLS);
}

// The manifest Windows reads before the program starts.
TEST(WindowsProgram, ManifestAsksForNoElevationAndLongPaths) {
  const fs::path binary = HOTKEY_LISTER_BINARY;
  HMODULE module = LoadLibraryExW(binary.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(found, nullptr) << "no application manifest";
  const char* bytes = static_cast<const char*>(LockResource(LoadResource(module, found)));
  std::string manifest(bytes, SizeofResource(module, found));
  FreeLibrary(module);
  for (const char* part : {"level=\"asInvoker\"", ">true</longPathAware>",
                           // Windows 7, and 10 and 11
                           "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
                           "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {
    EXPECT_NE(manifest.find(part), std::string::npos) << part;
  }
}

}  // namespace
