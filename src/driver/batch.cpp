#include "driver/batch.h"

#include <algorithm>
#include <utility>

#include "platform/interrupt.h"

namespace fs = std::filesystem;

namespace {

static_assert(kBatchLists <= static_cast<std::size_t>(kMaxTemporaryFiles),
              "every pending list's temporary file must be one an interrupt removes");

// The bytes a turn's lines will take: those it has, and its last one.
std::size_t line_bytes(const Pending& turn) {
  constexpr std::size_t kLastLine = 64;
  return turn.lines.out.size() + turn.lines.errors.size() + turn.input_shown.size() +
         turn.list_shown.size() + kLastLine;
}

void learn_id(WrittenLists& written, WrittenLists::ByName::iterator list,
              const FileId& id) {
  list->second.id = id;
  list->second.id_known = true;
  written.by_id[id] = list;
}

// The list of this run that the entry `id` at `name` in `folder` is, if it
// is one; the new lists of the folder whose identity is not known yet are
// looked at to tell.
WrittenLists::ByName::iterator written_list(WrittenLists& written, const Folder& folder,
                                            const fs::path& name, const FileId& id) {
  auto known = written.by_id.find(id);
  if (known != written.by_id.end()) return known->second;
  auto same_name = written.by_name.find({folder.id, name});
  if (same_name != written.by_name.end() && !same_name->second.id_known) {
    // The name leads to what the run put there, unless another program
    // replaced it since; its entry is the one looked at.
    learn_id(written, same_name, id);
    return same_name;
  }
  auto unknown = written.unknown.find(folder.id);
  if (unknown != written.unknown.end()) {
    // A name the file system takes for another (letter case, on most
    // Windows and some Linux folders): the lists tell by what they are.
    for (WrittenLists::ByName::iterator list : unknown->second) {
      if (list->second.id_known) continue;
      OldEntry entry = look_at_entry(folder, list->first.second);
      if (entry.exists) learn_id(written, list, entry.id);
    }
    written.unknown.erase(unknown);
    known = written.by_id.find(id);
    if (known != written.by_id.end()) return known->second;
  }
  return written.by_name.end();
}

void forget(WrittenLists& written, WrittenLists::ByName::iterator list) {
  if (list->second.id_known) written.by_id.erase(list->second.id);
  auto unknown = written.unknown.find(list->first.first);
  if (unknown != written.unknown.end()) {
    std::vector<WrittenLists::ByName::iterator>& lists = unknown->second;
    lists.erase(std::remove(lists.begin(), lists.end(), list), lists.end());
  }
  written.by_name.erase(list);
}

// A list now in place for `turn`: the list of an earlier input that it
// replaced, `earlier`, is named in a line and forgotten.
void note_written(WrittenLists& written, const Folder& folder, const Pending& turn,
                  WrittenLists::ByName::iterator earlier, const Messages& messages,
                  Lines& lines) {
  if (earlier != written.by_name.end()) {
    // The same file reached twice (two spellings of its path, a link)
    // replaces nothing of anyone else's.
    if (earlier->second.input != turn.input) {
      add_same_title(messages, lines, turn.input_shown, turn.list_shown,
                     earlier->second.input_shown);
    }
    forget(written, earlier);
  }
  auto stale = written.by_name.find({folder.id, turn.list});
  if (stale != written.by_name.end()) forget(written, stale);
  auto list = written.by_name
                  .emplace(std::make_pair(folder.id, turn.list),
                           WrittenList{turn.input, turn.input_shown, {}, false})
                  .first;
  if (turn.file) {
    written.unknown[folder.id].push_back(list);
  } else {
    learn_id(written, list, turn.old.id);  // found unchanged: the old entry itself
  }
}

// The list of this run that `entry`, at the name of `turn`'s list, is, if
// any: told before the name is replaced, while it still leads there.
WrittenLists::ByName::iterator replaced_list(WrittenLists& written, const Folder& folder,
                                             const Pending& turn, const OldEntry& entry) {
  return entry.exists ? written_list(written, folder, turn.list, entry.id)
                      : written.by_name.end();
}

// Renames the list of `turn` over its name: "" or why it failed.
// `earlier` becomes the list of this run it replaces, if any.
std::string rename_list(WrittenLists& written, const Folder& folder, Pending& turn,
                        WrittenLists::ByName::iterator* earlier) {
  *earlier = replaced_list(written, folder, turn, turn.old);
  bool taken = false;
  // A name that held nothing when the list was made is not replaced: a
  // list of this run whose name the file system takes for the same may
  // have got there first in this batch.
  std::string failure = turn.file->rename(turn.old.exists, &taken);
  if (taken) {
    *earlier = replaced_list(written, folder, turn, look_at_entry(folder, turn.list));
    failure = turn.file->rename(true, &taken);
  }
  return failure;
}

void append(Lines& to, const Lines& from) {
  to.out += from.out;
  to.errors += from.errors;
}

}  // namespace

Folder& use_folder(Batch& batch, Messages& messages, std::shared_ptr<Folder> folder) {
  if (!batch.folder || batch.folder->id != folder->id) {
    put_in_place(batch, messages);
    batch.folder = std::move(folder);
  }
  return *batch.folder;
}

bool would_replace(const Batch& batch, const FileId& id) {
  return std::any_of(batch.pending.begin(), batch.pending.end(),
                     [&id](const Pending& turn) {
                       return !turn.list.empty() && turn.old.exists && turn.old.id == id;
                     });
}

void add_turn(Batch& batch, Messages& messages, Pending turn) {
  if (turn.list.empty() && batch.lists == 0) {
    // Nothing waits: its lines go out now.
    write_lines(messages, turn.lines);
    return;
  }
  if (!turn.list.empty() && batch.lists++ == 0)
    batch.since = std::chrono::steady_clock::now();
  batch.bytes += line_bytes(turn);
  batch.pending.push_back(std::move(turn));
  if (batch.lists == kBatchLists || batch.bytes >= kBatchBytes) {
    put_in_place(batch, messages);
  } else {
    put_in_place_if_due(batch, messages);
  }
}

void put_in_place_if_due(Batch& batch, Messages& messages) {
  if (batch.lists != 0 && std::chrono::steady_clock::now() - batch.since >= kBatchWait) {
    put_in_place(batch, messages);
  }
}

void put_in_place(Batch& batch, Messages& messages) {
  std::vector<Pending> pending = std::move(batch.pending);
  batch.pending.clear();
  batch.lists = 0;
  batch.bytes = 0;
  if (pending.empty()) return;
  Lines lines;
  std::vector<fs::path> names;
  for (const Pending& turn : pending) {
    if (!turn.list.empty())
      names.push_back(turn.file ? turn.file->temporary_name() : turn.list);
  }
  const Folder& folder = *batch.folder;
  std::vector<std::string> flushed = flush_to_disk(folder, names);
  std::vector<fs::path> placed;
  std::size_t next = 0;
  for (Pending& turn : pending) {
    append(lines, turn.lines);
    if (turn.list.empty()) continue;
    std::string failure = flushed[next++];
    auto earlier = batch.written.by_name.end();
    if (failure.empty()) {
      if (turn.file) {
        failure = rename_list(batch.written, folder, turn, &earlier);
      } else {
        earlier = replaced_list(batch.written, folder, turn, turn.old);
      }
    }
    if (failure.empty()) {
      note_written(batch.written, folder, turn, earlier, messages, lines);
      placed.push_back(turn.list);
      add_processed(messages, lines, turn.input_shown, turn.list_shown);
    } else {
      add_list_failure(messages, lines, turn.input_shown, turn.list_shown, failure);
    }
    turn.file.reset();  // a list that could not be flushed is removed
  }
  std::string failure = flush_folder_to_disk(folder, placed);
  if (!failure.empty()) {
    add_failure(messages, lines,
                display_name(folder.path.empty() ? fs::path(".") : folder.path),
                "cannot flush the folder to disk: " + failure);
  }
  write_lines(messages, lines);
}

std::size_t lists_on_disk(const Batch& batch) {
  return batch.written.by_name.size();
}
