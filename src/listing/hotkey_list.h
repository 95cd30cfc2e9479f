// The hotkey list: a vtube file's hotkeys grouped by action, as Markdown.
#ifndef HOTKEY_LISTER_LISTING_HOTKEY_LIST_H_
#define HOTKEY_LISTER_LISTING_HOTKEY_LIST_H_

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "listing/vtube_file.h"
#include "platform/file_writer.h"
#include "platform/folder.h"

// One document's hotkeys grouped by action. Each hotkey is kept only as its
// finished table row, appended to its action's rows in document order. The
// sections come out in the map's own iteration order, as filled in document
// order: neither sorted nor in order of first appearance.
struct HotkeyList {
  std::string title;
  std::unordered_map<std::string, std::string> rows_by_action;
};

// Returns how many bytes the list holds more for it.
std::size_t add_hotkey(HotkeyList& list, const Hotkey& hotkey);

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

// True when the entry `name` in `folder`, as `old` found it, is a regular
// file that holds exactly the rendered list: it is then kept as it is and
// only touched (its modification time set to now, as a rewrite would).
bool keep_if_unchanged(const Folder& folder, const std::filesystem::path& name,
                       const OldEntry& old, const HotkeyList& list);

// The same comparison, leaving the entry as it is: for a look that must
// change nothing.
bool is_unchanged(const Folder& folder, const std::filesystem::path& name,
                  const OldEntry& old, const HotkeyList& list);

// The rendered list in a new temporary file that is to take the place of
// the entry `name` in `folder` (platform/file_writer.h); closed, waiting
// for its rename. Throws FileError; nothing is then left behind.
std::unique_ptr<TemporaryFile> write_hotkey_list(Folder& folder,
                                                 const std::filesystem::path& name,
                                                 const OldEntry& old,
                                                 const HotkeyList& list);

#endif  // HOTKEY_LISTER_LISTING_HOTKEY_LIST_H_
