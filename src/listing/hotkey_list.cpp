#include "listing/hotkey_list.h"

#include <cstring>
#include <utility>

#include <algorithm>

#include "platform/file.h"
#include "platform/file_reader.h"

std::size_t add_hotkey(HotkeyList& list, const Hotkey& hotkey) {
  // A blank goes before every trigger but the first of a non-empty text, so
  // an empty trigger between two others leaves two blanks.
  std::size_t joined = 0;
  for (const std::string& trigger : hotkey.triggers) {
    if (joined != 0) ++joined;
    joined += trigger.size();
  }
  std::size_t sections = list.rows_by_action.size();
  // The row is made room for at once and written in place: appending it a
  // piece at a time cost a call into the library for each piece.
  std::string& rows = list.rows_by_action[hotkey.action];
  std::size_t room = rows.capacity();
  std::size_t at = rows.size();
  rows.resize(at + 2 + hotkey.name.size() + 3 + joined + 3);
  char* out = &rows[at];
  auto put = [&out](const char* text, std::size_t size) {
    std::memcpy(out, text, size);
    out += size;
  };
  put("| ", 2);
  put(hotkey.name.data(), hotkey.name.size());
  put(" | ", 3);
  const char* joined_start = out;
  for (const std::string& trigger : hotkey.triggers) {
    if (out != joined_start) *out++ = ' ';
    put(trigger.data(), trigger.size());
  }
  put(" |\n", 3);
  // A new section holds its action and a node of the map, with its share
  // of the buckets.
  constexpr std::size_t kSectionBytes =
      sizeof(decltype(list.rows_by_action)::value_type) + 4 * sizeof(void*);
  std::size_t added = rows.capacity() - room;
  if (list.rows_by_action.size() != sections)
    added += kSectionBytes + hotkey.action.size();
  return added;
}

void drop_hotkeys(HotkeyList& list) {
  // clear(), and assigning {}, keep the grown bucket array, and with it an
  // order of the sections that a list which never held those hotkeys would
  // not have: only a newly made map is as if nothing had been there.
  list.rows_by_action = decltype(list.rows_by_action)();
}

HotkeyList read_hotkey_list(ParserInput input,
                            const std::function<void(HotkeyProblem)>& problem) {
  HotkeyList list;
  read_vtube_file(std::move(input),
                  VtubeFileSink{
                      [&list](const Hotkey& hotkey) { return add_hotkey(list, hotkey); },
                      [&list] { drop_hotkeys(list); },
                      problem,
                      [&list](std::string& title) { list.title.swap(title); },
                  });
  return list;
}

void render_hotkey_list(const HotkeyList& list,
                        const std::function<void(std::string_view)>& out) {
  out("# ");
  out(list.title);
  out("\n\n");
  for (const auto& [action, rows] : list.rows_by_action) {
    out("## ");
    out(action);
    out("\n\n| Name | Trigger |\n|:---:|:---:|\n");
    out(rows);
    out("\n");
  }
}

std::filesystem::path hotkey_list_file_name(const std::string& title) {
  std::string name = title;
  for (char& c : name) {
    if (is_reserved_in_file_name(c)) c = '_';
  }
  name += "_Hotkeys_List.md";
  avoid_device_name(name);
  return std::filesystem::u8path(name);
}

namespace {

// True when the entry holds exactly the rendered list; with `touch`, its
// modification time is then set too.
bool holds_list(const Folder& folder, const std::filesystem::path& name,
                const OldEntry& old, const HotkeyList& list, bool touch) {
  if (!old.regular) return false;
  try {
    FileReader file(&folder, name,
                    {/*follow_links=*/false, /*known_regular=*/true,
                     /*to_touch=*/touch});
    constexpr std::size_t kBufferSize = std::size_t{1} << 16;
    std::string buffer;
    std::size_t next = 0;  // in buffer, the first byte not yet compared
    bool same = true;
    auto compare = [&](std::string_view bytes) {
      while (same && !bytes.empty()) {
        if (next == buffer.size()) {
          buffer.resize(kBufferSize);
          buffer.resize(file.read(buffer.data(), buffer.size()));
          next = 0;
          if (buffer.empty()) {
            same = false;  // the file ends before the list
            return;
          }
        }
        std::size_t n = std::min(bytes.size(), buffer.size() - next);
        same = std::memcmp(bytes.data(), buffer.data() + next, n) == 0;
        next += n;
        bytes.remove_prefix(n);
      }
    };
    render_hotkey_list(
        list, [&compare](std::string_view piece) { with_line_ends(piece, compare); });
    // The whole list matched: the file must end there too.
    char more;
    return same && next == buffer.size() && file.read(&more, 1) == 0 &&
           (!touch || file.touch());
  } catch (const FileError&) {
    return false;  // unreadable, or no longer a regular file: replaced
  }
}

}  // namespace

bool keep_if_unchanged(const Folder& folder, const std::filesystem::path& name,
                       const OldEntry& old, const HotkeyList& list) {
  // A re-run mostly finds its lists as it would write them: reading one
  // costs far less than writing, flushing and renaming a new file.
  return holds_list(folder, name, old, list, true);
}

bool is_unchanged(const Folder& folder, const std::filesystem::path& name,
                  const OldEntry& old, const HotkeyList& list) {
  return holds_list(folder, name, old, list, false);
}

std::unique_ptr<TemporaryFile> write_hotkey_list(Folder& folder,
                                                 const std::filesystem::path& name,
                                                 const OldEntry& old,
                                                 const HotkeyList& list) {
  auto file = std::make_unique<TemporaryFile>(folder, name, old);
  render_hotkey_list(list, [&file](std::string_view piece) { file->write(piece); });
  file->close();
  return file;
}
