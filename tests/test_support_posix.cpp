#include "test_support.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <termios.h>
#include <unistd.h>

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
    int out = output == Output::full          ? open("/dev/full", O_WRONLY)
              : output == Output::closed_pipe ? pipe_ends[1]
              : output == Output::terminal
                  ? terminal_side
                  : open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = output == Output::terminal
                  ? terminal_side
                  : open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int in = open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
        dup2(in, 0) < 0 || chdir(directory.c_str()) != 0) {
      _exit(127);
    }
    if (output == Output::closed) close(1);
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
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (output == Output::captured || output == Output::file) run.out = read_file(out_path);
  if (output == Output::terminal) {
    run.out = from_terminal;
  } else {
    run.err = read_file(err_path);
  }
  return run;
}

TempDir::TempDir() {
  std::string pattern =
      (fs::temp_directory_path() / "hotkey-lister-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp");
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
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
  const std::uint32_t entries[][3] = {{0x01, 6, kNoId},
                                      {0x02, 6, user},
                                      {0x04, 0, kNoId},
                                      {0x10, 6, kNoId},
                                      {0x20, 0, kNoId}};
  std::string value;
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

bool set_default_acl(const fs::path& path, const std::string& acl) {
  return setxattr(path.c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) ==
         0;
}

fs::path make_deep_folder(const fs::path& base, std::size_t length) {
  fs::path folder = base;
  while (folder.native().size() < length) {
    folder /= std::string(next_folder_name_length(length - folder.native().size()), 'd');
  }
  fs::create_directories(folder);
  return folder;
}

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
