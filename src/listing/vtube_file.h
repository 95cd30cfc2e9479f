// Reading a vtube file: the document's title, its hotkeys, and the problems
// inside its hotkey entries.
#ifndef HOTKEY_LISTER_LISTING_VTUBE_FILE_H_
#define HOTKEY_LISTER_LISTING_VTUBE_FILE_H_

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "listing/parser_input.h"

struct Hotkey {
  std::string name;
  std::string action;
  std::vector<std::string> triggers;
};

// What costs a document one hotkey entry or one trigger; the run goes on.
enum class HotkeyProblem : unsigned char {
  hotkey_not_object,
  name_not_string,
  action_not_string,
  trigger_not_string,
};

// Where the reader delivers what it reads. `hotkey` is called during the
// parse, for each accepted entry in document order; the Hotkey's storage is
// reused once it returns. It returns how many bytes the sink holds more for
// it, which count against the reader's memory limit (ReadLimits).
// `drop_hotkeys` forgets every hotkey delivered so far: a later "Hotkeys"
// member replaces an earlier one. `problem` and then
// `title` are called only once the whole document has parsed, so a file that
// turns out to be broken yields no problem at all.
struct VtubeFileSink {
  std::function<std::size_t(const Hotkey&)> hotkey;
  std::function<void()> drop_hotkeys;
  std::function<void(HotkeyProblem)> problem;
  std::function<void(std::string& title)> title;  // may be swapped out
};

// A file that cannot be listed at all: unreadable, not JSON, or not shaped
// like a vtube document. what() says why in plain words, without the name.
// When it is thrown, whatever the sink took must be dropped.
struct VtubeFileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads the JSON document `input` begins with into `sink`. Throws
// VtubeFileError, whose reason is at most 1 KiB long; also when what the
// reader and the sink keep of the file passes input's kept_bytes limit.
void read_vtube_file(ParserInput input, const VtubeFileSink& sink);

#endif  // HOTKEY_LISTER_LISTING_VTUBE_FILE_H_
