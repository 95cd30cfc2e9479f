#include "platform/console.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/system_error.h"

Console::Console() {
  signal(SIGPIPE, SIG_IGN);
  for (int fd : {0, 1, 2}) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    int placeholder = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (placeholder >= 0 && placeholder != fd) {
      dup2(placeholder, fd);
      close(placeholder);
    }
    if (fd > 0) closed_reason_[fd - 1] = system_reason(EBADF);
  }
}

Console::~Console() = default;

bool Console::write(StandardStream stream, std::string_view text, std::string* reason) {
  int index = stream == StandardStream::output ? 0 : 1;
  if (!closed_reason_[index].empty()) {
    *reason = closed_reason_[index];
    return false;
  }
  int fd = index + 1;
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      *reason = system_reason(errno);
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A terminal stays open after the tool ends: there is never a window to
// hold.
ConsoleFacts Console::facts() const {
  return ConsoleFacts{};
}

void Console::wait_for_enter() {
  int c;
  do {
    c = std::getchar();
  } while (c != EOF && c != '\n');
}

std::vector<std::string> command_line_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}
