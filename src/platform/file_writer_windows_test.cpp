// What the writer does when the console ends the process, when another
// program holds a list, and when a name is taken.
#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core_support.h"
#include "platform/file_writer.h"
#include "platform/file_writer_system.h"
#include "platform/folder.h"
#include "platform/interrupt.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

const int kControlCExit = static_cast<int>(STATUS_CONTROL_C_EXIT);

// On Windows a death test's child is a new process that runs the whole test
// again. The parent hands its folder down through the environment, so that
// the child works in it rather than in a folder of its own.
class SharedFolder {
 public:
  SharedFolder() {
    wchar_t inherited[32768];
    DWORD size = GetEnvironmentVariableW(kVariable, inherited, 32768);
    if (size > 0 && size < 32768) {
      path_ = inherited;
    } else {
      own_.emplace();
      path_ = own_->path();
      SetEnvironmentVariableW(kVariable, path_.c_str());
    }
  }
  ~SharedFolder() {
    if (own_) SetEnvironmentVariableW(kVariable, nullptr);
  }
  SharedFolder(const SharedFolder&) = delete;
  SharedFolder& operator=(const SharedFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  static constexpr const wchar_t* kVariable = L"HOTKEY_LISTER_TEST_FOLDER";
  std::optional<TempDir> own_;
  fs::path path_;
};

// Folders nested in `base` until the innermost one's path has `length`
// characters; made when they are not there yet, as the death test's child
// finds them.
fs::path deep_folder_in(const fs::path& base, std::size_t length) {
  std::wstring folder = fs::absolute(base).native();
  while (folder.size() < length) {
    folder += L"\\" + std::wstring(40, L'd');
    CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr);
  }
  return folder;
}

// The names in `folder` (at any length) as the tool lists them.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  list_folder(open_folder(folder), [&names](const fs::path& name, EntryKind) {
    names.push_back(name.u8string());
  });
  std::sort(names.begin(), names.end());
  return names;
}

// Ctrl-C mid-write, or once the file waits for its rename: the handler
// removes the temporary file although the writer still has it open (it
// keeps it open until the rename), and ends the process as Ctrl-C does;
// the old report stays. Past 260 characters too: the handler removes the
// file by its whole name in the form the system takes at any length.
TEST(ConsoleInterrupt, CtrlCRemovesTheTemporaryFileAndEndsTheProcess) {
  SharedFolder dir;
  for (const fs::path& folder : {dir.path(), deep_folder_in(dir.path(), 300)}) {
    for (bool written : {false, true}) {
      const fs::path report = folder / "Fox_Hotkeys_List.md";
      const fs::path whole = L"\\\\?\\" + report.native();
      write_file(whole, "old report");
      EXPECT_EXIT(
          {
            if (!start_interrupted_write(report, written)) ExitProcess(2);
            // A console of its own, so that the event reaches no other process.
            FreeConsole();
            if (!AllocConsole()) ExitProcess(3);
            if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) ExitProcess(4);
            // The handler ends the process from a thread of its own.
            Sleep(60000);
            ExitProcess(5);
          },
          ::testing::ExitedWithCode(kControlCExit), "");
      EXPECT_EQ(read_file(whole), "old report");
      std::vector<std::string> names = names_in(folder);
      names.erase(std::remove(names.begin(), names.end(), std::string(40, 'd')),
                  names.end());
      EXPECT_EQ(names, std::vector<std::string>{"Fox_Hotkeys_List.md"})
          << folder.native().size() << (written ? ", written" : ", mid-write");
    }
  }
}

// Another program holds the report open without delete sharing, as an
// editor or Explorer's preview pane does.
HANDLE hold_open(const fs::path& path, DWORD sharing = FILE_SHARE_READ) {
  return CreateFileW(path.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A virus scanner or a preview handler holds the list open but lets
// others delete it: the list is replaced where Windows allows that (POSIX
// semantics), else waited for and said to be in use; never refused at
// once with another reason.
TEST(HeldSharingDelete, ReplacedOrInUse) {
  TempDir dir;
  const fs::path report = dir.path() / "Fox_Hotkeys_List.md";
  write_file(report, "old report");
  HANDLE held = hold_open(report, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  std::string failure;
  try {
    write_whole(report, "new report");
  } catch (const FileError& e) {
    failure = e.what();
  }
  CloseHandle(held);
  if (failure.empty()) {
    EXPECT_EQ(read_file(report), as_text_file("new report"));
  } else {
    EXPECT_EQ(failure, "in use by another program");
    EXPECT_EQ(read_file(report), "old report");
  }
  EXPECT_EQ(entry_names(dir.path()), std::vector<std::string>{"Fox_Hotkeys_List.md"});
}

// A list found unchanged needs nothing new on the disk: one that cannot be
// opened for writing (a viewer holds it letting others only read it, or
// it is read-only) is left as it is, and its flush succeeds.
TEST(FlushToDisk, AListThatCannotBeOpenedForWritingIsLeftAsItIs) {
  TempDir dir;
  const fs::path list = dir.path() / "Fox_Hotkeys_List.md";
  write_file(list, "list");
  Folder folder = open_folder(dir.path());
  HANDLE held = hold_open(list);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(flush_to_disk(folder, {list.filename()}), std::vector<std::string>{""});
  CloseHandle(held);
  ASSERT_TRUE(SetFileAttributesW(list.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(flush_to_disk(folder, {list.filename()}), std::vector<std::string>{""});
  EXPECT_TRUE(SetFileAttributesW(list.c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(read_file(list), "list");
}

// A temporary file waiting for its rename stays open, locked, until it is
// the list: another run's check cannot open it to read it, and no program
// can hold it so that it cannot be opened for writing, so its flush never
// waits for one; a program that opens it sharing writes meets the run's
// lock. The list it becomes is neither open nor locked.
TEST(TemporaryFiles, HeldOpenAndLockedUntilTheyBecomeLists) {
  TempDir dir;
  Folder folder = open_folder(dir.path());
  TemporaryFile file(folder, "Fox_Hotkeys_List.md", OldEntry{});
  file.write("new list");
  file.close();
  const fs::path temporary = dir.path() / file.temporary_name();
  const DWORD all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  for (DWORD sharing : {DWORD{FILE_SHARE_READ | FILE_SHARE_DELETE}, all}) {
    HANDLE reader = hold_open(temporary, sharing);
    DWORD error = GetLastError();
    EXPECT_EQ(reader, INVALID_HANDLE_VALUE) << sharing;
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << sharing;
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
  }
  HANDLE writer = CreateFileW(temporary.c_str(), GENERIC_WRITE, all, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE) << GetLastError();
  EXPECT_EQ(lock_as_a_run_would(writer), static_cast<DWORD>(ERROR_LOCK_VIOLATION));
  EXPECT_EQ(flush_to_disk(folder, {file.temporary_name()}), std::vector<std::string>{""});
  CloseHandle(writer);

  bool taken = false;
  ASSERT_EQ(file.rename(true, &taken), "");
  const fs::path list = dir.path() / "Fox_Hotkeys_List.md";
  EXPECT_EQ(read_file(list), "new list");
  HANDLE reader = hold_open(list, all);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE) << GetLastError();
  EXPECT_EQ(lock_as_a_run_would(reader), 0u);
  CloseHandle(reader);
}

// Every temporary file is hidden from its creation on (Wine shows any name
// that begins with a dot hidden anyway; this one does not). The list it
// becomes is hidden only where the one it replaces was.
TEST(TemporaryFiles, HiddenUntilTheyBecomeLists) {
  TempDir dir;
  const fs::path probe = dir.path() / "probe";
  write_file(probe, "");
  SetFileAttributesW(probe.c_str(), FILE_ATTRIBUTE_HIDDEN);
  if (!(GetFileAttributesW(probe.c_str()) & FILE_ATTRIBUTE_HIDDEN)) {
    GTEST_SKIP() << "this file system keeps no hidden attribute";
  }
  fs::remove(probe);
  Folder folder = open_folder(dir.path());
  const fs::path list = "Fox_Hotkeys_List.md", waiting = "waiting.tmp";
  struct Case {
    bool old_list, hidden;
  };
  for (const Case& c : {Case{false, false}, Case{true, false}, Case{true, true}}) {
    const std::string name =
        std::string(c.old_list ? "old" : "no") + " list" + (c.hidden ? ", hidden" : "");
    fs::remove(dir.path() / list);
    if (c.old_list) {
      write_file(dir.path() / list, "old list");
      SetFileAttributesW((dir.path() / list).c_str(),
                         c.hidden ? FILE_ATTRIBUTE_HIDDEN : FILE_ATTRIBUTE_NORMAL);
    }
    FileHandle file;
    ASSERT_EQ(
        writer_system::create(folder, waiting, list, look_at_entry(folder, list), &file),
        0u);
    EXPECT_TRUE(GetFileAttributesW((dir.path() / waiting).c_str()) &
                FILE_ATTRIBUTE_HIDDEN)
        << name;
    // Still open at its rename, as the writer keeps it.
    ASSERT_EQ(writer_system::rename(folder, waiting, list, c.old_list), 0u) << name;
    EXPECT_EQ(file.close(), 0u);
    EXPECT_EQ(
        (GetFileAttributesW((dir.path() / list).c_str()) & FILE_ATTRIBUTE_HIDDEN) != 0,
        c.hidden)
        << name;
  }
}

// An old report that another program holds open, and a writer with the
// new one ready to commit.
class HeldReport : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(report_, "old report");
    held_ = hold_open(report_);
    ASSERT_NE(held_, INVALID_HANDLE_VALUE);
    writer_.emplace(report_);
    writer_->write("new report");
  }

  TempDir dir_;
  const fs::path report_ = dir_.path() / "Fox_Hotkeys_List.md";
  HANDLE held_ = INVALID_HANDLE_VALUE;
  std::optional<ListWriter> writer_;
};

TEST_F(HeldReport, ReportHeldOpenThroughoutIsInUse) {
  try {
    writer_->commit();
    ADD_FAILURE() << "replaced a file another program holds";
  } catch (const FileError& e) {
    EXPECT_STREQ(e.what(), "in use by another program");
  }
  CloseHandle(held_);
  EXPECT_EQ(read_file(report_), "old report");
  EXPECT_EQ(entry_names(dir_.path()), std::vector<std::string>{"Fox_Hotkeys_List.md"});
}

// The other program lets go while the writer is trying again.
TEST_F(HeldReport, ReportReleasedWhileRetryingIsReplaced) {
  HANDLE committing = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread other_program([committing, held = held_] {
    WaitForSingleObject(committing, INFINITE);
    Sleep(200);  // the first attempts have failed by now
    CloseHandle(held);
  });
  SetEvent(committing);
  EXPECT_NO_THROW(writer_->commit());
  other_program.join();
  CloseHandle(committing);
  EXPECT_EQ(read_file(report_), as_text_file("new report"));
  EXPECT_EQ(entry_names(dir_.path()), std::vector<std::string>{"Fox_Hotkeys_List.md"});
}

// A refusal that lasts is reported at once, in the system's words: a
// folder where the report would go is not in use by anyone.
TEST(ListWriter, FolderInTheWayIsNoProgramHoldingIt) {
  TempDir dir;
  const fs::path report = dir.path() / "Fox_Hotkeys_List.md";
  fs::create_directory(report);
  ListWriter writer(report);
  writer.write("new report");
  try {
    writer.commit();
    ADD_FAILURE() << "replaced a folder";
  } catch (const FileError& e) {
    EXPECT_EQ(e.what(), windows_error_text(kErrorAccessDenied));
  }
  EXPECT_TRUE(fs::is_directory(report));
  // Closed before its removal, which is then done at once.
  EXPECT_EQ(entry_names(dir.path()), std::vector<std::string>{"Fox_Hotkeys_List.md"});
}

// A rename that must not replace: Windows takes a name that differs only
// in letter case, in any script, for the one already there, and then
// neither file changes.
TEST(RenameWithoutReplacing, FailsOnANameTakenInAnyLetterCase) {
  struct Case {
    std::string existing, wanted;
  };
  for (const Case& c : std::vector<Case>{{"Fox", "FOX"},
                                         {"\u00c9clair", "\u00e9clair"},
                                         {"\u03a9", "\u03c9"},
                                         {"\u041b", "\u043b"},
                                         {"\uff26\uff4f\uff58", "\uff46\uff4f\uff58"}}) {
    TempDir dir;
    const fs::path existing = fs::u8path(c.existing + "_Hotkeys_List.md");
    const fs::path wanted = fs::u8path(c.wanted + "_Hotkeys_List.md");
    const fs::path waiting = "waiting.tmp";
    write_file(dir.path() / existing, "earlier list");
    write_file(dir.path() / waiting, "later list");
    Folder folder = open_folder(dir.path());
    SystemError error = writer_system::rename(folder, waiting, wanted, false);
    EXPECT_NE(error, 0u) << c.wanted;
    EXPECT_TRUE(writer_system::name_taken(error)) << c.wanted << ": " << error;
    EXPECT_EQ(read_file(dir.path() / existing), "earlier list") << c.wanted;
    EXPECT_EQ(read_file(dir.path() / waiting), "later list") << c.wanted;
    std::vector<std::string> names = {existing.u8string(), "waiting.tmp"};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(entry_names(dir.path()), names) << c.wanted;
  }
}

// A name nothing holds is taken without replacing, and one that holds a
// list is replaced when asked to.
TEST(RenameWithoutReplacing, FreeNameTakenAndReplacementStillReplaces) {
  TempDir dir;
  write_file(dir.path() / "a.tmp", "first list");
  write_file(dir.path() / "b.tmp", "second list");
  Folder folder = open_folder(dir.path());
  const fs::path list = fs::u8path("\u00c9clair_Hotkeys_List.md");
  EXPECT_EQ(writer_system::rename(folder, "a.tmp", list, false), 0u);
  EXPECT_EQ(writer_system::rename(folder, "b.tmp", list, true), 0u);
  EXPECT_EQ(read_file(dir.path() / list), "second list");
  EXPECT_EQ(entry_names(dir.path()), std::vector<std::string>{list.u8string()});
}

}  // namespace
