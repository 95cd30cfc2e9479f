#include "test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <system_error>

namespace fs = std::filesystem;

ToolRun run_tool(const fs::path& binary, const fs::path& directory,
                 const std::vector<std::string>& arguments, Output output) {
  TempDir capture;
  fs::path out_path = capture.path() / "out";
  fs::path err_path = capture.path() / "err";
  int pipe_ends[2] = {-1, -1};
  if (output == Output::closed_pipe) {
    if (pipe(pipe_ends) != 0)
      throw std::system_error(errno, std::generic_category(), "pipe");
    close(pipe_ends[0]);  // nobody reads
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
    int out = output == Output::full ? open("/dev/full", O_WRONLY)
              : output == Output::closed_pipe
                  ? pipe_ends[1]
                  : open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int in = open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
        dup2(in, 0) < 0 || chdir(directory.c_str()) != 0) {
      _exit(127);
    }
    if (output == Output::closed) close(1);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  if (pipe_ends[1] >= 0) close(pipe_ends[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR)
      throw std::system_error(errno, std::generic_category(), "waitpid");
  }
  ToolRun run;
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (output == Output::captured || output == Output::file) run.out = read_file(out_path);
  run.err = read_file(err_path);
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

fs::path make_deep_folder(const fs::path& base, std::size_t length) {
  fs::path folder = base;
  while (folder.native().size() < length) folder /= std::string(40, 'd');
  fs::create_directories(folder);
  return folder;
}
