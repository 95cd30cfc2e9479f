/*
 * Keeps descriptors 0 to 2 occupied and turns a closed pipe into a write error. The constructor
 * records which output streams were closed at the start, and the write and query methods consult
 * that record before they touch a descriptor.
 */
#include "platform/console.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/system_error.h"

Console::Console() {
  signal(SIGPIPE, SIG_IGN);
  for (int fd : {0, 1, 2}) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // open() returns the lowest free descriptor, so going up from 0 it normally lands on fd
    // itself; dup2() covers the other case.
    int placeholder = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (placeholder >= 0 && placeholder != fd) {
      dup2(placeholder, fd);
      close(placeholder);
    }
    if (fd > 0) closed_[fd - 1] = true;
  }
}

Console::~Console() = default;

bool reader_gone(SystemError error) {
  return error == EPIPE;  // SIGPIPE is ignored
}

SystemError Console::write(StandardStream stream, std::string_view text) {
  int index = stream == StandardStream::output ? 0 : 1;
  return closed_[index] ? EBADF : write_fully(index + 1, text);
}

bool Console::is_terminal(StandardStream stream) const {
  int index = stream == StandardStream::output ? 0 : 1;
  return !closed_[index] && isatty(index + 1) == 1;
}

bool Console::one_destination() const {
  struct stat out, errors;
  return !closed_[0] && !closed_[1] && ::fstat(1, &out) == 0 &&
         ::fstat(2, &errors) == 0 && out.st_dev == errors.st_dev &&
         out.st_ino == errors.st_ino;
}

// A terminal stays open after the tool ends: there is never a window to
// hold.
ConsoleFacts Console::facts() const {
  return ConsoleFacts{};
}

void Console::wait_for_enter() {
  int c;
  do {
    // End of input counts as Enter, or an exhausted standard input would loop forever.
    c = std::getchar();
  } while (c != EOF && c != '\n');
}
