// bench-runner: times the tool against the floor on each workload and prints
// a Markdown table for the README.
//
//   bench-runner [--check] [--rounds N] TOOL FLOOR WORKLOAD...
//   bench-runner --hostile TOOL FLOOR DIR...
//
// A WORKLOAD is NAME=DIR, where each run of the tool writes its reports
// afresh, or NAME=DIR:replace, where they are there already (an untimed run
// makes them first), so that each run replaces them.
//
// Tool and floor alternate round by round, and which of them goes first
// alternates too, so drift on the machine (other load, frequency changes)
// hits both alike. Each child runs in the workload directory, pinned to CPU
// 0, with its output discarded. Its CPU time (user + system) and peak RSS
// come from wait4(), its wall time from a steady clock. Ratios are taken
// within each round, tool over floor, and their median reported. Without
// --check the gates below are only reported; with it, a missed gate fails.
//
// --hostile runs the tool and the floor once in each DIR, which holds one
// file the tool must refuse beside good ones, and checks that neither goes
// over the memory budget and that the tool still lists every good file.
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

#include "driver/scan.h"

namespace {

namespace fs = std::filesystem;

// The gates, on medians of per-round CPU-time ratios, tool over floor. The
// floor reads with the tool's own input and parser, so the ratio is the
// price of all the tool does beyond parsing. Creating 2,000 report files is
// part of it; replacing them costs more, as the file system frees the old
// ones.
//
// Measured on 2 shared cores, medians of 5 rounds:
// - the tool of today (parse_json(), a file's error lines in writes of up
//   to 64 KiB, the data flushed before a report is replaced and the folder
//   after its reports), on a quiet machine: 1.22 many (rounds 1.17-1.24),
//   1.16 huge (1.12-1.18), 2.07 replace (2.01-2.13);
// - the same without any flush: 1.26 many, 1.39 replace (1.38-1.54); the
//   flush before each of 2,000 replaces costs about 0.32 s of CPU time and
//   0.77 s of wall time here, the folder's flush nothing measurable;
// - earlier, under a load of 1-6, a tool that parsed through std::istream
//   and wrote each error line in a write of its own: 1.34-1.42 many,
//   1.56-1.65 huge.
// The gates for many and huge are the targets set for the tool: 0.06-0.13
// above its rounds on many, 0.02-0.08 on huge. Replace's gate is its
// highest round plus about 0.25: most of its cost is the file system's
// (the flushes and freeing the old reports), which moves with the disk.
struct Gate {
  const char* workload;
  double max_cpu_ratio;
};
constexpr Gate kGates[] = {{"many", 1.30}, {"huge", 1.20}, {"replace", 2.40}};

// On the big file the tool keeps only the report's rows; its peak RSS may
// pass the floor's by this many bytes per byte of report (measured: 1.05,
// the tool writing each error line at once).
constexpr const char* kRssWorkload = "huge";
constexpr double kMaxRssPerReportByte = 1.25;

// No run on a hostile folder may take more.
constexpr double kHostileBudgetBytes = 512.0 * 1024 * 1024;

struct Run {
  double wall = 0;  // seconds
  double cpu = 0;   // seconds, user + system
  double peak_bytes = 0;
  int status = 0;
};

struct Workload {
  std::string name;
  fs::path dir;
  bool replace = false;
  int files = 0;
  std::uintmax_t bytes = 0;
  std::uintmax_t report_bytes = 0;  // after the last run of the tool
  std::vector<Run> tool;
  std::vector<Run> floor;
  std::vector<double> cpu_ratios;
  std::vector<double> wall_ratios;
};

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

bool ends_with(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool is_report(const fs::path& path) {
  return ends_with(path.filename().string(), "_Hotkeys_List.md");
}

void remove_reports(const fs::path& dir) {
  for (const fs::directory_entry& entry : fs::directory_iterator(dir))
    if (is_report(entry.path())) fs::remove(entry.path());
}

// The number of reports in `dir`, and their bytes.
std::uintmax_t report_bytes(const fs::path& dir, int* count = nullptr) {
  std::uintmax_t bytes = 0;
  int reports = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    if (!is_report(entry.path())) continue;
    bytes += entry.file_size();
    ++reports;
  }
  if (count) *count = reports;
  return bytes;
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
[[noreturn]] void exec_child(const char* cwd, char* const argv[], const char* err,
                             int report) {
  if (chdir(cwd) != 0) give_up(report, 0);
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  CPU_SET(0, &cpus);
  if (sched_setaffinity(0, sizeof cpus, &cpus) != 0) give_up(report, 1);
  // Stdin too, so a tool that reads it cannot stall the benchmark.
  int null = open("/dev/null", O_RDWR);
  if (null < 0) give_up(report, 2);
  int errors = err ? open(err, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600) : null;
  if (errors < 0) give_up(report, 2);
  if (dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(errors, 2) < 0) give_up(report, 3);
  execv(argv[0], argv);
  give_up(report, 4);
}

double seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// Runs one program to completion in `dir`. Its standard error goes to `err`
// when given, else nowhere; a status other than 0 fails the benchmark
// unless `any_status`.
Run run(const std::string& label, const fs::path& program, const fs::path& dir,
        const fs::path* err = nullptr, bool any_status = false) {
  // Everything the child needs is prepared here: between fork and exec only
  // async-signal-safe calls are allowed.
  std::string path = program.string();
  std::string cwd = dir.string();
  std::string err_path = err ? err->string() : "";
  char* argv[] = {path.data(), nullptr};
  int report[2];  // close-on-exec: the child writes here only if it cannot start
  if (pipe2(report, O_CLOEXEC) != 0)
    throw Failure(std::string("pipe: ") + std::strerror(errno));

  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) throw Failure(std::string("fork: ") + std::strerror(errno));
  if (pid == 0)
    exec_child(cwd.c_str(), argv, err ? err_path.c_str() : nullptr, report[1]);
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
  if (!any_status && status != 0)
    throw Failure(label + " (" + path + ") " + describe(status) + " in " + cwd);

  Run r;
  r.wall = std::chrono::duration<double>(end - start).count();
  r.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  r.peak_bytes = static_cast<double>(usage.ru_maxrss) * 1024.0;  // Linux reports KiB
  r.status = status;
  return r;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

template <typename Field>
double median_of(const std::vector<Run>& runs, Field field) {
  std::vector<double> values;
  for (const Run& r : runs) values.push_back(r.*field);
  return median(values);
}

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

void measure(Workload& w, const fs::path& tool, const fs::path& floor, int rounds) {
  measure_input(w);
  remove_reports(w.dir);
  if (w.replace) run("tool", tool, w.dir);  // the reports to replace
  for (int round = 1; round <= rounds; ++round) {
    std::cerr << "bench-runner: " << w.name << " round " << round << "/" << rounds
              << '\n';
    Run tool_run, floor_run;
    for (int turn = 0; turn < 2; ++turn) {
      if ((turn == 0) == (round % 2 == 1)) {
        if (!w.replace) remove_reports(w.dir);
        tool_run = run("tool", tool, w.dir);
        w.report_bytes = report_bytes(w.dir);
      } else {
        floor_run = run("floor", floor, w.dir);
      }
    }
    w.tool.push_back(tool_run);
    w.floor.push_back(floor_run);
    w.cpu_ratios.push_back(tool_run.cpu / floor_run.cpu);
    w.wall_ratios.push_back(tool_run.wall / floor_run.wall);
  }
  // Leave the workload as generated.
  remove_reports(w.dir);
}

// Bytes of the tool's peak RSS beyond the floor's, per byte of report.
double rss_per_report_byte(const Workload& w) {
  return (median_of(w.tool, &Run::peak_bytes) - median_of(w.floor, &Run::peak_bytes)) /
         static_cast<double>(std::max<std::uintmax_t>(w.report_bytes, 1));
}

void print_table(const std::vector<Workload>& workloads, int rounds) {
  const double mb = 1e6;
  std::cout << "Medians of " << rounds
            << " alternating rounds, each run pinned to CPU 0; CPU = user + system; "
               "ratios taken per round; MB = 10^6 bytes.\n\n"
            << "| workload | files | input MB | tool CPU s | floor CPU s | CPU ratio | "
               "tool wall s | floor wall s | wall ratio | tool MB/s | floor MB/s | "
               "tool peak RSS MB | floor peak RSS MB | report MB |\n"
            << "|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|\n";
  for (const Workload& w : workloads) {
    double input_mb = static_cast<double>(w.bytes) / mb;
    double tool_cpu = median_of(w.tool, &Run::cpu);
    double floor_cpu = median_of(w.floor, &Run::cpu);
    std::cout << "| " << w.name << " | " << w.files << " | " << fixed(input_mb, 1)
              << " | " << fixed(tool_cpu, 3) << " | " << fixed(floor_cpu, 3) << " | "
              << fixed(median(w.cpu_ratios), 2) << " | "
              << fixed(median_of(w.tool, &Run::wall), 3) << " | "
              << fixed(median_of(w.floor, &Run::wall), 3) << " | "
              << fixed(median(w.wall_ratios), 2) << " | " << fixed(input_mb / tool_cpu, 1)
              << " | " << fixed(input_mb / floor_cpu, 1) << " | "
              << fixed(median_of(w.tool, &Run::peak_bytes) / mb, 1) << " | "
              << fixed(median_of(w.floor, &Run::peak_bytes) / mb, 1) << " | "
              << fixed(static_cast<double>(w.report_bytes) / mb, 1) << " |\n";
  }
  std::cout << "\nCPU ratios per round, tool/floor:\n";
  for (const Workload& w : workloads) {
    std::cout << "- " << w.name << ":";
    for (double ratio : w.cpu_ratios) std::cout << " " << fixed(ratio, 2);
    std::cout << "\n";
  }
}

// Returns whether every gate that applies was met.
bool print_gates(const std::vector<Workload>& workloads) {
  bool ok = true;
  std::string lines;
  auto add = [&](const Workload& w, const std::string& what, double value, double limit) {
    bool pass = value <= limit;
    ok = ok && pass;
    lines += "- " + w.name + ": " + what + " " + fixed(value, 2) +
             " <= " + fixed(limit, 2) + (pass ? " PASS\n" : " FAIL\n");
  };
  for (const Workload& w : workloads) {
    for (const Gate& gate : kGates) {
      if (w.name == gate.workload) {
        add(w, "CPU tool/floor", median(w.cpu_ratios), gate.max_cpu_ratio);
      }
    }
    if (w.name == kRssWorkload) {
      add(w, "(peak RSS - floor's) / report bytes", rss_per_report_byte(w),
          kMaxRssPerReportByte);
    }
  }
  if (!lines.empty()) std::cout << "\nGates:\n" << lines;
  return ok;
}

// The first line of a file, cut to a width a table can hold.
std::string first_line(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  std::getline(in, line);
  if (line.size() > 160) line = line.substr(0, 157) + "...";
  for (char& c : line)
    if (c == '|') c = '/';
  return line;
}

int hostile(const fs::path& tool, const fs::path& floor,
            const std::vector<fs::path>& dirs, const fs::path& scratch) {
  const double mib = 1024.0 * 1024.0;
  bool ok = true;
  std::cout << "Each folder holds one hostile file beside good ones; budget "
            << fixed(kHostileBudgetBytes / mib, 0) << " MiB of peak RSS per run.\n\n"
            << "| folder | tool peak RSS MiB | tool CPU s | floor peak RSS MiB | lists "
               "written | the tool's first error line |\n"
            << "|---|--:|--:|--:|--:|---|\n";
  fs::path err = scratch / "hostile-stderr";
  for (const fs::path& dir : dirs) {
    Workload w;
    w.dir = dir;
    measure_input(w);
    remove_reports(dir);
    Run t = run("tool", tool, dir, &err, /*any_status=*/true);
    int reports = 0;
    report_bytes(dir, &reports);
    std::string line = first_line(err);
    remove_reports(dir);
    Run f = run("floor", floor, dir, nullptr, /*any_status=*/true);
    // The hostile file fails the run; every other file is listed.
    bool pass = t.peak_bytes <= kHostileBudgetBytes &&
                f.peak_bytes <= kHostileBudgetBytes && reports == w.files - 1 &&
                WIFEXITED(t.status) && WEXITSTATUS(t.status) == 1;
    ok = ok && pass;
    std::cout << "| " << dir.filename().string() << " | " << fixed(t.peak_bytes / mib, 1)
              << " | " << fixed(t.cpu, 2) << " | " << fixed(f.peak_bytes / mib, 1)
              << " | " << reports << " of " << w.files << " | " << line << " |"
              << (pass ? "" : " FAIL") << "\n";
  }
  fs::remove(err);
  return ok ? 0 : 1;
}

int usage() {
  std::cerr << "usage: bench-runner [--check] [--rounds N] TOOL FLOOR "
               "NAME=DIR[:replace]...\n"
               "       bench-runner --hostile TOOL FLOOR DIR...\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool check = false;
  bool hostile_mode = false;
  int rounds = 5;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--check") {
      check = true;
    } else if (arg == "--hostile") {
      hostile_mode = true;
    } else if (arg == "--rounds" && i + 1 < argc) {
      try {
        std::size_t used = 0;
        std::string text = argv[++i];
        rounds = std::stoi(text, &used);
        if (used != text.size() || rounds < 1) return usage();
      } catch (const std::exception&) {
        return usage();
      }
    } else {
      args.push_back(arg);
    }
  }
  if (args.size() < 3) return usage();

  try {
    // Absolute paths: the children run in the workload directories.
    fs::path tool = fs::canonical(args[0]);
    fs::path floor = fs::canonical(args[1]);
    if (hostile_mode) {
      std::vector<fs::path> dirs;
      for (std::size_t i = 2; i < args.size(); ++i)
        dirs.push_back(fs::canonical(args[i]));
      return hostile(tool, floor, dirs, dirs.front().parent_path());
    }
    std::vector<Workload> workloads;
    for (std::size_t i = 2; i < args.size(); ++i) {
      std::string named = args[i];
      std::size_t equals = named.find('=');
      if (equals == std::string::npos || equals == 0) return usage();
      Workload w;
      w.name = named.substr(0, equals);
      std::string dir = named.substr(equals + 1);
      if (ends_with(dir, ":replace")) {
        w.replace = true;
        dir.resize(dir.size() - std::string(":replace").size());
      }
      w.dir = fs::canonical(dir);
      workloads.push_back(w);
    }
    for (Workload& w : workloads) measure(w, tool, floor, rounds);
    print_table(workloads, rounds);
    bool ok = print_gates(workloads);
    return check && !ok ? 1 : 0;
  } catch (const std::exception& e) {
    std::cerr << "bench-runner: " << e.what() << '\n';
    return 1;
  }
}
