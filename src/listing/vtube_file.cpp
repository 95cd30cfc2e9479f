#include "listing/vtube_file.h"

#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "listing/json_sax.h"
#include "listing/name_order.h"
#include "listing/shortened.h"

namespace {

using json = nlohmann::json;

// A reason past any line's length is shortened here already: the library's
// message for a broken file quotes everything it held, which can be
// megabytes. Its middle goes; its end says where the parse stopped.
constexpr std::size_t kMaxReason = 1024;

enum class Type : unsigned char { absent, null, boolean, number, string, object, array };

// Problems in the order they arose, a run of the same one kept as a count:
// a "Hotkeys" array of a million numbers costs one run, not a million.
struct ProblemRun {
  HotkeyProblem problem;
  std::size_t count;
};

// What a kept string costs: itself and the room it holds.
std::size_t bytes_of(const std::string& text) {
  return sizeof text + text.capacity();
}

std::size_t bytes_of(const Hotkey& hotkey) {
  std::size_t bytes = bytes_of(hotkey.name) + bytes_of(hotkey.action);
  for (const std::string& trigger : hotkey.triggers) bytes += bytes_of(trigger);
  return bytes;
}

// True for the parser's text of a token that is only blank space, after a
// byte-order mark the parser skips: the whole of a file that holds no
// value, when the parser met its end. The text shows a control character
// as "<U+000A>" and the like.
bool only_blank(std::string_view text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
    text.remove_prefix(kByteOrderMark.size());
  while (!text.empty()) {
    std::size_t blank = 0;
    for (std::string_view form : {" ", "<U+0009>", "<U+000A>", "<U+000D>"}) {
      if (text.substr(0, form.size()) == form) blank = form.size();
    }
    if (blank == 0) return false;
    text.remove_prefix(blank);
  }
  return true;
}

std::string with_article(Type type) {
  switch (type) {
    case Type::null: return "null";
    case Type::boolean: return "a boolean";
    case Type::number: return "a number";
    case Type::string: return "a string";
    case Type::object: return "an object";
    case Type::array: return "an array";
    case Type::absent: break;
  }
  return "absent";
}

// The parser's events, reduced to the few members a hotkey list needs.
// Values nobody reads are skipped by counting depth, never built.
//
//   place           event                        effect
//   top             an object                    -> document
//   top             any other value              the file is refused at the end
//   document        "Name": value                the title
//   document        "Hotkeys": [ / {             -> hotkeys_array / hotkeys_object,
//                                                earlier hotkeys dropped
//   document        "Hotkeys": null              no hotkeys, earlier ones dropped
//   document        "Hotkeys": other value       one entry that is not an object
//   hotkeys_*       {                            -> entry
//   hotkeys_*       any other value              an entry that is not an object
//   entry           "Name" / "Action": value     kept for the check at }
//   entry           "Triggers": [ / {            -> triggers_array / triggers_object
//   entry           "Triggers": null / other     no trigger / that value alone
//   triggers_array  value                        one trigger: a string is kept,
//                                                any other value counted
//   triggers_object "name": value                kept by name (name_order.h), and
//                                                walked in name order at the entry's }
//   entry           }                            the entry checked and delivered
//                                                (in a hotkeys_object: held until
//                                                its } and walked in name order)
//   any             ] or }                       -> the place it was opened from
//   any             a member nobody reads        skipped whole, by depth
//
// What is kept (the title, problems, the entry being read, the entries of a
// "Hotkeys" object, the list's rows) is counted in bytes, by part, against
// one limit; each part's share is noted beside it, to be given back when
// that part is dropped.
class VtubeSaxHandler {
 public:
  VtubeSaxHandler(const VtubeFileSink& sink, std::size_t kept_limit)
      : sink_(sink), kept_limit_(kept_limit) {}

  // The parser's SAX interface. Most events are for members nobody reads, so
  // what they cost is decided here, inline in the parser's loop: a look at
  // slot_ or skip_depth_; only a value that is kept goes further.
  bool null() { return scalar(Type::null, nullptr); }
  bool boolean(bool) { return scalar(Type::boolean, nullptr); }
  bool number_integer(json::number_integer_t) { return scalar(Type::number, nullptr); }
  bool number_unsigned(json::number_unsigned_t) { return scalar(Type::number, nullptr); }
  bool number_float(json::number_float_t, const std::string&) {
    return scalar(Type::number, nullptr);
  }
  // A string kept is copied, not swapped out of the parser's token text:
  // the room that text grew to would go with it, held where a short name
  // is kept.
  bool string(std::string& value) { return scalar(Type::string, &value); }
  bool binary(json::binary_t&) { return scalar(Type::null, nullptr); }
  bool start_object(std::size_t) { return start(Type::object); }
  bool start_array(std::size_t) { return start(Type::array); }
  bool end_object() { return end(); }
  bool end_array() { return end(); }
  bool key(std::string& text) {
    if (skip_depth_ == 0) read_key(text);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const json::exception& e);

  // After the parse.
  void finish();

 private:
  enum class Place : unsigned char {
    top,
    document,
    hotkeys_array,
    hotkeys_object,
    entry,
    triggers_array,
    triggers_object,
    done,
  };
  // What the next value means.
  enum class Slot : unsigned char {
    top,
    title,
    hotkeys,
    entry,
    entry_name,
    entry_action,
    entry_triggers,
    trigger,
    ignored,
  };
  // What one entry of a "Hotkeys" object yielded, held for its turn: its
  // problems are one run at most.
  struct Outcome {
    ProblemRun problems{HotkeyProblem::trigger_not_string, 0};
    bool accepted = false;
    Hotkey hotkey;
  };

  Slot slot() const;
  bool scalar(Type type, std::string* text) {
    if (slot_ != Slot::ignored) take(type, text);
    return true;
  }
  bool start(Type type) {
    if (slot_ == Slot::ignored) {
      ++skip_depth_;
    } else {
      start_read(type);
    }
    return true;
  }
  bool end() {
    if (skip_depth_ > 1) {
      --skip_depth_;
    } else if (skip_depth_ == 1) {
      skip_depth_ = 0;
      slot_ = resume_slot_;
      resume_slot_ = Slot::ignored;
    } else {
      end_read();
    }
    return true;
  }
  void read_key(std::string& text);
  void start_read(Type type);
  void end_read();
  void take(Type type, std::string* text);
  void begin_hotkeys(Type type);
  void begin_entry();
  void clear_triggers();
  void add_trigger(Type type, std::string* text);
  bool check_entry(ProblemRun& problems);
  void finish_entry();
  void hold(Outcome outcome);
  void finish_hotkeys_object();
  void add_problems(HotkeyProblem problem, std::size_t count);
  void keep(std::size_t& part, std::size_t bytes);
  void give_back(std::size_t& part, std::size_t bytes);

  const VtubeFileSink& sink_;
  std::string parse_error_;

  std::size_t kept_limit_;
  std::size_t title_bytes_ = 0;
  std::size_t problem_bytes_ = 0;
  std::size_t entry_bytes_ = 0;    // the entry being read, or the last one read
  std::size_t waiting_bytes_ = 0;  // the entries of a "Hotkeys" object
  std::size_t row_bytes_ = 0;      // what the sink holds

  Place place_ = Place::top;
  Slot key_slot_ = Slot::ignored;     // meaning of the last member name read
  long skip_depth_ = 0;               // > 0 while inside an ignored container
  Slot slot_ = Slot::top;             // slot(), or ignored while skip_depth_ > 0
  Slot resume_slot_ = Slot::ignored;  // slot() once the skipped container ends

  Type top_type_ = Type::absent;
  Type title_type_ = Type::absent;
  std::string title_;
  std::vector<ProblemRun> problems_;  // delivered once the document parsed

  // The entry being read; its storage is reused from entry to entry.
  Place entry_parent_ = Place::hotkeys_array;
  Hotkey hotkey_;
  Type name_type_ = Type::absent;
  Type action_type_ = Type::absent;
  // The strings of a "Triggers" array or single value go straight into
  // hotkey_.triggers; the other values are only counted. The members of a
  // "Triggers" object wait in trigger_members_ for the entry's end, a
  // value that is not a string as none.
  std::size_t triggers_not_string_ = 0;
  bool triggers_named_ = false;  // "Triggers" is an object
  NamedMembers<std::optional<std::string>> trigger_members_;
  std::optional<std::string>* trigger_member_ = nullptr;  // the one named last

  std::string entry_name_;         // its member name in a "Hotkeys" object
  NamedMembers<Outcome> waiting_;  // the entries of a "Hotkeys" object
};

VtubeSaxHandler::Slot VtubeSaxHandler::slot() const {
  switch (place_) {
    case Place::top: return Slot::top;
    case Place::document: return key_slot_;
    case Place::hotkeys_array:
    case Place::hotkeys_object: return Slot::entry;
    case Place::entry: return key_slot_;
    case Place::triggers_array:
    case Place::triggers_object: return Slot::trigger;
    case Place::done: break;
  }
  return Slot::ignored;
}

// Whether `name` is `expected`: compared where it stands, as most names
// read are neither and differ in length already.
template <std::size_t N>
bool is(const std::string& name, const char (&expected)[N]) {
  return name.size() == N - 1 && std::memcmp(name.data(), expected, N - 1) == 0;
}

void VtubeSaxHandler::read_key(std::string& text) {
  switch (place_) {
    case Place::document:
      key_slot_ = is(text, "Name")      ? Slot::title
                  : is(text, "Hotkeys") ? Slot::hotkeys
                                        : Slot::ignored;
      slot_ = key_slot_;
      break;
    case Place::entry:
      key_slot_ = is(text, "Name")       ? Slot::entry_name
                  : is(text, "Action")   ? Slot::entry_action
                  : is(text, "Triggers") ? Slot::entry_triggers
                                         : Slot::ignored;
      slot_ = key_slot_;
      break;
    case Place::hotkeys_object: entry_name_ = text; break;
    case Place::triggers_object: {
      std::size_t before = trigger_members_.members.size();
      trigger_member_ = &add_member(trigger_members_, text);
      if (trigger_members_.members.size() != before) {
        keep(entry_bytes_, kMemberBytes<std::optional<std::string>> +
                               trigger_members_.members.back().first.capacity());
      } else if (*trigger_member_) {
        give_back(entry_bytes_, (*trigger_member_)->capacity());
      }
      break;
    }
    default: break;
  }
}

// A container in a slot that is read.
void VtubeSaxHandler::start_read(Type type) {
  Place before = place_;
  take(type, nullptr);
  if (place_ == before) {
    // A container that did not move us somewhere we read is skipped whole.
    skip_depth_ = 1;
    resume_slot_ = slot_;
    slot_ = Slot::ignored;
  } else {
    slot_ = slot();
  }
}

// The end of a container read.
void VtubeSaxHandler::end_read() {
  switch (place_) {
    case Place::document: place_ = Place::done; break;
    case Place::hotkeys_array: place_ = Place::document; break;
    case Place::hotkeys_object: finish_hotkeys_object(); break;
    case Place::entry: finish_entry(); break;
    case Place::triggers_array:
    case Place::triggers_object: place_ = Place::entry; break;
    default: break;
  }
  slot_ = slot();
}

// One value, scalar or the start of a container, in the current slot.
void VtubeSaxHandler::take(Type type, std::string* text) {
  switch (slot_) {
    case Slot::top:
      top_type_ = type;
      if (type == Type::object) {
        place_ = Place::document;
        key_slot_ = Slot::ignored;
      }
      break;
    case Slot::title:
      title_type_ = type;
      if (text) {
        title_ = *text;
        give_back(title_bytes_, title_bytes_);
        keep(title_bytes_, bytes_of(title_));
      }
      break;
    case Slot::hotkeys: begin_hotkeys(type); break;
    case Slot::entry:
      if (type == Type::object) {
        begin_entry();
      } else if (place_ == Place::hotkeys_object) {
        Outcome outcome;
        outcome.problems = {HotkeyProblem::hotkey_not_object, 1};
        hold(std::move(outcome));
      } else {
        add_problems(HotkeyProblem::hotkey_not_object, 1);
      }
      break;
    case Slot::entry_name:
      name_type_ = type;
      if (text) hotkey_.name = *text;
      break;
    case Slot::entry_action:
      action_type_ = type;
      if (text) hotkey_.action = *text;
      break;
    case Slot::entry_triggers:
      // A later "Triggers" replaces an earlier one, and reuses its texts'
      // room: an entry holds the strings of one "Triggers" at a time.
      clear_triggers();
      triggers_named_ = type == Type::object;
      if (type == Type::array) {
        place_ = Place::triggers_array;
      } else if (type == Type::object) {
        place_ = Place::triggers_object;
      } else if (type != Type::null) {
        add_trigger(type, text);
      }
      break;
    case Slot::trigger: add_trigger(type, text); break;
    case Slot::ignored: break;
  }
}

// "Hotkeys" is walked as a range: an array's elements, an object's member
// values, nothing for null, and any other value as the one element. A later
// "Hotkeys" member replaces an earlier one, with its problems.
void VtubeSaxHandler::begin_hotkeys(Type type) {
  sink_.drop_hotkeys();
  give_back(row_bytes_, row_bytes_);
  problems_ = {};
  give_back(problem_bytes_, problem_bytes_);
  if (type == Type::array) {
    place_ = Place::hotkeys_array;
  } else if (type == Type::object) {
    place_ = Place::hotkeys_object;
  } else if (type != Type::null) {
    add_problems(HotkeyProblem::hotkey_not_object, 1);
  }
}

void VtubeSaxHandler::begin_entry() {
  entry_parent_ = place_;
  place_ = Place::entry;
  key_slot_ = Slot::ignored;
  name_type_ = Type::absent;
  action_type_ = Type::absent;
  clear_triggers();
  triggers_named_ = false;
}

// The room of a long list is given back: reused, it would stay held,
// uncounted, for the rest of the file.
void VtubeSaxHandler::clear_triggers() {
  constexpr std::size_t kReused = 256;
  give_back(entry_bytes_, entry_bytes_);
  if (hotkey_.triggers.capacity() > kReused) hotkey_.triggers = {};
  hotkey_.triggers.clear();
  triggers_not_string_ = 0;
  if (trigger_members_.members.capacity() > kReused) trigger_members_ = {};
  clear(trigger_members_);
}

// In a "Triggers" object, key() has already made the member's place.
void VtubeSaxHandler::add_trigger(Type type, std::string* text) {
  bool is_string = type == Type::string;
  if (place_ == Place::triggers_object) {
    if (is_string) {
      *trigger_member_ = *text;
      keep(entry_bytes_, (*trigger_member_)->capacity());
    } else {
      trigger_member_->reset();
    }
  } else if (is_string) {
    hotkey_.triggers.push_back(*text);
    keep(entry_bytes_, bytes_of(hotkey_.triggers.back()));
  } else {
    ++triggers_not_string_;
  }
}

// Fills hotkey_.triggers and returns true for an entry that is kept. A
// missing "Name" or "Action" counts as one that is not a string; a missing
// "Triggers" as no triggers. Only the first failing check is reported.
bool VtubeSaxHandler::check_entry(ProblemRun& problems) {
  if (name_type_ != Type::string) {
    problems = {HotkeyProblem::name_not_string, 1};
    return false;
  }
  if (action_type_ != Type::string) {
    problems = {HotkeyProblem::action_not_string, 1};
    return false;
  }
  if (triggers_named_) {
    hotkey_.triggers.reserve(trigger_members_.members.size());
    visit_in_name_order(trigger_members_,
                        [this](const std::string&, std::optional<std::string>& trigger) {
                          if (trigger) {
                            hotkey_.triggers.push_back(std::move(*trigger));
                          } else {
                            ++triggers_not_string_;
                          }
                        });
  }
  problems = {HotkeyProblem::trigger_not_string, triggers_not_string_};
  return true;
}

// In a "Hotkeys" object the entry waits for its turn in name order;
// otherwise it is handed on at once.
void VtubeSaxHandler::finish_entry() {
  place_ = entry_parent_;
  keep(entry_bytes_, bytes_of(hotkey_.name) + bytes_of(hotkey_.action));
  Outcome outcome;
  outcome.accepted = check_entry(outcome.problems);
  if (place_ == Place::hotkeys_object) {
    if (outcome.accepted) std::swap(outcome.hotkey, hotkey_);
    give_back(entry_bytes_, entry_bytes_);
    hold(std::move(outcome));
    return;
  }
  add_problems(outcome.problems.problem, outcome.problems.count);
  if (outcome.accepted) keep(row_bytes_, sink_.hotkey(hotkey_));
}

// An entry of a "Hotkeys" object, under the name read last.
void VtubeSaxHandler::hold(Outcome outcome) {
  std::size_t before = waiting_.members.size();
  Outcome& held = add_member(waiting_, entry_name_);
  if (waiting_.members.size() != before) {
    keep(waiting_bytes_,
         kMemberBytes<Outcome> + waiting_.members.back().first.capacity());
  } else {
    give_back(waiting_bytes_, bytes_of(held.hotkey));
  }
  keep(waiting_bytes_, bytes_of(outcome.hotkey));
  held = std::move(outcome);
}

void VtubeSaxHandler::finish_hotkeys_object() {
  visit_in_name_order(waiting_, [this](const std::string&, Outcome& outcome) {
    add_problems(outcome.problems.problem, outcome.problems.count);
    if (outcome.accepted) keep(row_bytes_, sink_.hotkey(outcome.hotkey));
  });
  waiting_ = {};
  give_back(waiting_bytes_, waiting_bytes_);
  place_ = Place::document;
}

void VtubeSaxHandler::add_problems(HotkeyProblem problem, std::size_t count) {
  if (count == 0) return;
  if (!problems_.empty() && problems_.back().problem == problem) {
    problems_.back().count += count;
  } else {
    keep(problem_bytes_, sizeof(ProblemRun));
    problems_.push_back({problem, count});
  }
}

// A file that needs more is refused: a hostile one could hold gigabytes.
void VtubeSaxHandler::keep(std::size_t& part, std::size_t bytes) {
  part += bytes;
  if (title_bytes_ + problem_bytes_ + entry_bytes_ + waiting_bytes_ + row_bytes_ >
      kept_limit_) {
    throw VtubeFileError("the hotkeys need more than " + size_text(kept_limit_) +
                         " of memory, more than this tool keeps for one file (its "
                         "limit, not an error in the file)");
  }
}

void VtubeSaxHandler::give_back(std::size_t& part, std::size_t bytes) {
  part -= bytes;
}

bool VtubeSaxHandler::parse_error(std::size_t, const std::string& last_token,
                                  const json::exception& e) {
  // The library's words for a file with nothing in it change from one of
  // its versions to the next, and name no file a user would call empty.
  if (top_type_ == Type::absent && only_blank(last_token)) {
    parse_error_ = "the file is empty";
    return false;
  }
  // "[json.exception.parse_error.101] parse error at line 1, column 2: ..."
  // loses its bracketed id: the rest reads as plain words.
  std::string_view message = e.what();
  if (message.rfind("[json.exception.", 0) == 0) {
    std::size_t end = message.find("] ");
    if (end != std::string_view::npos) message.remove_prefix(end + 2);
  }
  parse_error_ = shortened(message, kMaxReason);
  return false;
}

void VtubeSaxHandler::finish() {
  if (!parse_error_.empty()) throw VtubeFileError(parse_error_);
  if (top_type_ != Type::object) {
    throw VtubeFileError("the top-level value is " + with_article(top_type_) +
                         ", not an object");
  }
  if (title_type_ == Type::absent) {
    title_ = "Unknown";
  } else if (title_type_ != Type::string) {
    throw VtubeFileError("the top-level \"Name\" is " + with_article(title_type_) +
                         ", not a string");
  }
  for (const ProblemRun& run : problems_) {
    for (std::size_t i = 0; i < run.count; ++i) sink_.problem(run.problem);
  }
  sink_.title(title_);
}

}  // namespace

void read_vtube_file(ParserInput input, const VtubeFileSink& sink) {
  VtubeSaxHandler handler(sink, input.limits().kept_bytes);
  try {
    parse_json(std::move(input), handler);
  } catch (const FileError& e) {
    throw VtubeFileError(e.what());
  }
  handler.finish();
}
