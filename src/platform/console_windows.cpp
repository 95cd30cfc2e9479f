#include "platform/console.h"

#include <windows.h>

// After windows.h, which it needs.
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>

#include "platform/system_error.h"

Console::Console() {
  // Text mode would write "\r\n" for every "\n": the lines must be the same
  // bytes as on every other platform, wherever they are redirected to.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // 0 when the process has no console; then there is nothing to change.
  UINT previous = GetConsoleOutputCP();
  if (previous != 0 && previous != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
    previous_output_code_page_ = previous;
  }
}

Console::~Console() {
  if (previous_output_code_page_ == 0) return;
  std::fflush(nullptr);
  SetConsoleOutputCP(previous_output_code_page_);
}

bool Console::write(StandardStream stream, std::string_view text, std::string* reason) {
  HANDLE handle = GetStdHandle(stream == StandardStream::output ? STD_OUTPUT_HANDLE
                                                                : STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    *reason = system_reason(ERROR_INVALID_HANDLE);
    return false;
  }
  if (SystemError error = write_fully(reinterpret_cast<std::intptr_t>(handle), text)) {
    *reason = system_reason(error);
    return false;
  }
  return true;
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
