// What the tests share: temporary folders, files, and running the tool.
#ifndef HOTKEY_LISTER_TESTS_TEST_SUPPORT_H_
#define HOTKEY_LISTER_TESTS_TEST_SUPPORT_H_

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// kWindows, for the cases that exist on one platform only.
#include "platform/os.h"

// The smallest model file with a hotkey, and the list the tool writes for it.
extern const std::string kFox;
extern const std::string kFoxReport;

struct ToolRun {
  int exit_status = -1;  // -1 when it did not exit normally
  std::string out;       // standard output
  std::string err;       // standard error
};

// Where the tool's standard output goes. `full` and `closed` are POSIX
// cases.
enum class Output {
  captured,     // read back into ToolRun::out: a file on POSIX, a pipe on
                // Windows, where a file gets "\r\n" line ends
  file,         // both streams to files outside the folder, read back as
                // they are: `> out.txt 2> err.txt`
  full,         // /dev/full: every write fails with "No space left on device"
  closed,       // no standard output at all
  closed_pipe,  // a pipe nobody reads: writes fail with EPIPE
  terminal,     // standard output and error both to one pseudo-terminal in raw
                // mode, read back into ToolRun::out
};

// What a run may take; 0 leaves a limit as it is.
struct RunLimits {
  // A run still going after this many seconds is ended (by SIGALRM on
  // POSIX, which the tool takes as an interrupt), so a walk that never
  // ends fails its test instead of hanging it: exit_status is then -1.
  unsigned seconds = 0;
  // POSIX only: the most descriptors the run may have open (RLIMIT_NOFILE).
  unsigned open_files = 0;
  // POSIX only: the largest file the run may write (RLIMIT_FSIZE), its
  // captured output included, so a run that loops keeps its output small.
  unsigned long file_bytes = 0;
  // POSIX only: the most memory the run may map (RLIMIT_AS).
  unsigned long memory_bytes = 0;
};

// Runs `binary` with `arguments` (UTF-8) and `directory` as its working
// directory. Its output is captured outside that directory, so the tool
// never sees it.
ToolRun run_tool(const std::filesystem::path& binary,
                 const std::filesystem::path& directory,
                 const std::vector<std::string>& arguments = {},
                 Output output = Output::captured, RunLimits limits = {});

// Makes `folder` the process's working folder while it lives, then puts
// the one before back.
class InWorkingFolder {
 public:
  explicit InWorkingFolder(const std::filesystem::path& folder)
      : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~InWorkingFolder() { std::filesystem::current_path(old_); }
  InWorkingFolder(const InWorkingFolder&) = delete;
  InWorkingFolder& operator=(const InWorkingFolder&) = delete;

 private:
  std::filesystem::path old_;
};

// The tool started in the background in `directory`, with `settings` added
// to its environment, its standard output and error read as they come
// (from pipes; on Windows by a thread each, handed over as they are read
// here). Ended by the destructor if it still runs (SIGKILL; on Windows
// TerminateProcess), and with the test program if that ends first (on
// Windows through a job object that ends its processes when it closes).
class BackgroundRun {
 public:
  BackgroundRun(const std::filesystem::path& binary,
                const std::filesystem::path& directory,
                const std::vector<std::string>& arguments,
                const std::vector<std::pair<std::string, std::string>>& settings = {});
  ~BackgroundRun();
  BackgroundRun(const BackgroundRun&) = delete;
  BackgroundRun& operator=(const BackgroundRun&) = delete;

  // Reads what the tool writes until `done` holds (asked after each read,
  // and every few milliseconds meanwhile), for `seconds` at most; whether
  // it held.
  bool wait_for(const std::function<bool()>& done, double seconds);
  // Reads for `seconds`; true when nothing came on either stream.
  bool quiet_for(double seconds);
  // Sends `signal` and waits up to `seconds` for the end: the wait status,
  // or -1 when it did not end. Windows has no signals: there SIGINT is
  // Ctrl-C pressed in the tool's console (a console of its own, without a
  // window), any other `signal` TerminateProcess, and the status is the
  // exit code.
  int stop(int signal, double seconds);

  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

 private:
  void read_some(int timeout_ms);

#ifdef _WIN32
  struct Readers;  // test_support_windows.cpp
  std::unique_ptr<Readers> readers_;
#else
  int pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
#endif
  std::string out_;
  std::string err_;
};

// The bytes of `path`, or "" when it cannot be read (not there yet).
std::string read_file_if_there(const std::filesystem::path& path);

// A fresh, empty directory of the test's own, removed by the destructor.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);

// The lines of `text`, without their line ends.
std::vector<std::string> lines_of(const std::string& text);
// `lines` in byte order, for lines whose order the listing decides.
std::vector<std::string> sorted(std::vector<std::string> lines);

// How often `piece` stands in `text`, the occurrences not overlapping.
std::size_t count_of(const std::string& text, const std::string& piece);
// The names of the entries in `folder`, as UTF-8, sorted.
std::vector<std::string> entry_names(const std::filesystem::path& folder);
void write_file(const std::filesystem::path& path, const std::string& bytes);

// `size` bytes holding every byte value, in an order that puts quotes and
// backslashes in odd places.
std::string varied_bytes(std::size_t size);

// `text` as a text file holds it on this platform: each "\n" is "\r\n" on
// Windows, and nothing changes elsewhere.
std::string as_text_file(const std::string& text);

// What Windows says of an error code (Win32 ERROR_*), as the tool should
// print it: the system's English text without its line end. Empty
// elsewhere.
std::string windows_error_text(unsigned long code);
constexpr unsigned long kErrorFileNotFound = 2;
constexpr unsigned long kErrorPathNotFound = 3;
constexpr unsigned long kErrorAccessDenied = 5;
constexpr unsigned long kErrorInvalidName = 123;
constexpr unsigned long kErrorDirectory = 267;

#ifdef _WIN32
// Tries without waiting to lock, through the open file handle `file`, the
// byte every run of the tool locks in each of its temporary files while it
// lives (at 2^62): 0, or why not (ERROR_LOCK_VIOLATION while a live handle
// holds it).
unsigned long lock_as_a_run_would(void* file);
#endif

// Makes folders nested in `base` until the innermost one's path, as
// returned, has `length` characters (through "\\?\" on Windows, so the
// system's 260-character limit plays no part); `base` must be at least two
// characters shorter.
std::filesystem::path make_deep_folder(const std::filesystem::path& base,
                                       std::size_t length);
// The name length of make_deep_folder()'s next folder, `left` characters
// short of its whole length: 40, or what is left but the separator, so
// that one character is never left over.
std::size_t next_folder_name_length(std::size_t left);

// True when permission bits do not hold the process back (root on POSIX).
bool running_as_root();

// POSIX only: the ACL, as Linux keeps it in its extended attribute, of a
// file its owner may read and write and shares with `user` alone (mask rw).
std::string shared_with_one_user_acl(unsigned user);
// Sets that attribute; false (errno set) where the file system has no ACLs.
bool set_acl(const std::filesystem::path& path, const std::string& acl);
// Sets it as the default ACL of the folder `path`, which every file made
// in it then gets; false (errno set) where the file system has no ACLs.
bool set_default_acl(const std::filesystem::path& path, const std::string& acl);

// Makes a FIFO at `path`; only where FIFOs exist (not on Windows).
void make_fifo(const std::filesystem::path& path);

// The folder `folder` mounted again at the folder `at` (a bind mount, so
// both paths are one folder, inode and all) while this lives; unmounted
// by the destructor. Linux as root only: elsewhere, or where the system
// refuses, nothing is mounted and why_not() says why.
class BindMount {
 public:
  BindMount(const std::filesystem::path& folder, const std::filesystem::path& at);
  ~BindMount();
  BindMount(const BindMount&) = delete;
  BindMount& operator=(const BindMount&) = delete;
  bool mounted() const { return why_not_.empty(); }
  const std::string& why_not() const { return why_not_; }

 private:
  std::filesystem::path at_;
  std::string why_not_;
};

#endif  // HOTKEY_LISTER_TESTS_TEST_SUPPORT_H_
