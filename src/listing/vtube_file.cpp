#include "listing/vtube_file.h"

#include <algorithm>
#include <map>
#include <optional>
#include <ostream>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/file_reader.h"

namespace {

using json = nlohmann::json;

// A problem inside the hotkeys; its line is written only once the whole
// document has parsed, so a file that turns out to be broken gives its
// file-level error alone.
enum class Problem : unsigned char {
  hotkey_not_object,
  name_not_string,
  action_not_string,
  trigger_not_string,
};

std::string_view line_for(Problem problem) {
  switch (problem) {
    case Problem::hotkey_not_object: return "Error: Hotkey is not an object!\n";
    case Problem::name_not_string: return "Error: Hotkey Name is not a string!\n";
    case Problem::action_not_string: return "Error: Hotkey Action is not a string!\n";
    case Problem::trigger_not_string: return "Error: Trigger is not a string!\n";
  }
  return {};
}

enum class Type : unsigned char { absent, null, boolean, number, string, object, array };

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

// What one entry of a "Hotkeys" object yielded. Such entries are taken in
// ascending member-name order, so they wait until the object is complete.
struct Outcome {
  std::vector<Problem> problems;
  std::optional<Hotkey> hotkey;
};

// The parser's events, reduced to the few members a hotkey list needs. Values
// nobody reads are skipped by counting depth, never built. Objects are taken
// as a sorted map would give them: members in ascending byte-wise name order,
// the later of two equal names winning.
class Extractor {
 public:
  explicit Extractor(const HotkeySink& sink) : sink_(sink) {}

  // The parser's SAX interface.
  bool null() { return scalar(Type::null, nullptr); }
  bool boolean(bool) { return scalar(Type::boolean, nullptr); }
  bool number_integer(json::number_integer_t) { return scalar(Type::number, nullptr); }
  bool number_unsigned(json::number_unsigned_t) { return scalar(Type::number, nullptr); }
  bool number_float(json::number_float_t, const std::string&) {
    return scalar(Type::number, nullptr);
  }
  // The parser clears its token text before it reads the next token, so a
  // value or member name that is kept is swapped out of it, not copied.
  bool string(std::string& value) { return scalar(Type::string, &value); }
  bool binary(json::binary_t&) { return scalar(Type::null, nullptr); }
  bool start_object(std::size_t) { return start(Type::object); }
  bool start_array(std::size_t) { return start(Type::array); }
  bool end_object() { return end(); }
  bool end_array() { return end(); }
  bool key(std::string& text);
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e);

  // After a successful parse.
  std::string title() const;
  void write_problems(std::ostream& errors) const;

  bool failed() const { return !parse_error_.empty(); }
  const std::string& parse_error_message() const { return parse_error_; }

 private:
  // The container being read, where it matters.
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

  Slot slot() const;
  bool scalar(Type type, std::string* text);
  bool start(Type type);
  bool end();
  void take(Type type, std::string* text);
  void begin_hotkeys();
  void begin_entry();
  void add_trigger(Type type, std::string* text);
  void order_triggers();
  void finish_entry();
  void finish_hotkeys_object();

  const HotkeySink& sink_;
  std::string parse_error_;

  Place place_ = Place::top;
  Slot key_slot_ = Slot::ignored;  // meaning of the last member name read
  long skip_depth_ = 0;            // > 0 while inside an ignored container

  Type top_type_ = Type::absent;
  Type title_type_ = Type::absent;
  std::string title_;
  std::vector<Problem> problems_;

  Place entry_parent_ = Place::hotkeys_array;
  std::string entry_key_;                   // its name in a "Hotkeys" object
  std::map<std::string, Outcome> by_name_;  // entries of a "Hotkeys" object

  Hotkey hotkey_;  // reused from entry to entry
  Type name_type_ = Type::absent;
  Type action_type_ = Type::absent;

  // The entry's triggers as read, with their member names in a "Triggers"
  // object. The first trigger_count_ slots are in use; slots and their
  // strings are reused from entry to entry.
  struct Trigger {
    std::string name;
    std::string text;
    bool is_string = false;
  };
  Trigger& next_trigger();
  std::vector<Trigger> triggers_;
  std::size_t trigger_count_ = 0;
  bool triggers_named_ = false;             // "Triggers" is an object
  std::vector<std::size_t> trigger_order_;  // slots in the order walked
};

Extractor::Slot Extractor::slot() const {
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

bool Extractor::key(std::string& text) {
  if (skip_depth_ > 0) return true;
  std::string_view name = text;
  switch (place_) {
    case Place::document:
      key_slot_ = name == "Name"      ? Slot::title
                  : name == "Hotkeys" ? Slot::hotkeys
                                      : Slot::ignored;
      break;
    case Place::entry:
      key_slot_ = name == "Name"       ? Slot::entry_name
                  : name == "Action"   ? Slot::entry_action
                  : name == "Triggers" ? Slot::entry_triggers
                                       : Slot::ignored;
      break;
    case Place::hotkeys_object: entry_key_.swap(text); break;
    case Place::triggers_object: next_trigger().name.swap(text); break;
    default: break;
  }
  return true;
}

bool Extractor::scalar(Type type, std::string* text) {
  if (skip_depth_ == 0) take(type, text);
  return true;
}

bool Extractor::start(Type type) {
  if (skip_depth_ > 0) {
    ++skip_depth_;
    return true;
  }
  Place before = place_;
  take(type, nullptr);
  // A container that did not move us somewhere we read is skipped whole.
  if (place_ == before) skip_depth_ = 1;
  return true;
}

bool Extractor::end() {
  if (skip_depth_ > 0) {
    --skip_depth_;
    if (skip_depth_ == 0 && place_ == Place::top) place_ = Place::done;
    return true;
  }
  switch (place_) {
    case Place::document: place_ = Place::done; break;
    case Place::hotkeys_array: place_ = Place::document; break;
    case Place::hotkeys_object: finish_hotkeys_object(); break;
    case Place::entry: finish_entry(); break;
    case Place::triggers_array: place_ = Place::entry; break;
    case Place::triggers_object: place_ = Place::entry; break;
    default: break;
  }
  return true;
}

// One value, scalar or the start of a container, in the current slot.
void Extractor::take(Type type, std::string* text) {
  switch (slot()) {
    case Slot::top:
      top_type_ = type;
      if (type == Type::object) {
        place_ = Place::document;
        key_slot_ = Slot::ignored;
      }
      break;
    case Slot::title:
      title_type_ = type;
      if (text) title_.swap(*text);
      break;
    case Slot::hotkeys:
      begin_hotkeys();
      // Walked as a range: an array's elements, an object's member values,
      // nothing for null, and any other value as the one element.
      if (type == Type::array) {
        place_ = Place::hotkeys_array;
      } else if (type == Type::object) {
        place_ = Place::hotkeys_object;
      } else if (type != Type::null) {
        problems_.push_back(Problem::hotkey_not_object);
      }
      break;
    case Slot::entry:
      if (type == Type::object) {
        begin_entry();
      } else if (place_ == Place::hotkeys_object) {
        by_name_[entry_key_] = Outcome{{Problem::hotkey_not_object}, std::nullopt};
      } else {
        problems_.push_back(Problem::hotkey_not_object);
      }
      break;
    case Slot::entry_name:
      name_type_ = type;
      if (text) hotkey_.name.swap(*text);
      break;
    case Slot::entry_action:
      action_type_ = type;
      if (text) hotkey_.action.swap(*text);
      break;
    case Slot::entry_triggers:
      // A later "Triggers" replaces an earlier one.
      trigger_count_ = 0;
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

void Extractor::begin_hotkeys() {
  // A later "Hotkeys" member replaces an earlier one, with its problems.
  sink_.drop_all();
  problems_.clear();
  by_name_.clear();
}

void Extractor::begin_entry() {
  entry_parent_ = place_;
  place_ = Place::entry;
  key_slot_ = Slot::ignored;
  name_type_ = Type::absent;
  action_type_ = Type::absent;
  trigger_count_ = 0;
  triggers_named_ = false;
}

Extractor::Trigger& Extractor::next_trigger() {
  if (trigger_count_ == triggers_.size()) triggers_.emplace_back();
  return triggers_[trigger_count_];
}

// In a "Triggers" object, key() has already put the member name in the slot.
void Extractor::add_trigger(Type type, std::string* text) {
  Trigger& trigger = next_trigger();
  trigger.is_string = type == Type::string;
  if (trigger.is_string) trigger.text.swap(*text);
  ++trigger_count_;
}

// An array's elements and a single value are walked as they stand; an
// object's members in ascending byte-wise name order, the later of equal
// names winning, as a sorted map would hold them. Only slot numbers move.
void Extractor::order_triggers() {
  std::vector<std::size_t>& order = trigger_order_;
  order.clear();
  for (std::size_t i = 0; i < trigger_count_; ++i) order.push_back(i);
  if (!triggers_named_) return;
  auto by_name = [this](std::size_t a, std::size_t b) {
    return triggers_[a].name < triggers_[b].name;
  };
  if (order.size() <= 16) {
    // A stable insertion sort: a handful of triggers is the common case.
    for (std::size_t i = 1; i < order.size(); ++i) {
      std::size_t slot = order[i];
      std::size_t j = i;
      for (; j > 0 && by_name(slot, order[j - 1]); --j) order[j] = order[j - 1];
      order[j] = slot;
    }
  } else {
    std::stable_sort(order.begin(), order.end(), by_name);
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    bool replaced =
        i + 1 < order.size() && triggers_[order[i]].name == triggers_[order[i + 1]].name;
    if (!replaced) order[kept++] = order[i];
  }
  order.resize(kept);
}

void Extractor::finish_entry() {
  place_ = entry_parent_;
  // In a "Hotkeys" object the entry waits for its turn in name order;
  // otherwise it is handed on at once.
  bool waits = place_ == Place::hotkeys_object;
  Outcome waiting;
  std::vector<Problem>& problems = waits ? waiting.problems : problems_;
  // A missing "Name" or "Action" counts as one that is not a string; a
  // missing "Triggers" as no triggers.
  if (name_type_ != Type::string) {
    problems.push_back(Problem::name_not_string);
  } else if (action_type_ != Type::string) {
    problems.push_back(Problem::action_not_string);
  } else {
    order_triggers();
    std::size_t taken = 0;
    for (std::size_t slot : trigger_order_) {
      if (triggers_[slot].is_string) {
        if (taken == hotkey_.triggers.size()) hotkey_.triggers.emplace_back();
        hotkey_.triggers[taken++].swap(triggers_[slot].text);
      } else {
        problems.push_back(Problem::trigger_not_string);
      }
    }
    hotkey_.triggers.resize(taken);
    if (waits) {
      waiting.hotkey = hotkey_;
    } else {
      sink_.take(hotkey_);
    }
  }
  if (waits) by_name_[entry_key_] = std::move(waiting);
}

void Extractor::finish_hotkeys_object() {
  for (auto& [name, outcome] : by_name_) {
    problems_.insert(problems_.end(), outcome.problems.begin(), outcome.problems.end());
    if (outcome.hotkey) sink_.take(*outcome.hotkey);
  }
  by_name_.clear();
  place_ = Place::document;
}

bool Extractor::parse_error(std::size_t, const std::string&,
                            const nlohmann::detail::exception& e) {
  // "[json.exception.parse_error.101] parse error at line 1, column 2: ..."
  // loses its bracketed id: the rest reads as plain words.
  std::string_view message = e.what();
  if (message.rfind("[json.exception.", 0) == 0) {
    std::size_t end = message.find("] ");
    if (end != std::string_view::npos) message.remove_prefix(end + 2);
  }
  parse_error_ = message;
  return false;
}

std::string Extractor::title() const {
  if (top_type_ != Type::object) {
    throw VtubeFileError("the top-level value is " + with_article(top_type_) +
                         ", not an object");
  }
  if (title_type_ == Type::absent) return "Unknown";
  if (title_type_ != Type::string) {
    throw VtubeFileError("the top-level \"Name\" is " + with_article(title_type_) +
                         ", not a string");
  }
  return title_;
}

void Extractor::write_problems(std::ostream& errors) const {
  for (Problem problem : problems_) {
    std::string_view line = line_for(problem);
    errors.write(line.data(), static_cast<std::streamsize>(line.size()));
    errors.flush();
  }
}

}  // namespace

std::string read_vtube(std::istream& in, const HotkeySink& sink, std::ostream& errors) {
  Extractor extractor(sink);
  json::sax_parse(in, &extractor, json::input_format_t::json,
                  /*strict=*/false);  // text after the first value is ignored
  if (extractor.failed()) throw VtubeFileError(extractor.parse_error_message());
  std::string title = extractor.title();
  extractor.write_problems(errors);
  return title;
}

std::string read_vtube_file(const std::filesystem::path& path, const HotkeySink& sink,
                            std::ostream& errors) {
  try {
    FileReader reader(path);
    std::istream in(&reader);
    return read_vtube(in, sink, errors);
  } catch (const FileError& e) {
    throw VtubeFileError(e.what());
  }
}

namespace {

HotkeySink collect_into(VtubeFile& file) {
  return HotkeySink{[&file](const Hotkey& hotkey) { file.hotkeys.push_back(hotkey); },
                    [&file] { file.hotkeys.clear(); }};
}

}  // namespace

VtubeFile read_vtube_file(const std::filesystem::path& path, std::ostream& errors) {
  VtubeFile file;
  file.title = read_vtube_file(path, collect_into(file), errors);
  return file;
}

VtubeFile read_vtube(std::istream& in, std::ostream& errors) {
  VtubeFile file;
  file.title = read_vtube(in, collect_into(file), errors);
  return file;
}
