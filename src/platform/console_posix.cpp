/*
 * Serves standard output and error straight through descriptors 1 and 2. The constructor fills
 * closed ones with /dev/null and records a reason, which writes and stream queries check before
 * they touch a descriptor.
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
    int placeholder = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    // Going upwards, open() normally returns the lowest free number, fd itself, which must then
    // stay open.
    if (placeholder >= 0 && placeholder != fd) {
      dup2(placeholder, fd);
      close(placeholder);
    }
    if (fd > 0) closed_reason_[fd - 1] = system_reason(EBADF);
  }
}

// The ignored SIGPIPE and the placeholders outlive the object.
Console::~Console() = default;

bool Console::write(StandardStream stream, std::string_view text, std::string* reason) {
  int index = stream == StandardStream::output ? 0 : 1;
  if (!closed_reason_[index].empty()) {
    *reason = closed_reason_[index];
    return false;
  }
  if (SystemError error = write_fully(index + 1, text)) {
    *reason = system_reason(error);
    return false;
  }
  return true;
}

bool Console::is_terminal(StandardStream stream) const {
  int index = stream == StandardStream::output ? 0 : 1;
  return closed_reason_[index].empty() && isatty(index + 1) == 1;
}

bool Console::one_destination() const {
  struct stat out, errors;
  // Two placeholders would both be /dev/null and compare equal, so closed streams are ruled out
  // first.
  return closed_reason_[0].empty() && closed_reason_[1].empty() &&
         ::fstat(1, &out) == 0 && ::fstat(2, &errors) == 0 &&
         out.st_dev == errors.st_dev && out.st_ino == errors.st_ino;
}

// A terminal stays open after the tool ends: there is never a window to
// hold.
ConsoleFacts Console::facts() const {
  return ConsoleFacts{};
}

void Console::wait_for_enter() {
  int c;
  do {
    // End of input also stops the loop, or a closed standard input would spin forever.
    c = std::getchar();
  } while (c != EOF && c != '\n');
}
