// bench-generate: writes the two benchmark workloads, shaped like large vtube
// files: a few members the tool reads, buried among many it must skip.
//
//   bench-generate many DIR [SEED]   2,000 files of about 47 KB, 30 hotkeys each
//   bench-generate huge DIR [SEED]   one file of about 210 MB, 300,000 hotkeys
//   bench-generate --stamp           prints what run.sh compares to decide
//                                    whether existing workloads are current
//   bench-generate triggers SHAPE FILE
//                                    one hostile file of 112 to 128 MB: a
//                                    hotkey whose "Triggers" object holds
//                                    millions of members (see trigger_object)
//   bench-generate kept SHAPE FILE   one hostile file that would make the
//                                    reader keep gigabytes (see write_kept_file)
//   bench-generate broken DIR        100,000 broken files, a good one every
//                                    1,000
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t default_seed = 20240611;
// Bump whenever the bytes written change, so run.sh regenerates stale data.
constexpr int format_version = 3;

constexpr int many_files = 2000;
constexpr int many_hotkeys = 30;
constexpr std::uint64_t many_bytes = 47000;
constexpr int huge_hotkeys = 300000;
constexpr std::uint64_t huge_bytes = 210000000;
// Room left for the closing members, so the fill stops near the target size.
constexpr std::uint64_t tail_room = 600;

using Rng = std::mt19937_64;

// Raw engine output only: the std distributions may differ between standard
// libraries, and the bytes must not.
std::uint64_t pick(Rng& rng, std::uint64_t n) {
  return rng() % n;
}
bool chance(Rng& rng, std::uint64_t percent) {
  return pick(rng, 100) < percent;
}

template <std::size_t N>
std::string_view pick(Rng& rng, const std::string_view (&list)[N]) {
  return list[pick(rng, N)];
}

// A JSON writer that buffers in memory and hands large chunks to fwrite.
struct Out {
  std::FILE* file = nullptr;
  std::string buf;
  std::uint64_t flushed = 0;
  std::vector<bool> fresh;  // per open container: nothing written into it yet
  bool after_key = false;
};

void flush(Out& out) {
  if (!out.buf.empty() &&
      std::fwrite(out.buf.data(), 1, out.buf.size(), out.file) != out.buf.size())
    throw std::runtime_error(std::string("write failed: ") + std::strerror(errno));
  out.flushed += out.buf.size();
  out.buf.clear();
}

void maybe_flush(Out& out) {
  if (out.buf.size() >= (1u << 20)) flush(out);
}

std::uint64_t written(const Out& out) {
  return out.flushed + out.buf.size();
}

// Only the outer two levels get their own lines, as in files that keep each
// hotkey on one line; deeper content stays compact.
void newline(Out& out) {
  if (out.fresh.size() > 2) return;
  out.buf += '\n';
  out.buf.append(2 * out.fresh.size(), ' ');
}

// Separates a new array element or object member from the previous one.
void next(Out& out) {
  if (out.after_key) {
    out.after_key = false;
    return;
  }
  if (out.fresh.empty()) return;
  if (!out.fresh.back()) out.buf += ',';
  out.fresh.back() = false;
  newline(out);
}

void key(Out& out, std::string_view name) {
  next(out);
  out.buf += '"';
  out.buf += name;
  out.buf += out.fresh.size() > 2 ? "\":" : "\": ";
  out.after_key = true;
}

void open(Out& out, char bracket) {
  next(out);
  out.buf += bracket;
  out.fresh.push_back(true);
}

void close(Out& out, char bracket) {
  bool empty = out.fresh.back();
  bool spread = out.fresh.size() <= 2;  // its members got their own lines
  out.fresh.pop_back();
  if (!empty && spread) newline(out);
  out.buf += bracket;
  maybe_flush(out);
}

// Text must already be valid JSON string content (escapes written out).
void text(Out& out, std::string_view value) {
  next(out);
  out.buf += '"';
  out.buf += value;
  out.buf += '"';
}

void integer(Out& out, long long value) {
  next(out);
  out.buf += std::to_string(value);
}

// A decimal from ten-thousandths, in the shortest form with at least one
// fractional digit ("30.0", "-0.4572"), as many writers print floats.
void decimal(Out& out, long long ten_thousandths) {
  next(out);
  if (ten_thousandths < 0) {
    out.buf += '-';
    ten_thousandths = -ten_thousandths;
  }
  out.buf += std::to_string(ten_thousandths / 10000);
  out.buf += '.';
  std::string frac = std::to_string(10000 + ten_thousandths % 10000).substr(1);
  while (frac.size() > 1 && frac.back() == '0') frac.pop_back();
  out.buf += frac;
}

void boolean(Out& out, bool value) {
  next(out);
  out.buf += value ? "true" : "false";
}

void random_decimal(Out& out, Rng& rng, long long whole_range) {
  long long span = 2 * whole_range * 10000 + 1;
  long long value = static_cast<long long>(pick(rng, static_cast<std::uint64_t>(span))) -
                    whole_range * 10000;
  // Most stored floats are round numbers; some carry four digits.
  if (chance(rng, 60)) value -= value % 10000;
  decimal(out, value);
}

std::string hex_id(Rng& rng) {
  static const char digits[] = "0123456789abcdef";
  std::string id(32, '0');
  for (char& c : id) c = digits[pick(rng, 16)];
  return id;
}

const std::string_view words[] = {
    "the",
    "fox",
    "jumps",
    "when",
    "idle",
    "smile",
    "lantern",
    "garden",
    "whispering",
    "toggle",
    "layer",
    "meadow",
    "hair",
    "sway",
    "blush",
    "eyes",
    "mouth",
    "open",
    "smooth",
    "river",
    "song",
    "pebble",
    "ears",
    "tail",
    "hat",
    "glasses",
    "fade",
    "seconds",
    "key",
    "café",
    "naïve",
    "Überraschung",
    "笑顔",
    "ふわふわ",
    "Привет",
    "🦊",
    "✨",
    "Ñandú",
    // Escapes too, since the parser's slow path for strings matters.
    "\\\"quoted\\\"",
    "C:\\\\Users\\\\fox\\\\Desktop",
    "line\\nbreak",
    "\\u00e9t\\u00e9",
    "tab\\there",
};

// Prose of roughly the given length in bytes.
std::string prose(Rng& rng, std::size_t length) {
  std::string s;
  while (s.size() < length) {
    if (!s.empty()) s += ' ';
    s += pick(rng, words);
  }
  return s;
}

const std::string_view hotkey_names[] = {
    "Wave",         "Smile",     "Angry",       "Blush",   "Wink",      "Sleep",
    "Cry",          "Surprised", "Hat",         "Glasses", "Cat Ears",  "Heart Eyes",
    "Überraschung", "笑顔",      "Ñandú dance", "Сердце",  "Sparkle ✨", "Fox 🦊",
    "Tränen",       "Hearts ♡",  "Reset",       "Spin",    "Pout",      "Sunglasses",
};

const std::string_view actions[] = {
    "Greet Everyone",    "Dance a Little",    "Rest for a While", "Hide the Hat",
    "Jump Up and Down",  "Spin Around Twice", "Nod Politely",     "Blink Both Eyes",
    "Sing a Short Song", "Hop on One Foot",   "Wag the Tail",     "Bow Deeply",
};

const std::string_view keys[] = {
    "1", "2", "3",  "4",  "5",  "6",   "7",     "8",   "9",    "Q",    "W", "E",
    "R", "T", "F1", "F2", "F5", "F12", "Space", "Tab", "Pad0", "Pad5", "Y", "Z",
};

const std::string_view modifiers[] = {
    "Shift Left", "Ctrl Left", "Alt Left", "Shift Right", "Ctrl Right", "",
};

const std::string_view model_names[] = {
    "Fox", "Kit 狐", "Mika", "Ündine", "Robo-7", "Lumi ✨", "Sasha", "Tom 🐱",
};

void hotkey(Out& out, Rng& rng) {
  open(out, '{');
  key(out, "EntryId");
  text(out, hex_id(rng));
  key(out, "Name");
  std::string name(pick(rng, hotkey_names));
  if (chance(rng, 40)) name += " " + std::to_string(pick(rng, 20) + 1);
  text(out, name);
  key(out, "Action");
  text(out, pick(rng, actions));
  key(out, "SoundFile");
  text(out, chance(rng, 50)
                ? "sounds/short/" + std::string(pick(rng, words)) + ".sound.dat"
                : "");
  key(out, "GroupName");
  text(out, "");
  key(out, "NudgeFromCentre");
  open(out, '{');
  for (std::string_view axis : {"X", "Y", "Z", "TiltAngle"}) {
    key(out, axis);
    random_decimal(out, rng, 100);
  }
  close(out, '}');
  key(out, "ColourPalette");
  open(out, '{');
  key(out, "WarmTones");
  boolean(out, chance(rng, 50));
  key(out, "BrightTones");
  boolean(out, chance(rng, 50));
  key(out, "ColourRGBA");
  open(out, '{');
  for (std::string_view channel : {"r", "g", "b", "a"}) {
    key(out, channel);
    integer(out, static_cast<long long>(pick(rng, 256)));
  }
  close(out, '}');
  close(out, '}');
  // The one member read besides Name and Action; it sits mid-entry so the
  // reader must skip members both before and after it. The number, last in
  // the file but first by name, makes the reader reorder and report.
  key(out, "Triggers");
  open(out, '{');
  key(out, "k1");
  text(out, chance(rng, 95) ? pick(rng, keys) : "");
  key(out, "k2");
  text(out, pick(rng, modifiers));
  key(out, "k3");
  text(out, chance(rng, 10) ? pick(rng, keys) : "");
  key(out, "k0");
  integer(out, static_cast<long long>(pick(rng, 10)) - 1);
  close(out, '}');
  key(out, "MarkedAsFavourite");
  boolean(out, chance(rng, 30));
  key(out, "Enabled");
  boolean(out, chance(rng, 90));
  key(out, "RepeatForever");
  boolean(out, chance(rng, 20));
  key(out, "DelayInSeconds");
  random_decimal(out, rng, 2);
  key(out, "EasingCurve");
  open(out, '[');
  for (int i = 0; i < 4; ++i) random_decimal(out, rng, 1);
  close(out, ']');
  key(out, "DescriptionText");
  text(out, prose(rng, 20 + pick(rng, 140)));
  close(out, '}');
}

// The bulk of a large file: per-layer settings the tool never reads.
void layer(Out& out, Rng& rng) {
  open(out, '{');
  key(out, "GroupName");
  text(out, "");
  key(out, "Name");
  text(out, "Layer " + std::string(pick(rng, words)));
  key(out, "Label");
  text(out, "Tag" + std::string(pick(rng, hotkey_names)));
  for (std::string_view range : {"FirstRangeLowest", "FirstRangeHighest",
                                 "SecondRangeLowest", "SecondRangeHighest"}) {
    key(out, range);
    random_decimal(out, rng, 30);
  }
  key(out, "KeepInFirstRange");
  boolean(out, chance(rng, 50));
  key(out, "KeepInSecondRange");
  boolean(out, chance(rng, 50));
  key(out, "WobbleGently");
  boolean(out, chance(rng, 10));
  key(out, "Partner");
  text(out, "partner-layer-" + std::to_string(pick(rng, 100)));
  key(out, "Damping");
  integer(out, static_cast<long long>(pick(rng, 100)));
  key(out, "Curves");
  open(out, '[');
  for (std::uint64_t i = 0, n = 20 + pick(rng, 40); i < n; ++i)
    random_decimal(out, rng, 1);
  close(out, ']');
  key(out, "Notes");
  text(out, prose(rng, 100 + pick(rng, 300)));
  close(out, '}');
}

void settings(Out& out, Rng& rng) {
  open(out, '{');
  for (std::string_view group : {"Motion", "Sound", "Wind", "Light"}) {
    key(out, group);
    open(out, '{');
    key(out, "Enabled");
    boolean(out, chance(rng, 80));
    key(out, "Strength");
    random_decimal(out, rng, 1);
    key(out, "Profile");
    text(out, prose(rng, 30));
    key(out, "Weights");
    open(out, '[');
    for (int i = 0; i < 16; ++i) random_decimal(out, rng, 1);
    close(out, ']');
    key(out, "Advanced");
    open(out, '{');
    key(out, "Name");
    text(out, std::string(pick(rng, words)));
    key(out, "Samples");
    integer(out, static_cast<long long>(pick(rng, 1000)));
    close(out, '}');
    close(out, '}');
  }
  close(out, '}');
}

// Every file has a title of its own, as in a real folder, so each file gets
// its own report instead of replacing another one's.
void vtube_file(Out& out, Rng& rng, int hotkey_count, std::uint64_t target_bytes,
                int number) {
  open(out, '{');
  key(out, "Version");
  integer(out, 1);
  key(out, "Name");
  std::string name(pick(rng, model_names));
  text(out, name + " #" + std::to_string(number));
  key(out, "Id");
  text(out, hex_id(rng));
  key(out, "Assets");
  open(out, '{');
  for (std::string_view asset : {"Icon", "Picture", "Sketch", "Backdrop"}) {
    key(out, asset);
    // Two statements: C++ leaves open which operand of "+" runs first.
    std::string folder(pick(rng, words));
    text(out, folder + "/" + hex_id(rng) + ".dat");
  }
  close(out, '}');
  key(out, "History");
  open(out, '{');
  key(out, "Revision");
  text(out, "3.14." + std::to_string(pick(rng, 20)));
  key(out, "Place");
  text(out, "attic");
  key(out, "Written");
  text(out, "2024-06-10 21:" + std::to_string(10 + pick(rng, 50)) + ":07 UTC");
  close(out, '}');
  key(out, "Pose");
  open(out, '{');
  for (std::string_view axis : {"At", "Turn", "Size"}) {
    key(out, axis);
    open(out, '{');
    for (std::string_view c : {"x", "y", "z"}) {
      key(out, c);
      random_decimal(out, rng, 10);
    }
    close(out, '}');
  }
  close(out, '}');
  key(out, "Settings");
  settings(out, rng);

  key(out, "Hotkeys");
  open(out, '[');
  for (int i = 0; i < hotkey_count; ++i) hotkey(out, rng);
  close(out, ']');

  key(out, "Options");
  open(out, '{');
  key(out, "Compact");
  boolean(out, chance(rng, 50));
  key(out, "Colourful");
  boolean(out, true);
  key(out, "Note");
  text(out, prose(rng, 80));
  close(out, '}');

  key(out, "Layers");
  open(out, '[');
  do layer(out, rng);
  while (written(out) + tail_room < target_bytes);
  close(out, ']');

  key(out, "Extras");
  open(out, '{');
  key(out, "Tags");
  open(out, '[');
  for (int i = 0; i < 6; ++i) text(out, "tag-" + std::to_string(pick(rng, 300)));
  close(out, ']');
  key(out, "Marks");
  open(out, '[');
  close(out, ']');
  close(out, '}');
  close(out, '}');
  out.buf += '\n';
}

void write_file(const fs::path& path, Rng& rng, int hotkey_count,
                std::uint64_t target_bytes, int number) {
  Out out;
  out.file = std::fopen(path.c_str(), "wb");
  if (!out.file)
    throw std::runtime_error("cannot create " + path.string() + ": " +
                             std::strerror(errno));
  try {
    vtube_file(out, rng, hotkey_count, target_bytes, number);
    flush(out);
  } catch (...) {
    std::fclose(out.file);
    throw;
  }
  if (std::fclose(out.file) != 0)
    throw std::runtime_error("cannot close " + path.string() + ": " +
                             std::strerror(errno));
}

// The hostile "Triggers" objects, of 112 MB (128 MB for the distinct names):
//   repeated     "k": "Q" fourteen million times
//   alternating  "a": "Q", "b": "Q" in turn, seven million times each
//   growing      "a" and "b" in turn, each value a byte longer than the last
//   ascending    eight million distinct names with empty values, in order
//   scattered    the same names in an order far from sorted
// Returns false for an unknown shape.
bool write_trigger_object(std::string_view shape, const fs::path& path) {
  constexpr std::uint64_t target = 112000000;
  constexpr std::uint64_t names = 8000000;
  std::string text = R"({"Name": "Triggers", "Hotkeys": [{"Name": "W", "Action": "A", )"
                     R"("Triggers": {)";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file)
    throw std::runtime_error("cannot create " + path.string() + ": " +
                             std::strerror(errno));
  std::uint64_t written = 0;
  auto flush_text = [&](bool last) {
    if (text.size() < (1u << 20) && !last) return;
    if (std::fwrite(text.data(), 1, text.size(), file) != text.size())
      throw std::runtime_error("cannot write " + path.string());
    written += text.size();
    text.clear();
  };
  auto member = [&](std::uint64_t i, const std::string& name, std::string_view value) {
    if (i != 0) text += ", ";
    text += '"' + name + "\": \"";
    text += value;
    text += '"';
    flush_text(false);
  };
  bool known = true;
  if (shape == "repeated" || shape == "alternating" || shape == "growing") {
    std::string value;
    for (std::uint64_t i = 0; written + text.size() < target; ++i) {
      if (shape == "growing") value += 'x';
      member(i,
             shape == "repeated" ? "k"
             : i % 2             ? "b"
                                 : "a",
             shape == "growing" ? std::string_view(value) : "Q");
    }
  } else if (shape == "ascending" || shape == "scattered") {
    for (std::uint64_t i = 0; i < names; ++i) {
      // 2,654,435,761 is prime and no factor of 8,000,000: i -> n is a
      // permutation of 0 to names - 1.
      std::uint64_t n = shape == "ascending" ? i : i * 2654435761u % names;
      char name[16];
      std::snprintf(name, sizeof name, "k%07llu", static_cast<unsigned long long>(n));
      member(i, name, "");
    }
  } else {
    known = false;
  }
  text += "}}]}\n";
  flush_text(true);
  if (std::fclose(file) != 0)
    throw std::runtime_error("cannot close " + path.string() + ": " +
                             std::strerror(errno));
  return known;
}

// Writes `text` to `file` once it holds 1 MiB, or at the end.
void flush_text(std::FILE* file, const fs::path& path, std::string& text, bool last) {
  if (text.size() < (1u << 20) && !last) return;
  if (std::fwrite(text.data(), 1, text.size(), file) != text.size())
    throw std::runtime_error("cannot write " + path.string());
  text.clear();
}

// The hostile files whose shapes once made the reader keep gigabytes:
//   problem-runs     "Hotkeys": [1, {}, 1, {}, ...] of 100 MB, problems in
//                    runs of one, each a record
//   empty-triggers   a "Triggers" array of 68 million empty strings (204 MB)
//   hotkeys-object   a "Hotkeys" object of 3 million entries, each waiting
//                    for its turn in name order
//   then-error       250,000 such entries, just under the reader's memory
//                    limit, and inside that object the worst parse error
//                    (a 32 MiB string, 8 MiB of newlines, a wrong byte)
// Returns false for an unknown shape.
bool write_kept_file(std::string_view shape, const fs::path& path) {
  std::string head;
  std::string item;
  std::uint64_t items = 0;
  std::string tail;
  if (shape == "problem-runs") {
    head = R"({"Name": "Runs", "Hotkeys": [1,{})";
    item = ",1,{}";
    items = 100000000 / item.size();
    tail = "]}\n";
  } else if (shape == "empty-triggers") {
    head = R"({"Name": "Empty", "Hotkeys": [{"Name": "W", "Action": "A", "Triggers": [")"
           "\"";
    item = R"(,"")";
    items = 68000000;
    tail = "]}]}\n";
  } else if (shape != "hotkeys-object" && shape != "then-error") {
    return false;
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file)
    throw std::runtime_error("cannot create " + path.string() + ": " +
                             std::strerror(errno));
  std::string text = head;
  if (shape == "hotkeys-object" || shape == "then-error") {
    bool error = shape == "then-error";
    text = R"({"Name": "Many", "Hotkeys": {)";
    for (std::uint64_t i = 0; i < (error ? 250000 : 3000000); ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "k%07llu", static_cast<unsigned long long>(i));
      text +=
          (i ? ", \"" : "\"") + std::string(name) + R"(": {"Name": "W", "Action": "A"})";
      flush_text(file, path, text, false);
    }
    tail = "}}\n";
    if (error) {
      text += R"(, "x": ")" + std::string(std::size_t{32} << 20, 'x') + '"' +
              std::string((std::size_t{8} << 20) - 1, '\n');
      tail = "x}}\n";
    }
  } else {
    for (std::uint64_t i = 0; i < items; ++i) {
      text += item;
      flush_text(file, path, text, false);
    }
  }
  text += tail;
  flush_text(file, path, text, true);
  if (std::fclose(file) != 0)
    throw std::runtime_error("cannot close " + path.string() + ": " +
                             std::strerror(errno));
  return true;
}

// 100,000 files cut short in their "Hotkeys", each a parse error, and
// every 1,000th a good one with a title of its own.
void write_broken_files(const fs::path& dir) {
  fs::create_directories(dir);
  for (int i = 0; i < 100000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "model%06d.vtube.json", i);
    std::string text =
        i % 1000 == 0
            ? R"({"Name": "Good )" + std::to_string(i) +
                  R"(", "Hotkeys": [{"Name": "Wave", "Action": "Greet", "Triggers": ["Q"]}]})"
            : R"({"Name": "Broken", "Hotkeys": [{"Name": "Wave", "Action": )";
    fs::path path = dir / name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
      throw std::runtime_error("cannot create " + path.string() + ": " +
                               std::strerror(errno));
    flush_text(file, path, text, true);
    if (std::fclose(file) != 0)
      throw std::runtime_error("cannot close " + path.string() + ": " +
                               std::strerror(errno));
  }
}

std::string stamp(std::uint64_t seed) {
  return "bench-generate format " + std::to_string(format_version) + " seed " +
         std::to_string(seed);
}

int usage() {
  std::cerr << "usage: bench-generate many DIR [SEED] [--files N]\n"
               "       bench-generate huge DIR [SEED] [--bytes N]\n"
               "       bench-generate --stamp\n"
               "       bench-generate triggers SHAPE FILE\n"
               "       bench-generate kept SHAPE FILE\n"
               "       bench-generate broken DIR\n"
               "--files: that many files instead of 2,000; --bytes: one file of about\n"
               "that size instead of 210 MB, its hotkeys scaled alike\n";
  return 2;
}

// A whole decimal number, nothing else.
bool parse_count(const char* text, std::uint64_t* value) {
  char* end = nullptr;
  errno = 0;
  *value = std::strtoull(text, &end, 10);
  return end != text && *end == '\0' && errno == 0 && text[0] != '-';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--stamp") {
    std::cout << stamp(default_seed) << '\n';
    return 0;
  }
  if (argc == 4 && std::string_view(argv[1]) == "triggers") {
    try {
      if (write_trigger_object(argv[2], argv[3])) return 0;
    } catch (const std::exception& e) {
      std::cerr << "bench-generate: " << e.what() << '\n';
      return 1;
    }
    fs::remove(argv[3]);
    return usage();
  }
  if (argc == 4 && std::string_view(argv[1]) == "kept") {
    try {
      if (write_kept_file(argv[2], argv[3])) return 0;
    } catch (const std::exception& e) {
      std::cerr << "bench-generate: " << e.what() << '\n';
      return 1;
    }
    return usage();
  }
  if (argc == 3 && std::string_view(argv[1]) == "broken") {
    try {
      write_broken_files(argv[2]);
      return 0;
    } catch (const std::exception& e) {
      std::cerr << "bench-generate: " << e.what() << '\n';
      return 1;
    }
  }
  std::vector<std::string_view> args;
  std::uint64_t files = many_files;
  std::uint64_t bytes = huge_bytes;
  bool files_given = false;
  bool bytes_given = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if ((arg == "--files" || arg == "--bytes") && i + 1 < argc) {
      bool is_files = arg == "--files";
      if (!parse_count(argv[++i], is_files ? &files : &bytes)) return usage();
      (is_files ? files_given : bytes_given) = true;
    } else {
      args.push_back(arg);
    }
  }
  if (args.size() != 2 && args.size() != 3) return usage();
  std::string_view workload = args[0];
  if (workload != "many" && workload != "huge") return usage();
  if ((workload == "many" && bytes_given) || (workload == "huge" && files_given)) {
    return usage();
  }
  if (files == 0 || files > 999999 || bytes < 100000) return usage();
  std::uint64_t seed = default_seed;
  if (args.size() == 3) {
    std::string text(args[2]);
    if (!parse_count(text.c_str(), &seed)) return usage();
  }
  try {
    fs::path dir = args[1];
    fs::create_directories(dir);
    // Each workload gets its own stream, so neither depends on the other.
    if (workload == "many") {
      Rng rng(seed);
      for (std::uint64_t i = 1; i <= files; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "model%04llu.vtube.json",
                      static_cast<unsigned long long>(i));
        write_file(dir / name, rng, many_hotkeys, many_bytes, static_cast<int>(i));
      }
    } else {
      Rng rng(seed + 1);
      // As many hotkeys per byte as in the 210 MB file.
      std::uint64_t hotkeys = huge_hotkeys * bytes / huge_bytes;
      if (hotkeys == 0) hotkeys = 1;
      write_file(dir / "huge.vtube.json", rng, static_cast<int>(hotkeys), bytes, 1);
    }
  } catch (const std::exception& e) {
    std::cerr << "bench-generate: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
