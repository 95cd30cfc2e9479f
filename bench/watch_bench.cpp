// bench-watch: what `--watch` costs, the tool run in the background on
// folders made for the purpose, and Markdown tables for
// docs/PERFORMANCE.md.
//
//   bench-watch TOOL SCRATCH [--saves N] [--folders N]
//
// In SCRATCH (emptied first, left in place):
// - one folder with one model: N saves (20 by default), each as editors
//   save (a new file renamed over the model), 1 s apart; the time from the
//   rename to the tool's line for the new list, whose text is checked;
// - the same folder left alone for 10 s: the CPU time the watching process
//   takes meanwhile, from /proc;
// - a tree of N folders (20,000 by default) under -r, a model in one folder
//   of 100: once every folder is watched, the descriptors the process holds
//   and its peak memory, then 5 saves in the tree, timed as above.
// The gates are sanity bounds, not targets: a list current within 1 s of
// its model's save (median), under 50 ms of CPU over the idle stretch, a
// handful of descriptors whatever the tree.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kMaxMedianLatency = 1.0;  // seconds
constexpr double kMaxIdleCpu = 0.05;       // seconds over the idle stretch
constexpr int kMaxDescriptors = 8;
constexpr int kIdleSeconds = 10;
constexpr int kModelEvery = 100;  // folders of the tree

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string model(const std::string& title, int version) {
  return R"({"Name": ")" + title +
         R"(", "Hotkeys": [{"Name": "Wave", "Action": "Greet", "Triggers": ["Q)" +
         std::to_string(version) + R"("]}]})";
}
std::string list_of(const std::string& title, int version) {
  return "# " + title + "\n\n## Greet\n\n| Name | Trigger |\n|:---:|:---:|\n| Wave | Q" +
         std::to_string(version) + " |\n\n";
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out.flush()) throw Failure("cannot write " + path.string());
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The tool watching, its standard output read as it comes.
struct Watcher {
  pid_t pid = -1;
  int out = -1;
  std::string lines;  // read so far
};

Watcher start(const fs::path& tool, const fs::path& dir,
              const std::vector<std::string>& arguments) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) throw Failure("pipe2");
  std::vector<std::string> words{tool.string(), "--watch"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  Watcher watcher;
  watcher.pid = fork();
  if (watcher.pid < 0) throw Failure("fork");
  if (watcher.pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    int null = open("/dev/null", O_RDWR);
    if (dup2(ends[1], 1) < 0 || dup2(null, 0) < 0 || chdir(dir.c_str()) != 0) _exit(127);
    // Only the standard streams: what it holds beyond them is its own.
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(ends[1]);
  watcher.out = ends[0];
  return watcher;
}

void stop(Watcher& watcher) {
  kill(watcher.pid, SIGTERM);
  int status = 0;
  waitpid(watcher.pid, &status, 0);
  close(watcher.out);
  if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGTERM)
    throw Failure("the tool did not end by its signal");
}

// Reads the tool's output until it holds `line` `count` times, for
// `seconds` at most; the moment it did, or throws.
Clock::time_point wait_for_line(Watcher& watcher, const std::string& line,
                                std::size_t count, double seconds) {
  auto end = Clock::now() + std::chrono::duration<double>(seconds);
  auto counted = [&] {
    std::size_t n = 0;
    for (std::size_t at = watcher.lines.find(line); at != std::string::npos;
         at = watcher.lines.find(line, at + line.size())) {
      ++n;
    }
    return n;
  };
  while (counted() < count) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) throw Failure("no line \"" + line + "\" in time");
    struct pollfd ready = {watcher.out, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[65536];
    ssize_t n = read(watcher.out, buffer, sizeof buffer);
    if (n <= 0) throw Failure("the tool ended");
    watcher.lines.append(buffer, static_cast<std::size_t>(n));
  }
  return Clock::now();
}

// Reads and drops what the tool writes for `seconds`.
void drain(Watcher& watcher, double seconds) {
  auto end = Clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) return;
    struct pollfd ready = {watcher.out, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[65536];
    ssize_t n = read(watcher.out, buffer, sizeof buffer);
    if (n <= 0) return;
    watcher.lines.append(buffer, static_cast<std::size_t>(n));
  }
}

// The process's user and system time so far, in seconds.
double cpu_seconds(pid_t pid) {
  std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  // The fields after the command's name, which is in parentheses.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stod(field);
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A line of /proc/PID/status ("VmHWM:", say), in bytes.
double status_bytes(pid_t pid, const std::string& key) {
  std::istringstream status(read_file("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(key.size())) * 1024;
  }
  return 0;
}

int descriptors(pid_t pid) {
  int n = 0;
  for (const auto& entry :
       fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    (void)entry;
    ++n;
  }
  return n;
}

// The watches the process's inotify descriptors hold.
int watches(pid_t pid) {
  int n = 0;
  std::string proc = "/proc/" + std::to_string(pid);
  for (const auto& entry : fs::directory_iterator(proc + "/fd")) {
    std::error_code error;
    if (fs::read_symlink(entry.path(), error).string() != "anon_inode:inotify") continue;
    std::istringstream info(
        read_file(proc + "/fdinfo/" + entry.path().filename().string()));
    for (std::string line; std::getline(info, line);) {
      if (line.rfind("inotify wd:", 0) == 0) ++n;
    }
  }
  return n;
}

// Saves `path` as editors do: a new file renamed over it. The moment of
// the rename.
Clock::time_point save(const fs::path& path, const std::string& bytes) {
  fs::path fresh = path;
  fresh += ".new";
  write_file(fresh, bytes);
  Clock::time_point now = Clock::now();
  fs::rename(fresh, path);
  return now;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// `saves` saves of the model `title` in `folder` (shown in lines as
// `shown`), each followed by its line: the seconds each took.
std::vector<double> time_saves(Watcher& watcher, const fs::path& folder,
                               const std::string& shown, const std::string& title,
                               int saves) {
  const std::string line = "Processed \"" + shown + "m.vtube.json\" and output to \"" +
                           shown + title + "_Hotkeys_List.md\"\n";
  std::size_t seen = 0;
  for (std::size_t at = watcher.lines.find(line); at != std::string::npos;
       at = watcher.lines.find(line, at + 1)) {
    ++seen;
  }
  std::vector<double> seconds;
  for (int version = 1; version <= saves; ++version) {
    // Apart, so each save is a pass of its own.
    drain(watcher, 1.0);
    Clock::time_point saved = save(folder / "m.vtube.json", model(title, version));
    Clock::time_point said =
        wait_for_line(watcher, line, seen + static_cast<std::size_t>(version), 10);
    if (read_file(folder / (title + "_Hotkeys_List.md")) != list_of(title, version))
      throw Failure("the list of " + title + " is not the new one after its line");
    seconds.push_back(std::chrono::duration<double>(said - saved).count());
  }
  return seconds;
}

int usage() {
  std::cerr << "usage: bench-watch TOOL SCRATCH [--saves N] [--folders N]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const fs::path tool = fs::absolute(argv[1]);
  const fs::path scratch = fs::absolute(argv[2]);
  int saves = 20, folders = 20000;
  for (int i = 3; i + 1 < argc; i += 2) {
    std::string option = argv[i];
    int* value = option == "--saves"     ? &saves
                 : option == "--folders" ? &folders
                                         : nullptr;
    if (value == nullptr || (*value = std::atoi(argv[i + 1])) <= 0) return usage();
  }
  try {
    fs::remove_all(scratch);
    const fs::path one = scratch / "one";
    fs::create_directories(one);
    write_file(one / "m.vtube.json", model("Fox", 0));
    Watcher watcher = start(tool, one, {});
    wait_for_line(watcher, "Processed \"m.vtube.json\"", 1, 10);
    std::vector<double> latency = time_saves(watcher, one, "", "Fox", saves);
    drain(watcher, 1.0);
    double before = cpu_seconds(watcher.pid);
    std::size_t said = watcher.lines.size();
    drain(watcher, kIdleSeconds);
    double idle_cpu = cpu_seconds(watcher.pid) - before;
    double idle_bytes = static_cast<double>(watcher.lines.size() - said);
    stop(watcher);

    // The tree: groups of 1,000 folders, a model in one of each 100.
    const fs::path tree = scratch / "tree";
    int made = 0, models = 0;
    for (int group = 0; made < folders; ++group) {
      fs::path top = tree / ("g" + std::to_string(group));
      fs::create_directories(top);
      ++made;
      for (int i = 0; i < 999 && made < folders; ++i, ++made) {
        fs::path folder = top / ("f" + std::to_string(i));
        fs::create_directory(folder);
        if (made % kModelEvery == 0) {
          write_file(folder / "m.vtube.json", model("T" + std::to_string(made), 0));
          ++models;
        }
      }
    }
    Clock::time_point started = Clock::now();
    watcher = start(tool, tree, {"-r"});
    wait_for_line(watcher, "Processed ", static_cast<std::size_t>(models), 600);
    // The last folders may still be listed after the last line.
    auto end = Clock::now() + std::chrono::seconds(60);
    while (watches(watcher.pid) < made + 1 && Clock::now() < end) drain(watcher, 0.1);
    double ready = std::chrono::duration<double>(Clock::now() - started).count();
    int watched = watches(watcher.pid);
    int open = descriptors(watcher.pid);
    double peak = status_bytes(watcher.pid, "VmHWM:");
    double resident = status_bytes(watcher.pid, "VmRSS:");
    // A model in the last group, as deep as any.
    fs::path last;
    for (const auto& entry : fs::recursive_directory_iterator(tree)) {
      if (entry.path().filename() == "m.vtube.json") last = entry.path().parent_path();
    }
    std::string title = read_file(last / "m.vtube.json");
    title = title.substr(10, title.find('"', 10) - 10);
    std::string shown = fs::relative(last, tree).string() + "/";
    std::vector<double> tree_latency = time_saves(watcher, last, shown, title, 5);
    double tree_before = cpu_seconds(watcher.pid);
    drain(watcher, kIdleSeconds);
    double tree_idle = cpu_seconds(watcher.pid) - tree_before;
    stop(watcher);

    std::cout << "\n--watch, the tool in the background (bench/watch_bench.cpp):\n\n"
              << "| what | figure |\n|---|--:|\n"
              << "| save to list current, one folder, median of " << latency.size()
              << " saves | " << fixed(median(latency) * 1000, 1) << " ms (min "
              << fixed(*std::min_element(latency.begin(), latency.end()) * 1000, 1)
              << ", max "
              << fixed(*std::max_element(latency.begin(), latency.end()) * 1000, 1)
              << ") |\n"
              << "| CPU over " << kIdleSeconds << " s idle, one folder | "
              << fixed(idle_cpu * 1000, 0) << " ms |\n"
              << "| tree of " << made << " folders (" << models
              << " models) under -r: run and watches in place | " << fixed(ready, 1)
              << " s |\n"
              << "| tree: watches | " << watched << " |\n"
              << "| tree: descriptors open while watching, the 3 standard ones too | "
              << open << " |\n"
              << "| tree: peak memory (VmHWM), now (VmRSS) | " << fixed(peak / 1048576, 1)
              << " MB, " << fixed(resident / 1048576, 1) << " MB |\n"
              << "| tree: save to list current, median of " << tree_latency.size()
              << " saves | " << fixed(median(tree_latency) * 1000, 1) << " ms |\n"
              << "| tree: CPU over " << kIdleSeconds << " s idle | "
              << fixed(tree_idle * 1000, 0) << " ms |\n";
    bool ok = true;
    auto gate = [&ok](const std::string& what, double value, double limit) {
      bool pass = value <= limit;
      ok = ok && pass;
      std::cout << "| " << what << " | " << fixed(value, 3) << " | " << fixed(limit, 3)
                << " | " << (pass ? "met" : "MISSED") << " |\n";
    };
    std::cout << "\nWatch gates (sanity bounds):\n\n| gate | value | limit | "
                 "|\n|---|--:|--:|---|\n";
    gate("median save to list, s", median(latency), kMaxMedianLatency);
    gate("median save to list in the tree, s", median(tree_latency), kMaxMedianLatency);
    gate("idle CPU, s", idle_cpu, kMaxIdleCpu);
    gate("bytes of lines while idle", idle_bytes, 0);
    gate("idle CPU in the tree, s", tree_idle, kMaxIdleCpu);
    gate("descriptors in the tree", open, kMaxDescriptors);
    gate("folders not watched in the tree", made + 1 - watched, 0);
    return ok ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "bench-watch: " << e.what() << "\n";
    return 1;
  }
}
