// hotkey-lister: run in a folder of vtube files, it writes each file's
// hotkeys as a Markdown list beside it. It takes no arguments.
#include <exception>
#include <iostream>

#include "driver/scan.h"
#include "platform/console.h"

int main() {
  ConsoleSetup console;
  try {
    return scan_working_directory(std::cout, std::cerr);
  } catch (const std::exception& e) {
    // Every expected failure is handled per entry; this is the last guard
    // against ending through an uncaught exception.
    std::cerr << "Error: " << e.what() << std::endl;
    return 1;
  }
}
