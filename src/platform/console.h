// The process's console: its standard streams and its window.
#ifndef HOTKEY_LISTER_PLATFORM_CONSOLE_H_
#define HOTKEY_LISTER_PLATFORM_CONSOLE_H_

#include <string>
#include <string_view>

#include "platform/system_error.h"

// What the platform says of the console the process runs in.
struct ConsoleFacts {
  unsigned processes_attached = 0;  // processes sharing its console window
  bool input_is_console = false;    // standard input reads from that window
  bool window_visible = false;      // the console has a window on the screen
};

// A window opened for the tool alone (started from the desktop, or with
// files dropped onto it) closes as soon as the tool ends, taking its
// messages along: then the tool waits for Enter. Never in a terminal, a
// pipe, a script or CI, and never in a console without a window of its own
// (a task scheduler's, a hidden launcher's), where nobody could press Enter.
constexpr bool should_wait_for_enter(const ConsoleFacts& facts) {
  return facts.processes_attached == 1 && facts.input_is_console && facts.window_visible;
}

enum class StandardStream { output, error };

// True when a write failed with `error` because nobody reads the stream any
// more: a pipe whose other end was closed (`| head`).
bool reader_gone(SystemError error);

// For the lifetime of the object, the tool's UTF-8 bytes reach standard
// output and standard error unchanged, and a console shows them as UTF-8;
// only on Windows, a disk file they are redirected to gets "\r\n" line ends
// like every other text file there. A closed pipe is a write error, not a
// signal that ends the run. Whatever it changed in a console is put back by
// the destructor, or on Windows by a console event (Ctrl-C) that ends the
// process: construct it after remove_temporary_file_on_interrupt().
class Console {
 public:
  Console();
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Writes all of `text`: 0, or why not.
  SystemError write(StandardStream stream, std::string_view text);

  // True when the stream reaches a terminal (a console window on Windows),
  // not a file or a pipe.
  bool is_terminal(StandardStream stream) const;

  // True when standard output and standard error reach one and the same
  // file, pipe or terminal (`2>&1`): the order of their lines is then
  // seen, and their text may go out through one of them in one piece.
  bool one_destination() const;

  ConsoleFacts facts() const;
  void wait_for_enter();

 private:
  // A standard stream that was closed when the process started: its
  // descriptor is taken by a placeholder, so no file the tool opens can
  // land there, and writing to it fails as writing to a closed one does.
  bool closed_[2] = {false, false};
  // 0: left as it was. Only Windows has a code page to put back.
  [[maybe_unused]] unsigned int previous_output_code_page_ = 0;
};

#endif  // HOTKEY_LISTER_PLATFORM_CONSOLE_H_
