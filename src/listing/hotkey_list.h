// The hotkey list: a vtube file's hotkeys grouped by action, as Markdown.
#ifndef HOTKEY_LISTER_LISTING_HOTKEY_LIST_H_
#define HOTKEY_LISTER_LISTING_HOTKEY_LIST_H_

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "listing/vtube_file.h"
#include "platform/atomic_file.h"

// One document's hotkeys grouped by action. Each hotkey is kept only as its
// finished table row, appended to its action's rows in document order. The
// sections come out in the map's own iteration order, as filled in document
// order: neither sorted nor in order of first appearance.
struct HotkeyList {
  std::string title;
  std::unordered_map<std::string, std::string> rows_by_action;
};

void add_hotkey(HotkeyList& list, const Hotkey& hotkey);

// Leaves the list as if it had never held a hotkey, down to the map's
// bucket count, which decides the order of the sections.
void drop_hotkeys(HotkeyList& list);

// Reads one vtube document into its list. Problems inside hotkey entries go
// to `problem`, in document order, once the whole document has parsed.
// Throws VtubeFileError.
HotkeyList read_hotkey_list(ParserInput input,
                            const std::function<void(HotkeyProblem)>& problem);

// Hands the Markdown document to `out` piece by piece, in order.
void render_hotkey_list(const HotkeyList& list,
                        const std::function<void(std::string_view)>& out);

// The report's name: the title with "/", "\\" and NUL (and, on Windows, the
// other characters that give a file name path meaning or make it invalid:
// ":<>"|?*" and control characters) turned into "_", followed by
// "_Hotkeys_List.md"; on Windows, a name whose part before the first dot is
// a device name ("aux.txt_...") gets "_" after that part. Always a single
// path component, and always a file in the folder.
std::filesystem::path hotkey_list_file_name(const std::string& title);

// The rendered list written to a temporary file, which takes the place of
// the directory entry at `path` when the writer is committed: a symbolic
// link there is replaced, never followed; an old list keeps its
// permissions. A regular file there that already holds the list is kept as
// it is and only touched (its modification time set to now): then there
// is no writer. On any failure it throws FileError and an existing entry is
// left as it was.
std::unique_ptr<AtomicFileWriter> start_hotkey_list(const std::filesystem::path& path,
                                                    const HotkeyList& list);

// start_hotkey_list() and the writer's commit: true when the entry was
// replaced, false when it held the list already.
bool write_hotkey_list(const std::filesystem::path& path, const HotkeyList& list);

#endif  // HOTKEY_LISTER_LISTING_HOTKEY_LIST_H_
