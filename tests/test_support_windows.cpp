#include "test_support.h"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cwchar>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Takes the code from GetLastError, so it must be called before another system call can change
// that value.
[[noreturn]] void fail(const char* what) {
  throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

// An inheritable handle for the child's standard stream.
HANDLE open_inheritable(const fs::path& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE handle = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) fail("CreateFileW");
  return handle;
}

// One argument as the C runtime splits a command line: in double quotes,
// a backslash doubled before a double quote (and at the end), the double
// quote itself escaped.
std::wstring quoted_argument(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count double only in front of a quote: a\b keeps its one, while a\"b gets 2 * 1
    // + 1 = 3 before the quote.
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, L'\\');
  return quoted + L"\"";
}

// The start-up record of a child whose standard streams are these.
STARTUPINFOW with_standard_handles(HANDLE in, HANDLE out, HANDLE err) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  return startup;
}

// `binary` and `arguments` as one command line, each quoted as a child's
// argument parser reads it back.
std::wstring command_line_of(const fs::path& binary,
                             const std::vector<std::string>& arguments) {
  std::wstring line = L"\"" + binary.native() + L"\"";
  for (const std::string& argument : arguments) {
    line += L" " + quoted_argument(fs::u8path(argument).native());
  }
  return line;
}

// Reads everything the child writes into `read_end` until it closes it,
// on a thread of its own, so that neither stream can fill and block the
// child while the other is read.
std::thread drain(HANDLE read_end, std::string* bytes) {
  return std::thread([read_end, bytes] {
    char buffer[4096];
    DWORD got = 0;
    // Once the last write handle is closed and the pipe is empty, ReadFile fails and the loop
    // ends.
    while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      bytes->append(buffer, got);
    }
    CloseHandle(read_end);
  });
}

// A pipe whose write end the child inherits.
HANDLE inheritable_pipe(HANDLE* read_end) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE write_end;
  if (!CreatePipe(read_end, &write_end, &inherit, 0)) fail("CreatePipe");
  // CreatePipe made both ends inheritable. The child is to get the write end alone, so the read
  // end is taken out again.
  SetHandleInformation(*read_end, HANDLE_FLAG_INHERIT, 0);
  return write_end;
}

}  // namespace

ToolRun run_tool(const fs::path& binary, const fs::path& directory,
                 const std::vector<std::string>& arguments, Output output,
                 RunLimits limits) {
  TempDir capture;
  HANDLE in = open_inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
  HANDLE out_read = nullptr, err_read = nullptr, out, err;
  if (output == Output::file) {
    out = open_inheritable(capture.path() / "out", GENERIC_WRITE, CREATE_ALWAYS);
    err = open_inheritable(capture.path() / "err", GENERIC_WRITE, CREATE_ALWAYS);
  } else {
    out = inheritable_pipe(&out_read);
    err = inheritable_pipe(&err_read);
    if (output == Output::closed_pipe) {
      CloseHandle(out_read);  // nobody reads
      out_read = nullptr;
    }
  }

  STARTUPINFOW startup = with_standard_handles(in, out, err);
  // CreateProcessW may write into the command line, so it gets a copy.
  std::wstring command_line = command_line_of(binary, arguments);
  PROCESS_INFORMATION process{};
  BOOL started = CreateProcessW(binary.c_str(), command_line.data(), nullptr, nullptr,
                                TRUE, 0, nullptr, directory.c_str(), &startup, &process);
  DWORD start_error = GetLastError();
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
  ToolRun run;
  std::thread out_reader, err_reader;
  if (out_read != nullptr) out_reader = drain(out_read, &run.out);
  if (err_read != nullptr) err_reader = drain(err_read, &run.err);
  if (!started) {
    if (out_reader.joinable()) out_reader.join();
    if (err_reader.joinable()) err_reader.join();
    SetLastError(start_error);
    fail("CreateProcessW");
  }
  DWORD exit_code = 0;
  // A limit on open files is POSIX's; one on time is kept here too.
  DWORD wait = limits.seconds == 0 ? INFINITE : DWORD{limits.seconds} * 1000;
  bool ended = WaitForSingleObject(process.hProcess, wait) == WAIT_OBJECT_0;
  if (!ended) {
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  BOOL got_code = GetExitCodeProcess(process.hProcess, &exit_code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (output == Output::file) {
    run.out = read_file(capture.path() / "out");
    run.err = read_file(capture.path() / "err");
  } else {
    if (out_reader.joinable()) out_reader.join();
    err_reader.join();
  }
  run.exit_status = got_code && ended ? static_cast<int>(exit_code) : -1;
  return run;
}

// What the reading threads hand over, and the process they read.
struct BackgroundRun::Readers {
  HANDLE process = nullptr;
  DWORD id = 0;
  HANDLE job = nullptr;  // ends the process when the test program ends
  std::mutex lock;
  std::condition_variable came;
  std::string out, err;  // read, not yet handed over
  std::thread threads[2];
};

namespace {

// The environment block of this process with `settings` put in.
std::wstring environment_with(
    const std::vector<std::pair<std::string, std::string>>& settings) {
  std::wstring block;
  wchar_t* strings = GetEnvironmentStringsW();
  for (const wchar_t* at = strings; *at != L'\0'; at += std::wcslen(at) + 1) {
    std::wstring entry = at;
    bool replaced = false;
    for (const auto& [name, value] : settings) {
      std::wstring wide = fs::u8path(name).native() + L"=";
      replaced = replaced || _wcsnicmp(entry.c_str(), wide.c_str(), wide.size()) == 0;
    }
    if (!replaced) block += entry + L'\0';
  }
  FreeEnvironmentStringsW(strings);
  for (const auto& [name, value] : settings)
    block += fs::u8path(name).native() + L"=" + fs::u8path(value).native() + L'\0';
  return block + L'\0';
}

}  // namespace

BackgroundRun::BackgroundRun(
    const fs::path& binary, const fs::path& directory,
    const std::vector<std::string>& arguments,
    const std::vector<std::pair<std::string, std::string>>& settings)
    : readers_(std::make_unique<Readers>()) {
  HANDLE in = open_inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
  HANDLE out_read = nullptr, err_read = nullptr;
  HANDLE out = inheritable_pipe(&out_read);
  HANDLE err = inheritable_pipe(&err_read);
  STARTUPINFOW startup = with_standard_handles(in, out, err);
  // CreateProcessW may write into the command line, so it gets a copy.
  std::wstring command_line = command_line_of(binary, arguments);
  std::wstring environment = environment_with(settings);
  PROCESS_INFORMATION process{};
  // A console of its own without a window, so that Ctrl-C pressed in it
  // (stop()) reaches no process but the test program.
  BOOL started =
      CreateProcessW(binary.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                     CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED | CREATE_NO_WINDOW,
                     environment.data(), directory.c_str(), &startup, &process);
  DWORD start_error = GetLastError();
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
  if (!started) {
    CloseHandle(out_read);
    CloseHandle(err_read);
    SetLastError(start_error);
    fail("CreateProcessW");
  }
  // In the job before it runs; where jobs cannot be had, the destructor
  // alone ends it.
  readers_->job = CreateJobObjectW(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (readers_->job != nullptr) {
    SetInformationJobObject(readers_->job, JobObjectExtendedLimitInformation, &limits,
                            sizeof limits);
    AssignProcessToJobObject(readers_->job, process.hProcess);
  }
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);
  readers_->process = process.hProcess;
  readers_->id = process.dwProcessId;
  Readers* readers = readers_.get();
  HANDLE ends[2] = {out_read, err_read};
  for (int i = 0; i < 2; ++i) {
    readers_->threads[i] = std::thread([readers, i, read_end = ends[i]] {
      char buffer[4096];
      DWORD got = 0;
      while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        std::lock_guard<std::mutex> hold(readers->lock);
        (i == 0 ? readers->out : readers->err).append(buffer, got);
        readers->came.notify_all();
      }
      CloseHandle(read_end);
    });
  }
}

BackgroundRun::~BackgroundRun() {
  if (readers_->process != nullptr) {
    TerminateProcess(readers_->process, 1);
    WaitForSingleObject(readers_->process, INFINITE);
    CloseHandle(readers_->process);
  }
  // Its pipes closed with it: each thread has read to their end, unless
  // stop() has joined them.
  for (std::thread& thread : readers_->threads) {
    if (thread.joinable()) thread.join();
  }
  if (readers_->job != nullptr) CloseHandle(readers_->job);
}

void BackgroundRun::read_some(int timeout_ms) {
  std::unique_lock<std::mutex> hold(readers_->lock);
  readers_->came.wait_for(hold, std::chrono::milliseconds(timeout_ms), [this] {
    return !readers_->out.empty() || !readers_->err.empty();
  });
  out_ += readers_->out;
  err_ += readers_->err;
  readers_->out.clear();
  readers_->err.clear();
}

namespace {

// The test program's part of a Ctrl-C it sends: Windows gives the event to
// every process attached to the console, the sender too, on a thread of
// its own that may come after the sender has left it.
BOOL WINAPI let_ctrl_c_pass(DWORD event) {
  return event == CTRL_C_EVENT;
}

// Ctrl-C pressed in the console of the process `id`, which this process
// joins for the while: Wine sends Ctrl-Break to no one, nor an event to a
// console it has not joined, and a new process group would not take
// Ctrl-C. From then on Ctrl-C passes this process by. Its standard handles
// stay as they were. Whether the event was sent.
bool press_ctrl_c_in_console_of(DWORD id) {
  static const bool passing = SetConsoleCtrlHandler(let_ctrl_c_pass, TRUE);
  constexpr DWORD kStreams[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  HANDLE kept[3];
  for (int i = 0; i < 3; ++i) kept[i] = GetStdHandle(kStreams[i]);
  FreeConsole();
  bool sent = passing && AttachConsole(id) && GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
  FreeConsole();
  for (int i = 0; i < 3; ++i) SetStdHandle(kStreams[i], kept[i]);
  return sent;
}

}  // namespace

int BackgroundRun::stop(int signal, double seconds) {
  if (readers_->process == nullptr) return -1;
  if (signal != SIGINT) {
    TerminateProcess(readers_->process, 1);
  } else if (!press_ctrl_c_in_console_of(readers_->id)) {
    return -1;  // the destructor ends it
  }
  DWORD code = 0;
  bool ended = WaitForSingleObject(readers_->process,
                                   static_cast<DWORD>(seconds * 1000)) == WAIT_OBJECT_0 &&
               GetExitCodeProcess(readers_->process, &code);
  if (!ended) return -1;
  CloseHandle(readers_->process);
  readers_->process = nullptr;
  for (std::thread& thread : readers_->threads) thread.join();
  read_some(0);
  return static_cast<int>(code);
}

TempDir::TempDir() {
  static unsigned counter = 0;
  fs::path base = fs::temp_directory_path();
  std::string stem = "hotkey-lister-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                     std::to_string(GetTickCount64()) + "-";
  for (;;) {
    // The counter runs on across all TempDirs of the process, so two made in the same tick get
    // different names. A name already taken moves on to the next number.
    path_ = base / (stem + std::to_string(counter++));
    // CreateDirectoryW fails when the name exists: the folder is ours alone.
    if (CreateDirectoryW(path_.c_str(), nullptr)) return;
    if (GetLastError() != ERROR_ALREADY_EXISTS) fail("CreateDirectoryW");
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string windows_error_text(unsigned long code) {
  wchar_t text[512];
  DWORD size =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     static_cast<DWORD>(code),
                     MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), text, 512, nullptr);
  // "Access is denied.\r\n" shrinks from 19 characters to 17. When FormatMessageW fails, the size
  // is 0 and the result is empty.
  while (size > 0 &&
         (text[size - 1] == L'\r' || text[size - 1] == L'\n' || text[size - 1] == L' ')) {
    --size;
  }
  return fs::path(std::wstring(text, size)).u8string();
}

void make_fifo(const fs::path&) {
  throw std::logic_error("Windows has no FIFOs in the file system");
}

bool running_as_root() {
  return false;
}

std::string shared_with_one_user_acl(unsigned) {
  return "";
}

bool set_acl(const fs::path&, const std::string&) {
  return false;
}

bool set_default_acl(const fs::path&, const std::string&) {
  return false;
}

fs::path make_deep_folder(const fs::path& base, std::size_t length) {
  std::wstring folder = fs::absolute(base).native();
  while (folder.size() < length) {
    folder += L"\\" + std::wstring(next_folder_name_length(length - folder.size()), L'd');
    if (!CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr))
      fail("CreateDirectoryW");
  }
  return folder;
}

BindMount::BindMount(const fs::path&, const fs::path& at)
    : at_(at), why_not_("Windows has no bind mounts") {}

BindMount::~BindMount() = default;

unsigned long lock_as_a_run_would(void* file) {
  OVERLAPPED at{};
  at.OffsetHigh = 0x40000000;
  return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                    &at)
             ? 0
             : GetLastError();
}
