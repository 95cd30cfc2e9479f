/*
 * Runs a program as a child process and collects what it writes, and sets up the folders, ACLs and
 * mounts that tests need. run_tool() forks, redirects the child's streams, waits for its end and
 * then gathers the output from files or a terminal. A BackgroundRun lives longer: its constructor
 * starts the child with two pipes, read_some() moves their bytes into out_ and err_, stop()
 * signals and reaps, and the destructor kills whatever is left. In both, a child that cannot be
 * set up or executed exits with 127, while a failed pipe or fork throws in the parent.
 */
#include "test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

ToolRun run_tool(const fs::path& binary, const fs::path& directory,
                 const std::vector<std::string>& arguments, Output output,
                 RunLimits limits) {
  TempDir capture;
  fs::path out_path = capture.path() / "out";
  fs::path err_path = capture.path() / "err";
  int pipe_ends[2] = {-1, -1};
  if (output == Output::closed_pipe) {
    if (pipe(pipe_ends) != 0)
      throw std::system_error(errno, std::generic_category(), "pipe");
    close(pipe_ends[0]);  // nobody reads
  }
  // The terminal passes the bytes unchanged (raw mode: no "\r" added before
  // "\n"), so what is read is what the tool wrote.
  int terminal = -1, terminal_side = -1;
  if (output == Output::terminal) {
    struct termios raw;
    if (openpty(&terminal, &terminal_side, nullptr, nullptr, nullptr) != 0 ||
        tcgetattr(terminal_side, &raw) != 0) {
      throw std::system_error(errno, std::generic_category(), "openpty");
    }
    cfmakeraw(&raw);
    tcsetattr(terminal_side, TCSANOW, &raw);
  }
  // These pointers borrow from `binary` and `arguments`, which outlive the call; execv does not
  // write to the strings, so casting const away is harmless.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(binary.c_str()));
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = fork();
  if (child < 0) throw std::system_error(errno, std::generic_category(), "fork");
  if (child == 0) {
    // The child starts with SIGPIPE's default action, as from a shell.
    signal(SIGPIPE, SIG_DFL);
    // /dev/full fails each write with ENOSPC, and a pipe without a reader fails it with EPIPE or
    // SIGPIPE. Output::closed takes the last branch too, and loses descriptor 1 further down.
    int out = output == Output::full          ? open("/dev/full", O_WRONLY)
              : output == Output::closed_pipe ? pipe_ends[1]
              : output == Output::terminal
                  ? terminal_side
                  : open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = output == Output::terminal
                  ? terminal_side
                  : open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int in = open("/dev/null", O_RDONLY);
    // The folder changes before execv, so a relative `binary` is looked up from `directory`.
    if (out < 0 || err < 0 || in < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
        dup2(in, 0) < 0 || chdir(directory.c_str()) != 0) {
      _exit(127);
    }
    // Closed only after the opens above: an earlier close would let one of them receive descriptor
    // 1.
    if (output == Output::closed) close(1);
    // Zero leaves a limit as inherited. Only the soft limit changes, so a value above the hard one
    // makes setrlimit fail and the child exit with 127. This follows the redirections because a
    // small descriptor limit could make their opens fail.
    for (auto [resource, most] :
         {std::pair<decltype(RLIMIT_NOFILE), rlim_t>{RLIMIT_NOFILE, limits.open_files},
          {RLIMIT_FSIZE, limits.file_bytes},
          {RLIMIT_AS, limits.memory_bytes}}) {
      struct rlimit limit {};
      if (most == 0) continue;
      if (getrlimit(resource, &limit) != 0) _exit(127);
      limit.rlim_cur = most;
      if (setrlimit(resource, &limit) != 0) _exit(127);
    }
    // Kept across exec: the tool's own handler ends it.
    if (limits.seconds != 0) alarm(limits.seconds);
    // Leaves the terminal held by descriptors 1 and 2 alone, so the parent sees its end as soon as
    // the tool closes those.
    if (terminal >= 0) {
      close(terminal);
      close(terminal_side);
    }
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  if (pipe_ends[1] >= 0) close(pipe_ends[1]);
  std::string from_terminal;
  if (terminal >= 0) {
    // With this copy still open, the read below would never report the end.
    close(terminal_side);
    // Read while the tool writes, so it never waits on a full terminal; the
    // end comes as EIO once the tool has closed its side.
    char buffer[4096];
    for (;;) {
      ssize_t n = read(terminal, buffer, sizeof buffer);
      if (n > 0) {
        from_terminal.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        break;
      }
    }
    close(terminal);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR)
      throw std::system_error(errno, std::generic_category(), "waitpid");
  }
  ToolRun run;
  // An exit with 3 gives 3; an end by a signal gives -1.
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (output == Output::captured || output == Output::file) run.out = read_file(out_path);
  // Both streams went to the one terminal, so run.out holds them in the order written and run.err
  // stays empty.
  if (output == Output::terminal) {
    run.out = from_terminal;
  } else {
    run.err = read_file(err_path);
  }
  return run;
}

BackgroundRun::BackgroundRun(
    const fs::path& binary, const fs::path& directory,
    const std::vector<std::string>& arguments,
    const std::vector<std::pair<std::string, std::string>>& settings) {
  int out[2], err[2];
  // The dup2 copies made in the child do not inherit O_CLOEXEC, so the tool keeps its standard
  // streams and none of the original pipe ends.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
    throw std::system_error(errno, std::generic_category(), "pipe2");
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(binary.c_str()));
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // Taken before the fork: if the parent dies before prctl takes effect, no death signal comes,
  // but getppid() then differs from this.
  pid_t parent = getpid();
  pid_ = fork();
  if (pid_ < 0) throw std::system_error(errno, std::generic_category(), "fork");
  if (pid_ == 0) {
    // Never outlives the test, however that ends.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
    // An ignored signal stays ignored across exec, so the default is put back here.
    signal(SIGPIPE, SIG_DFL);
    int in = open("/dev/null", O_RDONLY);
    if (in < 0 || dup2(in, 0) < 0 || dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0 ||
        chdir(directory.c_str()) != 0) {
      _exit(127);
    }
    // Added to the inherited environment in the child alone; a name already set is replaced, and
    // of duplicates the last wins.
    for (const auto& [name, value] : settings) setenv(name.c_str(), value.c_str(), 1);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  // The parent must drop its write ends, or read_some() would never see end of file.
  close(out[1]);
  close(err[1]);
  out_fd_ = out[0];
  err_fd_ = err[0];
}

BackgroundRun::~BackgroundRun() {
  // stop() sets pid_ to -1 once it has reaped the child, so a process ID that may since be reused
  // is not signalled.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (out_fd_ >= 0) close(out_fd_);
  if (err_fd_ >= 0) close(err_fd_);
}

// Polls once and reads at most 4096 bytes from each stream, so callers repeat it. A closed stream
// has descriptor -1, which poll ignores.
void BackgroundRun::read_some(int timeout_ms) {
  struct pollfd ready[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
  if (out_fd_ < 0 && err_fd_ < 0) {
    // Still waits out the timeout, which keeps the loop in stop() from spinning once both streams
    // are closed.
    poll(nullptr, 0, timeout_ms);
    return;
  }
  if (poll(ready, 2, timeout_ms) <= 0) return;
  char buffer[4096];
  for (int i = 0; i < 2; ++i) {
    // A hang-up can come without POLLIN. It must be read too, so that the zero result closes the
    // descriptor; otherwise each later poll would return at once.
    if ((ready[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    ssize_t n = read(ready[i].fd, buffer, sizeof buffer);
    if (n > 0) {
      (i == 0 ? out_ : err_).append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      // The tool has ended, or closed the stream.
      int& fd = i == 0 ? out_fd_ : err_fd_;
      close(fd);
      fd = -1;
    }
  }
}

// Returns the raw wait status, not an exit code: an exit with 3 is 768, an end by SIGTERM is 15.
// Signal 0 sends nothing and only waits. On -1 after a timeout pid_ is kept, so the destructor
// still ends the child.
int BackgroundRun::stop(int signal_number, double seconds) {
  if (pid_ <= 0) return -1;
  kill(pid_, signal_number);
  int status = 0;
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    pid_t ended = waitpid(pid_, &status, WNOHANG);
    if (ended == pid_) {
      pid_ = -1;
      read_some(0);
      return status;
    }
    // Reading while waiting keeps the tool from blocking on a full pipe before it can end.
    read_some(20);
  }
  return -1;
}

TempDir::TempDir() {
  std::string pattern =
      (fs::temp_directory_path() / "hotkey-lister-test-XXXXXX").string();
  // mkdtemp creates the folder and writes its final name over the X's in `pattern`.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp");
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A folder without owner write or search permission could not be emptied. Errors are dropped, as
  // a destructor must not throw.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

std::string windows_error_text(unsigned long) {
  return "";
}

void make_fifo(const fs::path& path) {
  if (mkfifo(path.c_str(), 0600) != 0) {
    throw std::system_error(errno, std::generic_category(), "mkfifo");
  }
}

bool running_as_root() {
  return geteuid() == 0;
}

std::string shared_with_one_user_acl(unsigned user) {
  // A version, then (tag, permissions, ID) entries, little-endian: the
  // owner rw, `user` rw, the group nothing, the mask rw, others nothing.
  const std::uint32_t kNoId = 0xFFFFFFFF;
  // The kernel wants the entries in this tag order, and a mask whenever a single user is named.
  // Permission 6 is read (4) plus write (2).
  const std::uint32_t entries[][3] = {{0x01, 6, kNoId},
                                      {0x02, 6, user},
                                      {0x04, 0, kNoId},
                                      {0x10, 6, kNoId},
                                      {0x20, 0, kNoId}};
  std::string value;
  // Appends the lowest byte first: put(2, 4) gives 02 00 00 00. The whole value is 4 + 5 * 8 = 44
  // bytes.
  auto put = [&value](std::uint32_t n, int bytes) {
    for (int i = 0; i < bytes; ++i) value += static_cast<char>((n >> (8 * i)) & 0xFF);
  };
  put(2, 4);
  for (const auto& entry : entries) {
    put(entry[0], 2);
    put(entry[1], 2);
    put(entry[2], 4);
  }
  return value;
}

bool set_acl(const fs::path& path, const std::string& acl) {
  return setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) ==
         0;
}

// Only a folder can carry a default ACL; what is later created inside starts from it.
bool set_default_acl(const fs::path& path, const std::string& acl) {
  return setxattr(path.c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) ==
         0;
}

fs::path make_deep_folder(const fs::path& base, std::size_t length) {
  fs::path folder = base;
  // The length counts the whole path in bytes, `base` included; a base already long enough gains
  // no folder.
  while (folder.native().size() < length) {
    folder /= std::string(next_folder_name_length(length - folder.native().size()), 'd');
  }
  fs::create_directories(folder);
  return folder;
}

// A refusal does not throw: the object is built and why_not_ holds the reason.
BindMount::BindMount(const fs::path& folder, const fs::path& at) : at_(at) {
  if (geteuid() != 0) {
    why_not_ = "only root may mount";
  } else if (mount(folder.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    why_not_ = std::string("mount --bind is refused here: ") + std::strerror(errno);
  }
}

BindMount::~BindMount() {
  // Detached, so a process still in it cannot keep the mount, nor the
  // test's folder from being removed.
  if (mounted()) umount2(at_.c_str(), MNT_DETACH);
}
