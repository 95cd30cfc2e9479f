/*
 * Helpers that tests use to prepare files, take text apart for comparison and follow a tool
 * running in the background. File contents pass through in binary mode, so line ends reach a
 * comparison exactly as they are on disk. The two BackgroundRun waits share one pattern: they call
 * read_some() in short slices until a steady-clock deadline, and judge by what has gathered in
 * out_ and err_.
 */
#include "test_support.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

const std::string kFox =
    R"({"Name": "Fox", "Hotkeys": [{"Name": "Wave", "Action": "Greet", "Triggers": ["Q"]}]})";
const std::string kFoxReport =
    "# Fox\n\n## Greet\n\n| Name | Trigger |\n|:---:|:---:|\n| Wave | Q |\n\n";

std::size_t count_of(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  // The search resumes past the whole match, so "aa" counts once in "aaa".
  for (std::size_t at = text.find(piece); at != std::string::npos;
       at = text.find(piece, at + piece.size())) {
    ++n;
  }
  return n;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.u8string());
  std::ostringstream bytes;
  // An empty file sets failbit on `bytes` here, yet str() still returns "".
  bytes << in.rdbuf();
  return bytes.str();
}

std::size_t next_folder_name_length(std::size_t left) {
  if (left < 2) throw std::logic_error("no folder name fits in one character");
  // Each folder also costs a separator: 42 - 41 would leave 1, which throws above, while 20 leaves
  // 21 and then 20 ends it exactly.
  if (left == 42) return 20;  // 40 would leave one
  return left > 41 ? 40 : left - 1;
}

std::string read_file_if_there(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  if (in) bytes << in.rdbuf();
  return bytes.str();
}

std::vector<std::string> entry_names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().u8string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushing first brings out errors the destructor would swallow; a failed open also ends here.
  if (!out.flush()) throw std::runtime_error("cannot write " + path.u8string());
}

std::string varied_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    // 7 is odd, so each full block of 256 holds every value once; i / 256 shifts the next block by
    // one.
    bytes[i] = static_cast<char>((i * 7 + i / 256) % 256);
  }
  return bytes;
}

std::string as_text_file(const std::string& text) {
  if (!kWindows) return text;
  std::string crlf;
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

bool BackgroundRun::wait_for(const std::function<bool()>& done, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // `done` is asked before the clock, so text from the last read still counts.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    read_some(20);
  }
  return true;
}

bool BackgroundRun::quiet_for(double seconds) {
  std::size_t before = out_.size() + err_.size();
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) read_some(20);
  return out_.size() + err_.size() == before;
}
