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

}  // namespace

std::string listing_difference(const Listing& tool, const Listing& reference) {
  if (tool.listed != reference.listed) {
    return std::string("tool ") + (tool.listed ? "listed" : "refused") + " the file (" +
           tool.failure + "), reference " + (reference.listed ? "listed" : "refused") +
           " it (" + reference.failure + ")";
  }
  // The tool keeps at most 1 KiB of a reason.
  if (tool.failure != reference.failure.substr(0, 1024)) {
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
