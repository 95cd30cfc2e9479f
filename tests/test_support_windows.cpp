#include "test_support.h"

#include <windows.h>

#include <stdexcept>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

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
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, L'\\');
  return quoted + L"\"";
}

}  // namespace

ToolRun run_tool(const fs::path& binary, const fs::path& directory,
                 const std::vector<std::string>& arguments, Output) {
  TempDir capture;
  HANDLE in = open_inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
  HANDLE out = open_inheritable(capture.path() / "out", GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE err = open_inheritable(capture.path() / "err", GENERIC_WRITE, CREATE_ALWAYS);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  // CreateProcessW may write into the command line, so it gets a copy.
  std::wstring command_line = L"\"" + binary.native() + L"\"";
  for (const std::string& argument : arguments) {
    command_line += L" " + quoted_argument(fs::u8path(argument).native());
  }
  PROCESS_INFORMATION process{};
  BOOL started = CreateProcessW(binary.c_str(), command_line.data(), nullptr, nullptr,
                                TRUE, 0, nullptr, directory.c_str(), &startup, &process);
  DWORD start_error = GetLastError();
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
  if (!started) {
    SetLastError(start_error);
    fail("CreateProcessW");
  }
  DWORD exit_code = 0;
  WaitForSingleObject(process.hProcess, INFINITE);
  BOOL got_code = GetExitCodeProcess(process.hProcess, &exit_code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);

  ToolRun run;
  run.exit_status = got_code ? static_cast<int>(exit_code) : -1;
  run.out = read_file(capture.path() / "out");
  run.err = read_file(capture.path() / "err");
  return run;
}

TempDir::TempDir() {
  static unsigned counter = 0;
  fs::path base = fs::temp_directory_path();
  std::string stem = "hotkey-lister-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                     std::to_string(GetTickCount64()) + "-";
  for (;;) {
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
