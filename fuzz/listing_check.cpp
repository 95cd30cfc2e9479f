#include "listing_check.h"

namespace {

// Around the first byte where the texts part: enough to see which section
// or row went astray without printing a whole 64 KiB input twice.
std::string where_texts_part(const std::string& tool, const std::string& reference) {
  std::size_t at = 0;
  while (at < tool.size() && at < reference.size() && tool[at] == reference[at]) ++at;
  std::size_t from = at < 200 ? 0 : at - 200;
  return "at byte " + std::to_string(at) + "\ntool:\n" + tool.substr(from, 400) +
         "\nreference:\n" + reference.substr(from, 400);
}

// The tool keeps at most 1 KiB of a reason: a longer one loses its middle,
// so it must read as the reference's start, "...", and the reference's end,
// together 1 KiB less at most the bytes of a character cut on either side.
bool same_reason(const std::string& tool, const std::string& reference) {
  constexpr std::size_t kMax = 1024;
  if (reference.size() <= kMax) return tool == reference;
  if (tool.size() > kMax || tool.size() + 6 < kMax) return false;
  for (std::size_t head = 0; head + 3 <= tool.size(); ++head) {
    std::size_t tail = tool.size() - head - 3;
    if (tool ==
        reference.substr(0, head) + "..." + reference.substr(reference.size() - tail)) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string listing_difference(const Listing& tool, const Listing& reference) {
  if (tool.listed != reference.listed) {
    return std::string("tool ") + (tool.listed ? "listed" : "refused") + " the file (" +
           tool.failure + "), reference " + (reference.listed ? "listed" : "refused") +
           " it (" + reference.failure + ")";
  }
  if (!same_reason(tool.failure, reference.failure)) {
    return "failure \"" + tool.failure + "\", reference \"" + reference.failure + "\"";
  }
  if (tool.errors != reference.errors) {
    return "error lines differ:\n" + tool.errors + "reference:\n" + reference.errors;
  }
  if (tool.report_name != reference.report_name) {
    return "report name \"" + tool.report_name + "\", reference \"" +
           reference.report_name + "\"";
  }
  if (tool.report_text != reference.report_text) {
    return "report text differs " +
           where_texts_part(tool.report_text, reference.report_text);
  }
  return "";
}

std::string check_one_file(const std::string& bytes,
                           const std::function<Listing(const std::string&)>& list) {
  return listing_difference(list(bytes), reference_listing(bytes));
}
