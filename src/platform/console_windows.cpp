#include "platform/console.h"

#include <windows.h>

// After windows.h, which it needs.
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>

#include "platform/system_error.h"

namespace {

// The code page a console event must put back before the process ends: a
// console handler runs on a thread of its own, and the destructor never
// runs after it.
std::atomic<UINT> code_page_to_restore{0};

BOOL WINAPI restore_code_page(DWORD) {
  UINT code_page = code_page_to_restore.load();
  if (code_page != 0) SetConsoleOutputCP(code_page);
  return FALSE;  // the next handler, or the system's, ends the process
}

// A file the lines are redirected to is read in Notepad like the lists:
// there "\n" ends a line as "\r\n". Pipes and the console take "\n".
std::string with_line_ends_for(HANDLE handle, std::string_view text) {
  std::string converted;
  if (GetFileType(handle) != FILE_TYPE_DISK) return std::string(text);
  converted.reserve(text.size() + text.size() / 32);
  for (char c : text) {
    if (c == '\n') converted += '\r';
    converted += c;
  }
  return converted;
}

}  // namespace

Console::Console() {
  // Text mode would write "\r\n" for every "\n": the lines must be the same
  // bytes as on every other platform, wherever they are redirected to.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // 0 when the process has no console; then there is nothing to change.
  UINT previous = GetConsoleOutputCP();
  if (previous != 0 && previous != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
    previous_output_code_page_ = previous;
    code_page_to_restore.store(previous);
    SetConsoleCtrlHandler(restore_code_page, TRUE);
  }
}

Console::~Console() {
  if (previous_output_code_page_ == 0) return;
  std::fflush(nullptr);
  SetConsoleCtrlHandler(restore_code_page, FALSE);
  code_page_to_restore.store(0);
  SetConsoleOutputCP(previous_output_code_page_);
}

// Wine says ERROR_BROKEN_PIPE, Windows ERROR_NO_DATA.
bool reader_gone(SystemError error) {
  return error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA;
}

SystemError Console::write(StandardStream stream, std::string_view text) {
  HANDLE handle = GetStdHandle(stream == StandardStream::output ? STD_OUTPUT_HANDLE
                                                                : STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
  return write_fully(reinterpret_cast<std::intptr_t>(handle),
                     with_line_ends_for(handle, text));
}

bool Console::one_destination() const {
  // A console window takes its text through calls of its own for each
  // stream: each goes its own way.
  return false;
}

bool Console::is_terminal(StandardStream stream) const {
  HANDLE handle = GetStdHandle(stream == StandardStream::output ? STD_OUTPUT_HANDLE
                                                                : STD_ERROR_HANDLE);
  DWORD mode;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode);
}

ConsoleFacts Console::facts() const {
  ConsoleFacts facts;
  DWORD processes[2];
  facts.processes_attached = GetConsoleProcessList(processes, 2);
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode;
  facts.input_is_console = input != nullptr && input != INVALID_HANDLE_VALUE &&
                           GetFileType(input) == FILE_TYPE_CHAR &&
                           GetConsoleMode(input, &mode);
  // A console made with CREATE_NO_WINDOW has no window, and a pseudo
  // console's stand-in window is never shown.
  HWND window = GetConsoleWindow();
  facts.window_visible = window != nullptr && IsWindowVisible(window);
  return facts;
}

void Console::wait_for_enter() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  FlushConsoleInputBuffer(input);
  wchar_t buffer[64];
  DWORD read = 0;
  // Reads up to the line end the console's line mode waits for.
  while (ReadConsoleW(input, buffer, 64, &read, nullptr) && read > 0) {
    if (std::find(buffer, buffer + read, L'\n') != buffer + read ||
        std::find(buffer, buffer + read, L'\r') != buffer + read) {
      break;
    }
  }
}
