#include "listing/hotkey_list.h"

#include <cstring>
#include <utility>

#include "platform/atomic_file.h"
#include "platform/file.h"

void add_hotkey(HotkeyList& list, const Hotkey& hotkey) {
  // A blank goes before every trigger but the first of a non-empty text, so
  // an empty trigger between two others leaves two blanks.
  std::size_t joined = 0;
  for (std::string_view trigger : hotkey.triggers) {
    if (joined != 0) ++joined;
    joined += trigger.size();
  }
  // The row is made room for at once and written in place: appending it a
  // piece at a time cost a call into the library for each piece.
  std::string& rows = list.rows_by_action[hotkey.action];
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
  for (std::string_view trigger : hotkey.triggers) {
    if (out != joined_start) *out++ = ' ';
    put(trigger.data(), trigger.size());
  }
  put(" |\n", 3);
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
                      [&list](const Hotkey& hotkey) { add_hotkey(list, hotkey); },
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

std::unique_ptr<AtomicFileWriter> start_hotkey_list(const std::filesystem::path& path,
                                                    const HotkeyList& list) {
  // A re-run mostly finds its lists as it would write them: reading one
  // costs far less than writing, flushing and renaming a new file.
  {
    UnchangedFile old(path);
    render_hotkey_list(list, [&old](std::string_view piece) { old.write(piece); });
    if (old.touch_if_unchanged()) return nullptr;
  }
  auto file = std::make_unique<AtomicFileWriter>(path);
  render_hotkey_list(list, [&file](std::string_view piece) { file->write(piece); });
  file->finish();
  return file;
}

bool write_hotkey_list(const std::filesystem::path& path, const HotkeyList& list) {
  std::unique_ptr<AtomicFileWriter> file = start_hotkey_list(path, list);
  if (!file) return false;
  file->commit();
  return true;
}
