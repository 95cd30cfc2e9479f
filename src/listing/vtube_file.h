// Reading a vtube file: the document's title and its hotkeys.
#ifndef HOTKEY_LISTER_LISTING_VTUBE_FILE_H_
#define HOTKEY_LISTER_LISTING_VTUBE_FILE_H_

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

struct Hotkey {
  std::string name;
  std::string action;
  std::vector<std::string> triggers;
};

struct VtubeFile {
  std::string title;            // top-level "Name", or "Unknown" without one
  std::vector<Hotkey> hotkeys;  // accepted entries, in document order
};

// Where the reader hands each accepted hotkey, in document order, while it
// parses. The Hotkey's storage is reused for the next entry once `take`
// returns. `drop_all` forgets every hotkey taken so far: a later "Hotkeys"
// member replaces an earlier one.
struct HotkeySink {
  std::function<void(const Hotkey&)> take;
  std::function<void()> drop_all;
};

// A file that cannot be listed at all: unreadable, not JSON, or not shaped
// like a vtube document. what() says why in plain words, without the name.
// When it is thrown, no per-hotkey error line has been written and whatever
// the sink took must be dropped.
struct VtubeFileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads one JSON document from `in` and returns its title. Problems inside
// hotkey entries are written to `errors` as "Error: ..." lines, one write
// and one flush per line, only after the whole document has parsed.
std::string read_vtube(std::istream& in, const HotkeySink& sink, std::ostream& errors);

// The same for a file. Anything but a regular file is refused unopened.
std::string read_vtube_file(const std::filesystem::path& path, const HotkeySink& sink,
                            std::ostream& errors);

// Collects everything in memory; for callers that want the whole record.
VtubeFile read_vtube_file(const std::filesystem::path& path, std::ostream& errors);
VtubeFile read_vtube(std::istream& in, std::ostream& errors);

#endif  // HOTKEY_LISTER_LISTING_VTUBE_FILE_H_
