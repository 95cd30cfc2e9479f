#include "platform/console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <iostream>

ConsoleSetup::ConsoleSetup() {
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

ConsoleSetup::~ConsoleSetup() {
  if (previous_output_code_page_ == 0) return;
  // Everything written so far must be shown with the UTF-8 page.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  SetConsoleOutputCP(previous_output_code_page_);
}
