// bench-runner: times the tool against the floor on each workload and prints
// a Markdown table for the README.
//
//   bench-runner [--check] TOOL FLOOR WORKDIR_MANY WORKDIR_HUGE [ROUNDS=5]
//
// Tool and floor alternate round by round, so drift on the machine (other
// load, frequency changes) hits both alike. Each child runs in the workload
// directory, pinned to CPU 0, with its output discarded. Without --check the
// targets are only reported; with it, a missed target fails the run.
#include "driver/scan.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr double max_ratio = 1.5;
constexpr double max_rss_percent = 7.0;

struct Run {
  double seconds = 0;
  double peak_bytes = 0;
};

struct Workload {
  std::string name;
  fs::path dir;
  int files = 0;
  std::uintmax_t bytes = 0;
  std::vector<Run> tool;
  std::vector<Run> floor;
  std::vector<double> ratios;
};

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

bool ends_with(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Leftover reports would change what the tool does (overwrite instead of create).
void remove_reports(const fs::path& dir) {
  for (const fs::directory_entry& entry : fs::directory_iterator(dir))
    if (ends_with(entry.path().filename().string(), "_Hotkeys_List.md"))
      fs::remove(entry.path());
}

// Counts what the tool will read, and reads it once so the first timed run
// does not pay for the disk while later ones hit the page cache.
void measure_input(Workload& w) {
  std::vector<char> buffer(std::size_t{1} << 20);
  for (const fs::directory_entry& entry : fs::directory_iterator(w.dir)) {
    if (!is_vtube_file_name(entry.path())) continue;
    ++w.files;
    w.bytes += fs::file_size(entry.path());
    std::ifstream in(entry.path(), std::ios::binary);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())))
      ;
  }
  if (w.files == 0)
    throw Failure("no input files in " + w.dir.string() +
                  " (was the workload generated?)");
}

std::string describe(int status) {
  if (WIFEXITED(status))
    return "exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status))
    return "was killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
           strsignal(WTERMSIG(status)) + ")";
  return "ended with wait status " + std::to_string(status);
}

// Reports which step failed, and why, through the close-on-exec pipe.
[[noreturn]] void give_up(int report, int step) {
  int error[2] = {step, errno};
  ssize_t ignored = write(report, error, sizeof error);
  (void)ignored;  // nothing left to tell anyone if this fails too
  _exit(127);
}

// Runs in the forked child: only async-signal-safe calls until exec.
[[noreturn]] void exec_child(const char* cwd, char* const argv[], int report) {
  if (chdir(cwd) != 0) give_up(report, 0);
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  CPU_SET(0, &cpus);
  if (sched_setaffinity(0, sizeof cpus, &cpus) != 0) give_up(report, 1);
  // Stdin too, so a tool that reads it cannot stall the benchmark.
  int null = open("/dev/null", O_RDWR);
  if (null < 0) give_up(report, 2);
  if (dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0) give_up(report, 3);
  execv(argv[0], argv);
  give_up(report, 4);
}

// Runs one program to completion; wall time and the child's own peak RSS.
Run run(const std::string& label, const fs::path& program, const fs::path& dir) {
  // Everything the child needs is prepared here: between fork and exec only
  // async-signal-safe calls are allowed.
  std::string path = program.string();
  std::string cwd = dir.string();
  char* argv[] = {path.data(), nullptr};
  int report[2];  // close-on-exec: the child writes here only if it cannot start
  if (pipe2(report, O_CLOEXEC) != 0)
    throw Failure(std::string("pipe: ") + std::strerror(errno));

  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) throw Failure(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) exec_child(cwd.c_str(), argv, report[1]);
  close(report[1]);
  int status = 0;
  rusage usage{};
  pid_t waited;
  do waited = wait4(pid, &status, 0, &usage);
  while (waited < 0 && errno == EINTR);
  auto end = std::chrono::steady_clock::now();

  int error[2] = {0, 0};
  ssize_t got = read(report[0], error, sizeof error);
  close(report[0]);
  if (waited < 0) throw Failure(std::string("wait4: ") + std::strerror(errno));
  if (got == static_cast<ssize_t>(sizeof error)) {
    static const char* const steps[] = {"chdir", "pin to CPU 0", "open /dev/null",
                                        "redirect output", "exec"};
    throw Failure("cannot start " + label + " (" + path + "): " + steps[error[0]] + ": " +
                  std::strerror(error[1]));
  }
  if (status != 0)
    throw Failure(label + " (" + path + ") " + describe(status) + " in " + cwd);

  Run r;
  r.seconds = std::chrono::duration<double>(end - start).count();
  r.peak_bytes = static_cast<double>(usage.ru_maxrss) * 1024.0;  // Linux reports KiB
  return r;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::vector<double> seconds(const std::vector<Run>& runs) {
  std::vector<double> out;
  for (const Run& r : runs) out.push_back(r.seconds);
  return out;
}

std::vector<double> peaks(const std::vector<Run>& runs) {
  std::vector<double> out;
  for (const Run& r : runs) out.push_back(r.peak_bytes);
  return out;
}

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

void measure(Workload& w, const fs::path& tool, const fs::path& floor, int rounds) {
  measure_input(w);
  for (int round = 1; round <= rounds; ++round) {
    std::cerr << "bench-runner: " << w.name << " round " << round << "/" << rounds
              << '\n';
    remove_reports(w.dir);
    w.tool.push_back(run("tool", tool, w.dir));
    remove_reports(w.dir);
    w.floor.push_back(run("floor", floor, w.dir));
    w.ratios.push_back(w.tool.back().seconds / w.floor.back().seconds);
  }
  // Leave the workload as generated.
  remove_reports(w.dir);
}

double rss_percent(const Workload& w) {
  return 100.0 * median(peaks(w.tool)) / static_cast<double>(w.bytes);
}

// Returns whether every target was met.
bool print_report(const std::vector<Workload>& workloads, int rounds) {
  const double mb = 1e6;
  std::cout << "Median of " << rounds
            << " alternating rounds, each run pinned to CPU 0; MB = 10^6 bytes.\n\n"
            << "| workload | files | input MB | tool s | floor s | tool/floor | tool "
               "MB/s | floor MB/s "
               "| tool peak RSS MB | floor peak RSS MB | tool RSS % of input |\n"
            << "|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|\n";
  for (const Workload& w : workloads) {
    double tool_s = median(seconds(w.tool));
    double floor_s = median(seconds(w.floor));
    double input_mb = static_cast<double>(w.bytes) / mb;
    std::cout << "| " << w.name << " | " << w.files << " | " << fixed(input_mb, 1)
              << " | " << fixed(tool_s, 3) << " | " << fixed(floor_s, 3) << " | "
              << fixed(median(w.ratios), 2) << " | " << fixed(input_mb / tool_s, 1)
              << " | " << fixed(input_mb / floor_s, 1) << " | "
              << fixed(median(peaks(w.tool)) / mb, 1) << " | "
              << fixed(median(peaks(w.floor)) / mb, 1) << " | "
              << fixed(rss_percent(w), 1) << " |\n";
  }

  bool ok = true;
  std::cout << "\n- tool/floor <= " << fixed(max_ratio, 1) << ":";
  const char* separator = " ";
  for (const Workload& w : workloads) {
    double ratio = median(w.ratios);
    bool pass = ratio <= max_ratio;
    ok = ok && pass;
    std::cout << separator << w.name << " " << fixed(ratio, 2) << " "
              << (pass ? "PASS" : "FAIL");
    separator = ", ";
  }
  // Only the single big file says how memory grows with file size; across
  // many small files the fixed cost of the process dominates.
  const Workload& huge = workloads.back();
  bool pass = rss_percent(huge) <= max_rss_percent;
  ok = ok && pass;
  std::cout << "\n- peak RSS <= " << fixed(max_rss_percent, 0)
            << "% of file size: " << huge.name << " " << fixed(rss_percent(huge), 1)
            << "% " << (pass ? "PASS" : "FAIL") << "\n";
  return ok;
}

int usage() {
  std::cerr << "usage: bench-runner [--check] TOOL FLOOR WORKDIR_MANY WORKDIR_HUGE "
               "[ROUNDS=5]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool check = false;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--check")
      check = true;
    else
      args.push_back(argv[i]);
  }
  if (args.size() != 4 && args.size() != 5) return usage();
  int rounds = 5;
  if (args.size() == 5) {
    try {
      std::size_t used = 0;
      rounds = std::stoi(args[4], &used);
      if (used != args[4].size() || rounds < 1) return usage();
    } catch (const std::exception&) {
      return usage();
    }
  }

  try {
    // Absolute paths: the children run in the workload directories.
    fs::path tool = fs::canonical(args[0]);
    fs::path floor = fs::canonical(args[1]);
    std::vector<Workload> workloads(2);
    workloads[0].name = "many";
    workloads[0].dir = fs::canonical(args[2]);
    workloads[1].name = "huge";
    workloads[1].dir = fs::canonical(args[3]);
    for (Workload& w : workloads) measure(w, tool, floor, rounds);
    bool ok = print_report(workloads, rounds);
    return check && !ok ? 1 : 0;
  } catch (const std::exception& e) {
    std::cerr << "bench-runner: " << e.what() << '\n';
    return 1;
  }
}
