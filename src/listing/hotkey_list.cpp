#include "listing/hotkey_list.h"

#include "platform/atomic_file.h"

void add_hotkey(HotkeyList& list, const Hotkey& hotkey) {
  std::string& rows = list.rows_by_action[hotkey.action];
  rows += "| ";
  rows += hotkey.name;
  rows += " | ";
  // A blank goes before every trigger but the first of a non-empty text, so
  // an empty trigger between two others leaves two blanks.
  std::size_t joined_start = rows.size();
  for (const std::string& trigger : hotkey.triggers) {
    if (rows.size() != joined_start) rows += ' ';
    rows += trigger;
  }
  rows += " |\n";
}

HotkeySink sink_into(HotkeyList& list) {
  // Dropping must leave a map that never held the dropped actions: clear()
  // (and assigning {}) keeps the grown bucket array, which changes the order
  // the kept actions come out in. Only a newly made map starts over.
  return HotkeySink{[&list](const Hotkey& hotkey) { add_hotkey(list, hotkey); },
                    [&list] { list.rows_by_action = decltype(list.rows_by_action)(); }};
}

HotkeyList make_hotkey_list(const VtubeFile& file) {
  HotkeyList list{file.title, {}};
  for (const Hotkey& hotkey : file.hotkeys) add_hotkey(list, hotkey);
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

std::string render_hotkey_list(const VtubeFile& file) {
  std::string text;
  render_hotkey_list(make_hotkey_list(file),
                     [&text](std::string_view piece) { text += piece; });
  return text;
}

std::filesystem::path hotkey_list_file_name(const std::string& title) {
  std::string name = title;
  for (char& c : name) {
    if (is_reserved_in_file_name(c)) c = '_';
  }
  name += "_Hotkeys_List.md";
  return std::filesystem::u8path(name);
}

void write_hotkey_list(const std::filesystem::path& path, const HotkeyList& list) {
  AtomicFileWriter file(path);
  render_hotkey_list(list, [&file](std::string_view piece) { file.write(piece); });
  file.commit();
}
