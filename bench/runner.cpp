// bench-runner: times the tool against the floor on each workload and prints
// Markdown tables for docs/PERFORMANCE.md.
//
//   bench-runner [--check] [--rounds N] [--instructions] [--own-input FLOOR]
//                [--job-floor FLOOR] [--syscalls WORKLOAD]
//                [--limit LABEL=PROGRAM]... TOOL FLOOR WORKLOAD...
//   bench-runner --startup [--runs N] LABEL=PROGRAM...
//   bench-runner --hostile TOOL FLOOR DIR[:listed|:refused=N]...
//
// A WORKLOAD is NAME=DIR, where each run of the tool writes its reports
// afresh; NAME=DIR:rerun, the same with a second run of the tool in each
// round, which finds every report already there with the text it would
// write; or NAME=DIR:replace, where every report is there but differs from
// the one the tool writes (each is cut one byte short before the run), so
// that each is replaced. The programs given with --own-input and --limit run
// in every round of the workloads that are not replaced, beside the floor.
//
// --job-floor gives the floor for the whole job (bench-floor-job): it runs
// in every round of the workloads that are not replaced, on a folder without
// lists as the tool's first run finds it, and is given a file of the sizes
// of the tool's lists, taken from an untimed run of the tool before the
// rounds. The tool's first run is compared with it too.
//
// --syscalls counts the system calls of the tool (and of the whole-job
// floor) under strace, once, on the named workload without lists, and
// reports them per list written.
//
// The programs of a round alternate in their order (forwards, then
// backwards), so drift on the machine (other load, frequency changes) hits
// all alike. Each child runs in the workload directory, pinned to CPU 0,
// with its output discarded. Its CPU time (user + system) and peak RSS come
// from wait4(), its wall time from a steady clock. Ratios are taken within
// each round, over the floor (and re-run over first run), and their median
// reported. Without --check the gates below are only reported; with it, a
// missed gate fails. --instructions also counts each program's instructions
// once per workload under valgrind's cachegrind.
//
// --startup runs each program --runs times (1,000 by default) in an empty
// folder, interleaved, and counts its instructions once; the first program
// is the one the others are compared with.
//
// --hostile runs the tool and the floor once in each DIR, which holds one
// file the tool must refuse beside good ones, and checks that neither goes
// over the memory budget and that the tool still lists every good file. In
// a DIR:listed the odd file is one the tool must list too (valid JSON of an
// odd shape, or malformed hotkey entries); there the tool may hold no more
// than the floor, which keeps nothing, and a margin. In a DIR:refused=N the
// tool must refuse N files and list the others.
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
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "driver/walk.h"

namespace {

namespace fs = std::filesystem;

// The gates, on medians of per-round CPU-time ratios, tool over the floor.
// The floor drives the same parser in the fastest way found (read(2) into a
// 64 KiB buffer, a minimal input, a handler that keeps nothing), so the
// ratio is the price of all the tool does beyond parsing: its input with
// the bound on what the parser may hold, following the document's shape,
// keeping the hotkeys, and creating and writing 2,000 report files on many.
//
// Measured on 2 shared cores with a load of about 1, three runs of make
// bench in a row, medians of 5 rounds (see docs/PERFORMANCE.md): many
// 1.375-1.417 (rounds 1.34-1.51), huge 1.159-1.233 (rounds 0.94-1.27: the
// least room of all, inside what CPU time here moves from minute to
// minute), replace 1.53-1.56 (rounds 1.06-1.64). The gates for many and
// huge are the targets set for the tool. Replace's gate dates from when
// each list was flushed on its own (2.13 against the former floor then);
// its cost is mostly the file system's (freeing the old reports), which
// moves with the disk. Since then the floor is compiled at -O3 and runs
// 3-4% faster; three runs on 2026-12-16 (load 4-9) gave many 1.444-1.528,
// huge 1.215-1.262, replace 1.527-1.849 against it. On 2026-12-19, after
// the input, the flushes and the bound's pass were made cheaper, five runs
// gave many 1.17-1.35, huge 1.10-1.17, replace 1.36-1.59.
struct Gate {
  const char* workload;
  double max_cpu_ratio;
};
constexpr Gate kGates[] = {{"many", 1.45}, {"huge", 1.20}, {"replace", 2.50}};

// The same, against the floor for the whole job: the fastest parse, and
// each list written the cheapest durable way (bench/job_floor.cpp). So the
// ratio is the price of what the tool does beyond parsing and writing:
// following the document's shape, keeping and rendering the hotkeys, its
// input's bound, its console lines, and how it goes about writing and
// flushing. The targets set for the tool. Measured: three runs of make
// bench on 2026-12-16 under a load of 4-9, medians of 5 rounds (see
// docs/PERFORMANCE.md): many 1.244-1.302, huge 1.162-1.173; five runs on
// 2026-12-19, medians of 5 and 11 rounds: many 1.05-1.17, huge 1.05-1.13.
constexpr Gate kJobGates[] = {{"many", 1.15}, {"huge", 1.15}};

// The system calls the tool may make per list it writes afresh, all of its
// calls (startup, reading, writing, flushing, the console) over the lists.
// The whole-job floor makes 7 (open, read and close the file; create,
// write and close the list; rename it). Measured: 18.16 on many (5 stats,
// 4 changes of the signal mask, 3 writes, 2 opens, 2 closes, a read and a
// rename per list); since the write path's rebuild 9.2-9.3 (2 stats, 2
// opens, 2 closes, a read, a write, a rename, and a batch's flushes).
constexpr double kMaxSyscallsPerList = 10;

// A run that finds every report already written with its text may cost this
// much more than the first run, in CPU time and in wall time alike.
// Measured: 0.85-0.87 CPU and 0.74-0.79 wall, as an unchanged list is only
// read and touched.
constexpr double kMaxRerunRatio = 1.15;

// On the big file the tool keeps only the report's rows; its peak RSS may
// pass the floor's by this many bytes per byte of report (measured:
// 1.077-1.082 in three runs; the tool writes each error line at once).
constexpr const char* kRssWorkload = "huge";
constexpr double kMaxRssPerReportByte = 1.25;

// No run on a hostile folder may take more.
constexpr double kHostileBudgetBytes = 512.0 * 1024 * 1024;
// What the tool may hold beyond the floor's peak on a folder it must list
// whole: its problem lines and a file's rows, never a byte per input byte.
constexpr double kListedMarginBytes = 32.0 * 1024 * 1024;

struct Run {
  double wall = 0;  // seconds
  double cpu = 0;   // seconds, user + system
  double peak_bytes = 0;
  int status = 0;
};

// What a folder holds when a program starts.
enum class Reports {
  any,      // whatever is there: the program writes none
  none,     // no report: the tool writes each afresh
  current,  // every report, with the text the tool would write
  stale,    // every report, each differing from the text the tool would write
  other,    // lists that are not the tool's (the whole-job floor's)
};

// One program timed on a workload.
struct Contender {
  std::string label;
  fs::path program;
  Reports finds = Reports::any;
  bool is_tool = false;
  bool writes_lists = false;      // leaves lists that are not the tool's
  std::vector<std::string> args;  // after the program
  std::vector<Run> runs;
  std::vector<double> cpu_ratios;   // over the floor's run of the same round
  std::vector<double> wall_ratios;  // likewise
  std::optional<double> instructions;
};

Contender contender(std::string label, fs::path program, Reports finds = Reports::any,
                    bool is_tool = false) {
  Contender c;
  c.label = std::move(label);
  c.program = std::move(program);
  c.finds = finds;
  c.is_tool = is_tool;
  return c;
}

// What runs: the program and its arguments.
std::vector<std::string> command(const Contender& c) {
  std::vector<std::string> words{c.program.string()};
  words.insert(words.end(), c.args.begin(), c.args.end());
  return words;
}

struct Workload {
  std::string name;
  fs::path dir;
  bool replace = false;
  bool rerun = false;
  int files = 0;
  std::uintmax_t bytes = 0;
  std::uintmax_t report_bytes = 0;  // after the last run of the tool
  Reports held = Reports::none;     // what the folder holds now
  // The floor first, then the tool, its re-run if any, then the others.
  std::vector<Contender> contenders;
  std::vector<double> rerun_cpu_ratios;  // re-run over first run, per round
  std::vector<double> rerun_wall_ratios;
  std::optional<std::size_t> job_floor;  // the whole-job floor's place, if it runs
  std::vector<double> job_cpu_ratios;    // tool over the whole-job floor, per round
  std::vector<double> job_wall_ratios;
};

constexpr std::size_t kFloor = 0;
constexpr std::size_t kTool = 1;
constexpr std::size_t kRerun = 2;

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

// Cuts each report one byte short, so each differs from what the tool
// writes, as a list does once its model has changed.
void make_reports_stale(const fs::path& dir) {
  for (const fs::directory_entry& entry : fs::directory_iterator(dir))
    if (is_report(entry.path()))
      fs::resize_file(entry.path(), std::max<std::uintmax_t>(entry.file_size(), 1) - 1);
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

// Runs one command (its program first) to completion in `dir`. Its
// standard error goes to `err` when given, else nowhere; a status other
// than 0 fails the benchmark unless `any_status`.
Run run(const std::string& label, const std::vector<std::string>& command,
        const fs::path& dir, const fs::path* err = nullptr, bool any_status = false) {
  // Everything the child needs is prepared here: between fork and exec only
  // async-signal-safe calls are allowed.
  std::vector<std::string> args = command;
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::string cwd = dir.string();
  std::string err_path = err ? err->string() : "";
  int report[2];  // close-on-exec: the child writes here only if it cannot start
  if (pipe2(report, O_CLOEXEC) != 0)
    throw Failure(std::string("pipe: ") + std::strerror(errno));

  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) throw Failure(std::string("fork: ") + std::strerror(errno));
  if (pid == 0)
    exec_child(cwd.c_str(), argv.data(), err ? err_path.c_str() : nullptr, report[1]);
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
    throw Failure("cannot start " + label + " (" + command[0] + "): " + steps[error[0]] +
                  ": " + std::strerror(error[1]));
  }
  if (!any_status && status != 0)
    throw Failure(label + " (" + command[0] + ") " + describe(status) + " in " + cwd);

  Run r;
  r.wall = std::chrono::duration<double>(end - start).count();
  r.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  r.peak_bytes = static_cast<double>(usage.ru_maxrss) * 1024.0;  // Linux reports KiB
  r.status = status;
  return r;
}

// The path of the program `name` on PATH, or "" when it is not installed.
std::string find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return "";
}

// The instructions one run of `program` (its arguments after it) in `dir`
// executes, the dynamic loader's included, as cachegrind counts them (it
// runs some 50 times slower than the program alone).
double count_instructions(const std::string& valgrind, const std::string& label,
                          const std::vector<std::string>& program, const fs::path& dir,
                          const fs::path& log) {
  std::vector<std::string> words{valgrind, "--tool=cachegrind", "--cache-sim=no",
                                 "--cachegrind-out-file=/dev/null",
                                 "--log-file=" + log.string()};
  words.insert(words.end(), program.begin(), program.end());
  run(label + " under cachegrind", words, dir);
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    std::size_t at = line.find("I   refs:");
    if (at == std::string::npos) continue;
    std::string digits;
    for (char c : line.substr(at + 9))
      if (c >= '0' && c <= '9') digits += c;
    fs::remove(log);
    if (!digits.empty()) return std::stod(digits);
  }
  throw Failure("no instruction count in " + log.string());
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  std::size_t n = values.size();
  if (n == 0) return 0;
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

// Brings the workload's folder to what the contender must find there.
void prepare(Workload& w, const Contender& c, const fs::path& tool) {
  switch (c.finds) {
    case Reports::any: return;
    case Reports::none:
      remove_reports(w.dir);
      w.held = Reports::none;
      return;
    case Reports::other: return;  // nobody asks for these
    case Reports::current:
    case Reports::stale:
      if (w.held != Reports::current && w.held != Reports::stale) {
        remove_reports(w.dir);
        run("tool", {tool.string()}, w.dir);  // the reports to find, untimed
        w.held = Reports::current;
      }
      if (c.finds == Reports::stale && w.held != Reports::stale) {
        make_reports_stale(w.dir);
        w.held = Reports::stale;
      }
      if (c.finds == Reports::current && w.held != Reports::current) {
        run("tool", {tool.string()}, w.dir);
        w.held = Reports::current;
      }
      // Every file has a title of its own, so a list each: fewer would
      // measure a run that creates some of them.
      int lists = 0;
      report_bytes(w.dir, &lists);
      if (lists != w.files)
        throw Failure(w.name + ": " + std::to_string(lists) + " lists in place for " +
                      std::to_string(w.files) + " files before the " + c.label);
      return;
  }
}

// Runs the tool once, untimed, on the folder without lists, and writes the
// sizes of the lists it made to `sizes`, one a line: what the whole-job
// floor writes.
void record_list_sizes(const Workload& w, const fs::path& sizes) {
  remove_reports(w.dir);
  run("tool", {w.contenders[kTool].program.string()}, w.dir);
  std::ofstream out(sizes);
  int lists = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(w.dir)) {
    if (!is_report(entry.path())) continue;
    out << entry.file_size() << '\n';
    ++lists;
  }
  if (!out.flush()) throw Failure("cannot write " + sizes.string());
  if (lists != w.files)
    throw Failure(w.name + ": the tool wrote " + std::to_string(lists) + " lists for " +
                  std::to_string(w.files) + " files");
}

void measure(Workload& w, int rounds) {
  measure_input(w);
  if (w.job_floor) record_list_sizes(w, w.contenders[*w.job_floor].args.at(0));
  remove_reports(w.dir);
  w.held = Reports::none;
  const fs::path& tool = w.contenders[kTool].program;
  for (int round = 1; round <= rounds; ++round) {
    std::cerr << "bench-runner: " << w.name << " round " << round << "/" << rounds
              << '\n';
    std::vector<Run> ran(w.contenders.size());
    for (std::size_t turn = 0; turn < w.contenders.size(); ++turn) {
      std::size_t i = round % 2 == 1 ? turn : w.contenders.size() - 1 - turn;
      Contender& c = w.contenders[i];
      prepare(w, c, tool);
      ran[i] = run(c.label, command(c), w.dir);
      if (c.is_tool) {
        w.held = Reports::current;
        w.report_bytes = report_bytes(w.dir);
      }
      if (c.writes_lists) w.held = Reports::other;
    }
    const Run& floor = ran[kFloor];
    for (std::size_t i = 0; i < w.contenders.size(); ++i) {
      Contender& c = w.contenders[i];
      c.runs.push_back(ran[i]);
      c.cpu_ratios.push_back(ran[i].cpu / floor.cpu);
      c.wall_ratios.push_back(ran[i].wall / floor.wall);
    }
    if (w.rerun) {
      w.rerun_cpu_ratios.push_back(ran[kRerun].cpu / ran[kTool].cpu);
      w.rerun_wall_ratios.push_back(ran[kRerun].wall / ran[kTool].wall);
    }
    if (w.job_floor) {
      w.job_cpu_ratios.push_back(ran[kTool].cpu / ran[*w.job_floor].cpu);
      w.job_wall_ratios.push_back(ran[kTool].wall / ran[*w.job_floor].wall);
    }
  }
  // Leave the workload as generated.
  remove_reports(w.dir);
}

void count_workload_instructions(Workload& w, const std::string& valgrind,
                                 const fs::path& scratch) {
  const fs::path& tool = w.contenders[kTool].program;
  for (Contender& c : w.contenders) {
    if (c.label.rfind("floor", 0) != 0 && !c.is_tool) continue;  // floors and tool only
    std::cerr << "bench-runner: " << w.name << ": counting the instructions of "
              << c.label << '\n';
    prepare(w, c, tool);
    c.instructions = count_instructions(valgrind, c.label, command(c), w.dir,
                                        scratch / "cachegrind.log");
    if (c.is_tool) w.held = Reports::current;
    if (c.writes_lists) w.held = Reports::other;
  }
  remove_reports(w.dir);
}

// The workload's row name for a contender of the tool.
std::string row_name(const Workload& w, const Contender& c) {
  return c.label == "tool" ? w.name : w.name + ", " + c.label.substr(6);
}

void print_tool_table(const std::vector<Workload>& workloads, int rounds) {
  const double mb = 1e6;
  std::cout << "Medians of " << rounds
            << " rounds, the programs' order alternating, each run pinned to CPU 0; "
               "CPU = user + system; ratios taken per round; MB = 10^6 bytes.\n\n"
            << "The tool against the floor:\n\n"
            << "| workload | files | input MB | tool CPU s | floor CPU s | CPU ratio | "
               "tool wall s | floor wall s | wall ratio | tool MB/s | floor MB/s | "
               "tool peak RSS MB | floor peak RSS MB | report MB |\n"
            << "|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|\n";
  for (const Workload& w : workloads) {
    const Contender& floor = w.contenders[kFloor];
    double input_mb = static_cast<double>(w.bytes) / mb;
    double floor_cpu = median_of(floor.runs, &Run::cpu);
    for (const Contender& c : w.contenders) {
      if (!c.is_tool) continue;
      double tool_cpu = median_of(c.runs, &Run::cpu);
      std::cout << "| " << row_name(w, c) << " | " << w.files << " | "
                << fixed(input_mb, 1) << " | " << fixed(tool_cpu, 3) << " | "
                << fixed(floor_cpu, 3) << " | " << fixed(median(c.cpu_ratios), 2) << " | "
                << fixed(median_of(c.runs, &Run::wall), 3) << " | "
                << fixed(median_of(floor.runs, &Run::wall), 3) << " | "
                << fixed(median(c.wall_ratios), 2) << " | "
                << fixed(input_mb / tool_cpu, 1) << " | "
                << fixed(input_mb / floor_cpu, 1) << " | "
                << fixed(median_of(c.runs, &Run::peak_bytes) / mb, 1) << " | "
                << fixed(median_of(floor.runs, &Run::peak_bytes) / mb, 1) << " | "
                << fixed(static_cast<double>(w.report_bytes) / mb, 1) << " |\n";
    }
  }
}

void print_job_table(const std::vector<Workload>& workloads) {
  bool any = false;
  for (const Workload& w : workloads) any = any || w.job_floor.has_value();
  if (!any) return;
  std::cout
      << "\nThe tool's first run against the floor for the whole job (the fastest "
         "parse, each list written the cheapest durable way):\n\n"
      << "| workload | files | tool CPU s | whole-job floor CPU s | CPU ratio | tool "
         "wall s | whole-job floor wall s | wall ratio | report MB |\n"
      << "|---|--:|--:|--:|--:|--:|--:|--:|--:|\n";
  for (const Workload& w : workloads) {
    if (!w.job_floor) continue;
    const Contender& tool = w.contenders[kTool];
    const Contender& floor = w.contenders[*w.job_floor];
    std::cout << "| " << w.name << " | " << w.files << " | "
              << fixed(median_of(tool.runs, &Run::cpu), 3) << " | "
              << fixed(median_of(floor.runs, &Run::cpu), 3) << " | "
              << fixed(median(w.job_cpu_ratios), 2) << " | "
              << fixed(median_of(tool.runs, &Run::wall), 3) << " | "
              << fixed(median_of(floor.runs, &Run::wall), 3) << " | "
              << fixed(median(w.job_wall_ratios), 2) << " | "
              << fixed(static_cast<double>(w.report_bytes) / 1e6, 1) << " |\n";
  }
}

// Every program of the workloads that run more than the tool and the floor.
void print_program_table(const std::vector<Workload>& workloads) {
  const double mb = 1e6;
  bool any = false;
  for (const Workload& w : workloads) any = any || w.contenders.size() > 2;
  if (!any) return;
  std::cout << "\nEvery program, ratios over the floor:\n\n"
            << "| workload | program | CPU s | CPU ratio | wall s | wall ratio | MB/s | "
               "peak RSS MB |\n"
            << "|---|---|--:|--:|--:|--:|--:|--:|\n";
  for (const Workload& w : workloads) {
    if (w.contenders.size() <= 2) continue;
    double input_mb = static_cast<double>(w.bytes) / mb;
    for (const Contender& c : w.contenders) {
      double cpu = median_of(c.runs, &Run::cpu);
      std::cout << "| " << w.name << " | " << c.label << " | " << fixed(cpu, 3) << " | "
                << fixed(median(c.cpu_ratios), 2) << " | "
                << fixed(median_of(c.runs, &Run::wall), 3) << " | "
                << fixed(median(c.wall_ratios), 2) << " | " << fixed(input_mb / cpu, 1)
                << " | " << fixed(median_of(c.runs, &Run::peak_bytes) / mb, 1) << " |\n";
    }
  }
}

void print_rerun_table(const std::vector<Workload>& workloads) {
  bool any = false;
  for (const Workload& w : workloads) any = any || w.rerun;
  if (!any) return;
  std::cout
      << "\nThe re-run against the first run of the same round:\n\n"
      << "| workload | first run CPU s | re-run CPU s | CPU ratio | first run wall s "
         "| re-run wall s | wall ratio |\n"
      << "|---|--:|--:|--:|--:|--:|--:|\n";
  for (const Workload& w : workloads) {
    if (!w.rerun) continue;
    const Contender& first = w.contenders[kTool];
    const Contender& again = w.contenders[kRerun];
    std::cout << "| " << w.name << " | " << fixed(median_of(first.runs, &Run::cpu), 3)
              << " | " << fixed(median_of(again.runs, &Run::cpu), 3) << " | "
              << fixed(median(w.rerun_cpu_ratios), 2) << " | "
              << fixed(median_of(first.runs, &Run::wall), 3) << " | "
              << fixed(median_of(again.runs, &Run::wall), 3) << " | "
              << fixed(median(w.rerun_wall_ratios), 2) << " |\n";
  }
}

void print_rounds(const std::vector<Workload>& workloads) {
  auto line = [](const std::string& name, const std::vector<double>& ratios) {
    std::cout << "- " << name << ":";
    for (double ratio : ratios) std::cout << " " << fixed(ratio, 2);
    std::cout << "\n";
  };
  std::cout << "\nCPU ratios per round, over the floor:\n";
  for (const Workload& w : workloads)
    for (std::size_t i = 1; i < w.contenders.size(); ++i)
      line(w.name + ", " + w.contenders[i].label, w.contenders[i].cpu_ratios);
  bool any_job_floor = false;
  for (const Workload& w : workloads) {
    if (!w.job_floor) continue;
    if (!any_job_floor) std::cout << "\nThe tool over the whole-job floor per round:\n";
    any_job_floor = true;
    line(w.name + ", CPU", w.job_cpu_ratios);
    line(w.name + ", wall", w.job_wall_ratios);
  }
  for (const Workload& w : workloads) {
    if (!w.rerun) continue;
    std::cout << "\nRe-run over first run per round:\n";
    line(w.name + ", CPU", w.rerun_cpu_ratios);
    line(w.name + ", wall", w.rerun_wall_ratios);
  }
}

void print_instructions(const std::vector<Workload>& workloads) {
  bool any = false;
  for (const Workload& w : workloads)
    for (const Contender& c : w.contenders) any = any || c.instructions.has_value();
  if (!any) return;
  std::cout << "\nInstructions, one run each under cachegrind (10^6):\n\n"
            << "| workload | program | instructions | over the floor |\n"
            << "|---|---|--:|--:|\n";
  for (const Workload& w : workloads) {
    const std::optional<double>& floor = w.contenders[kFloor].instructions;
    for (const Contender& c : w.contenders) {
      if (!c.instructions) continue;
      std::cout << "| " << w.name << " | " << c.label << " | "
                << fixed(*c.instructions / 1e6, 1) << " | "
                << (floor ? fixed(*c.instructions / *floor, 3) : "") << " |\n";
    }
  }
}

// Bytes of the tool's peak RSS beyond the floor's, per byte of report.
double rss_per_report_byte(const Workload& w) {
  return (median_of(w.contenders[kTool].runs, &Run::peak_bytes) -
          median_of(w.contenders[kFloor].runs, &Run::peak_bytes)) /
         static_cast<double>(std::max<std::uintmax_t>(w.report_bytes, 1));
}

// System calls of one program on one workload, per list it wrote.
struct SystemCalls {
  std::string label;
  double total = 0;
  std::vector<std::pair<std::string, double>> calls;  // the most made first
};

// Runs `program` once under strace in `dir`, which holds no list, and
// counts its system calls (its children's and threads' too) per list it
// made there.
SystemCalls count_system_calls(const std::string& strace, const std::string& label,
                               const std::vector<std::string>& program, const Workload& w,
                               const fs::path& log) {
  remove_reports(w.dir);
  std::vector<std::string> words{strace, "-f",    "-c", "-U",        "name,calls",
                                 "-S",   "calls", "-o", log.string()};
  words.insert(words.end(), program.begin(), program.end());
  run(label + " under strace", words, w.dir);
  int lists = 0;
  report_bytes(w.dir, &lists);
  remove_reports(w.dir);
  if (lists == 0) throw Failure(label + " wrote no list under strace");
  SystemCalls counted;
  counted.label = label;
  std::ifstream in(log);
  std::string name, calls;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words_in(line);
    if (!(words_in >> name >> calls) ||
        calls.find_first_not_of("0123456789") != calls.npos)
      continue;
    double per_list = std::stod(calls) / lists;
    if (name == "total") {
      counted.total = per_list;
    } else {
      counted.calls.emplace_back(name, per_list);
    }
  }
  fs::remove(log);
  if (counted.total == 0) throw Failure("no system call count in strace's summary");
  return counted;
}

void print_system_calls(const std::string& workload,
                        const std::vector<SystemCalls>& all) {
  if (all.empty()) return;
  std::cout << "\nSystem calls per list on " << workload
            << " (new lists), one run under strace, all calls over the lists made "
               "(calls under 0.05 a list left out of the last column):\n\n"
            << "| program | per list | the calls, per list |\n|---|--:|---|\n";
  for (const SystemCalls& counted : all) {
    std::string calls;
    for (const auto& [name, per_list] : counted.calls) {
      if (per_list < 0.05) continue;
      calls += (calls.empty() ? "" : ", ") + name + " " + fixed(per_list, 1);
    }
    std::cout << "| " << counted.label << " | " << fixed(counted.total, 2) << " | "
              << calls << " |\n";
  }
}

// Returns whether every gate that applies was met. `tool_calls` is the
// tool's count of system calls, when made, on `calls_workload`.
bool print_gates(const std::vector<Workload>& workloads,
                 const std::string& calls_workload,
                 const std::optional<SystemCalls>& tool_calls) {
  bool ok = true;
  std::string lines;
  auto add = [&](const Workload& w, const std::string& what, double value, double limit) {
    bool pass = value <= limit;
    ok = ok && pass;
    // Three decimals, so a value just past its limit does not print as equal to it.
    lines += "- " + w.name + ": " + what + " " + fixed(value, 3) +
             " <= " + fixed(limit, 2) + (pass ? " PASS\n" : " FAIL\n");
  };
  for (const Workload& w : workloads) {
    for (const Gate& gate : kGates) {
      if (w.name == gate.workload) {
        add(w, "CPU tool/floor", median(w.contenders[kTool].cpu_ratios),
            gate.max_cpu_ratio);
      }
    }
    for (const Gate& gate : kJobGates) {
      if (w.name == gate.workload && w.job_floor) {
        add(w, "CPU tool/whole-job floor", median(w.job_cpu_ratios), gate.max_cpu_ratio);
      }
    }
    if (tool_calls && w.name == calls_workload) {
      add(w, "system calls per list", tool_calls->total, kMaxSyscallsPerList);
    }
    if (w.name == kRssWorkload) {
      add(w, "(peak RSS - floor's) / report bytes", rss_per_report_byte(w),
          kMaxRssPerReportByte);
    }
    if (w.rerun) {
      add(w, "CPU re-run/first run", median(w.rerun_cpu_ratios), kMaxRerunRatio);
      add(w, "wall re-run/first run", median(w.rerun_wall_ratios), kMaxRerunRatio);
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

struct HostileDir {
  fs::path dir;
  bool listed = false;  // every file, the odd one too, must be listed
  int refused = 1;      // otherwise, how many files the tool must refuse
};

int hostile(const fs::path& tool, const fs::path& floor,
            const std::vector<HostileDir>& dirs, const fs::path& scratch) {
  const double mib = 1024.0 * 1024.0;
  bool ok = true;
  std::cout << "Each folder holds one hostile file beside good ones; budget "
            << fixed(kHostileBudgetBytes / mib, 0) << " MiB of peak RSS per run.\n\n"
            << "| folder | tool peak RSS MiB | tool CPU s | floor peak RSS MiB | lists "
               "written | the tool's first error line |\n"
            << "|---|--:|--:|--:|--:|---|\n";
  fs::path err = scratch / "hostile-stderr";
  for (const auto& [dir, listed, refused] : dirs) {
    Workload w;
    w.dir = dir;
    measure_input(w);
    remove_reports(dir);
    Run t = run("tool", {tool.string()}, dir, &err, /*any_status=*/true);
    int reports = 0;
    report_bytes(dir, &reports);
    std::string line = first_line(err);
    remove_reports(dir);
    Run f = run("floor", {floor.string()}, dir, nullptr, /*any_status=*/true);
    // The hostile file fails the run; every other file is listed. A file
    // that must be listed costs no more than the floor's memory and a
    // margin; malformed entries still exit with 0.
    bool pass =
        t.peak_bytes <= kHostileBudgetBytes && f.peak_bytes <= kHostileBudgetBytes;
    if (listed) {
      pass = pass && reports == w.files && WIFEXITED(t.status) &&
             WEXITSTATUS(t.status) == 0 &&
             t.peak_bytes <= f.peak_bytes + kListedMarginBytes;
    } else {
      pass = pass && reports == w.files - refused && WIFEXITED(t.status) &&
             WEXITSTATUS(t.status) == 1;
    }
    ok = ok && pass;
    std::cout << "| " << dir.filename().string() << (listed ? " (listed)" : "") << " | "
              << fixed(t.peak_bytes / mib, 1) << " | " << fixed(t.cpu, 2) << " | "
              << fixed(f.peak_bytes / mib, 1) << " | " << reports << " of " << w.files
              << " | " << line << " |" << (pass ? "" : " FAIL") << "\n";
  }
  fs::remove(err);
  return ok ? 0 : 1;
}

struct Named {
  std::string label;
  fs::path program;
};

// LABEL=PROGRAM, the program made absolute: the children run elsewhere.
std::optional<Named> parse_named(const std::string& text) {
  std::size_t equals = text.find('=');
  if (equals == std::string::npos || equals == 0 || equals + 1 == text.size())
    return std::nullopt;
  return Named{text.substr(0, equals), fs::canonical(text.substr(equals + 1))};
}

// Startup: each program `runs` times in an empty folder, interleaved.
int startup(const std::vector<Named>& programs, int runs, const fs::path& scratch) {
  fs::path empty = scratch / "bench-startup-empty";
  fs::remove_all(empty);
  fs::create_directories(empty);
  std::vector<std::vector<Run>> times(programs.size());
  for (int i = 0; i < runs; ++i)
    for (std::size_t p = 0; p < programs.size(); ++p)
      times[p].push_back(run(programs[p].label, {programs[p].program.string()}, empty));

  std::string valgrind = find_program("valgrind");
  std::vector<std::optional<double>> instructions(programs.size());
  if (!valgrind.empty()) {
    for (std::size_t p = 0; p < programs.size(); ++p)
      instructions[p] =
          count_instructions(valgrind, programs[p].label, {programs[p].program.string()},
                             empty, scratch / "bench-startup-cachegrind.log");
  }
  fs::remove_all(empty);

  auto mean = [](const std::vector<Run>& r, double Run::*field) {
    double sum = 0;
    for (const Run& one : r) sum += one.*field;
    return sum / static_cast<double>(r.size());
  };
  std::cout << "\nStartup in an empty folder, " << runs
            << " runs of each program, interleaved, pinned to CPU 0; ratios over "
            << programs.front().label << ":\n\n"
            << "| program | instructions | ratio | wall ms per run | ratio | CPU ms per "
               "run | peak RSS MB |\n"
            << "|---|--:|--:|--:|--:|--:|--:|\n";
  double base_wall = mean(times.front(), &Run::wall);
  for (std::size_t p = 0; p < programs.size(); ++p) {
    double wall = mean(times[p], &Run::wall);
    std::cout << "| " << programs[p].label << " | "
              << (instructions[p] ? fixed(*instructions[p], 0) : "not counted") << " | "
              << (instructions[p] && instructions.front()
                      ? fixed(*instructions[p] / *instructions.front(), 2)
                      : "")
              << " | " << fixed(wall * 1e3, 3) << " | " << fixed(wall / base_wall, 2)
              << " | " << fixed(mean(times[p], &Run::cpu) * 1e3, 3) << " | "
              << fixed(median_of(times[p], &Run::peak_bytes) / 1e6, 1) << " |\n";
  }
  if (valgrind.empty())
    std::cout << "\nvalgrind is not installed: no instruction counts.\n";
  return 0;
}

// A folder of this run's own for its logs and files, removed at the end:
// fixed names in the temporary folder would be shared with runs started
// at the same time in other work trees.
struct Scratch {
  fs::path dir = fs::temp_directory_path() / ("bench-runner-" + std::to_string(getpid()));
  Scratch() { fs::create_directories(dir); }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
};

int usage() {
  std::cerr << "usage: bench-runner [--check] [--rounds N] [--instructions] "
               "[--own-input FLOOR] [--job-floor FLOOR] [--syscalls NAME] "
               "[--limit LABEL=PROGRAM]... TOOL FLOOR NAME=DIR[:rerun|:replace]...\n"
               "       bench-runner --startup [--runs N] LABEL=PROGRAM...\n"
               "       bench-runner --hostile TOOL FLOOR DIR[:listed]...\n";
  return 2;
}

bool parse_positive(const std::string& text, int* value) {
  try {
    std::size_t used = 0;
    *value = std::stoi(text, &used);
    return used == text.size() && *value >= 1;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool check = false;
  bool hostile_mode = false;
  bool startup_mode = false;
  bool instructions = false;
  // On a machine shared with others a single run's CPU time moves by 30%
  // and more, and a round's ratio between 0.85 and 1.3 where the median is
  // 1.07 (2026-12-19): a median of 11 rounds moves about half as much as
  // one of 5 did.
  int rounds = 11;
  int startup_runs = 1000;
  std::string own_input;
  std::string job_floor;
  std::string syscalls_workload;
  std::vector<std::string> limits;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool has_value = i + 1 < argc;
    if (arg == "--check") {
      check = true;
    } else if (arg == "--hostile") {
      hostile_mode = true;
    } else if (arg == "--startup") {
      startup_mode = true;
    } else if (arg == "--instructions") {
      instructions = true;
    } else if (arg == "--rounds" && has_value) {
      if (!parse_positive(argv[++i], &rounds)) return usage();
    } else if (arg == "--runs" && has_value) {
      if (!parse_positive(argv[++i], &startup_runs)) return usage();
    } else if (arg == "--own-input" && has_value) {
      own_input = argv[++i];
    } else if (arg == "--job-floor" && has_value) {
      job_floor = argv[++i];
    } else if (arg == "--syscalls" && has_value) {
      syscalls_workload = argv[++i];
    } else if (arg == "--limit" && has_value) {
      limits.push_back(argv[++i]);
    } else {
      args.push_back(arg);
    }
  }

  try {
    if (startup_mode) {
      std::vector<Named> programs;
      for (const std::string& arg : args) {
        std::optional<Named> named = parse_named(arg);
        if (!named) return usage();
        programs.push_back(*named);
      }
      if (programs.empty()) return usage();
      Scratch scratch;
      return startup(programs, startup_runs, scratch.dir);
    }
    if (args.size() < 3) return usage();
    // Absolute paths: the children run in the workload directories.
    fs::path tool = fs::canonical(args[0]);
    fs::path floor = fs::canonical(args[1]);
    if (hostile_mode) {
      std::vector<HostileDir> dirs;
      for (std::size_t i = 2; i < args.size(); ++i) {
        std::string dir = args[i];
        bool listed = ends_with(dir, ":listed");
        if (listed) dir.resize(dir.size() - std::string(":listed").size());
        int refused = 1;
        std::size_t count = dir.rfind(":refused=");
        if (count != std::string::npos) {
          refused = std::stoi(dir.substr(count + std::strlen(":refused=")));
          dir.resize(count);
        }
        dirs.push_back({fs::canonical(dir), listed, refused});
      }
      return hostile(tool, floor, dirs, dirs.front().dir.parent_path());
    }
    Scratch scratch;
    std::vector<Contender> others;
    if (!own_input.empty())
      others.push_back(
          contender("floor, the tool's own input", fs::canonical(own_input)));
    for (const std::string& limit : limits) {
      std::optional<Named> named = parse_named(limit);
      if (!named) return usage();
      others.push_back(contender(named->label, named->program));
    }
    std::vector<Workload> workloads;
    for (std::size_t i = 2; i < args.size(); ++i) {
      std::string named = args[i];
      std::size_t equals = named.find('=');
      if (equals == std::string::npos || equals == 0) return usage();
      Workload w;
      w.name = named.substr(0, equals);
      std::string dir = named.substr(equals + 1);
      for (const char* kind : {":replace", ":rerun"}) {
        if (!ends_with(dir, kind)) continue;
        (std::string(kind) == ":replace" ? w.replace : w.rerun) = true;
        dir.resize(dir.size() - std::strlen(kind));
      }
      w.dir = fs::canonical(dir);
      w.contenders.push_back(contender("floor", floor));
      w.contenders.push_back(contender(
          "tool", tool, w.replace ? Reports::stale : Reports::none, /*is_tool=*/true));
      if (w.rerun)
        w.contenders.push_back(contender("tool, re-run", tool, Reports::current, true));
      if (!w.replace)
        w.contenders.insert(w.contenders.end(), others.begin(), others.end());
      if (!w.replace && !job_floor.empty()) {
        Contender c =
            contender("floor, the whole job", fs::canonical(job_floor), Reports::none);
        c.writes_lists = true;
        c.args.push_back(
            (scratch.dir / ("list-sizes-" + std::to_string(workloads.size()))).string());
        w.job_floor = w.contenders.size();
        w.contenders.push_back(c);
      }
      workloads.push_back(w);
    }
    for (Workload& w : workloads) measure(w, rounds);
    std::vector<SystemCalls> calls;
    std::optional<SystemCalls> tool_calls;
    if (!syscalls_workload.empty()) {
      auto w = std::find_if(workloads.begin(), workloads.end(), [&](const Workload& x) {
        return x.name == syscalls_workload;
      });
      if (w == workloads.end())
        throw Failure("--syscalls: no workload " + syscalls_workload);
      std::string strace = find_program("strace");
      if (strace.empty()) throw Failure("--syscalls: strace is not installed");
      fs::path log = scratch.dir / "strace.log";
      tool_calls =
          count_system_calls(strace, "tool", command(w->contenders[kTool]), *w, log);
      calls.push_back(*tool_calls);
      if (w->job_floor) {
        // Its sizes are still there: the files are removed at the end.
        const Contender& c = w->contenders[*w->job_floor];
        calls.push_back(count_system_calls(strace, c.label, command(c), *w, log));
      }
    }
    if (instructions) {
      std::string valgrind = find_program("valgrind");
      if (valgrind.empty()) throw Failure("--instructions: valgrind is not installed");
      for (Workload& w : workloads)
        if (!w.replace) count_workload_instructions(w, valgrind, scratch.dir);
    }
    print_tool_table(workloads, rounds);
    print_job_table(workloads);
    print_program_table(workloads);
    print_rerun_table(workloads);
    print_rounds(workloads);
    print_instructions(workloads);
    print_system_calls(syscalls_workload, calls);
    bool ok = print_gates(workloads, syscalls_workload, tool_calls);
    return check && !ok ? 1 : 0;
  } catch (const std::exception& e) {
    std::cerr << "bench-runner: " << e.what() << '\n';
    return 1;
  }
}
