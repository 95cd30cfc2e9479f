/*
 * Runs one file's bytes through the tool's reading, rendering and naming in memory, collecting
 * problem lines and report pieces, or the error's text, in a Listing.
 */
#include "tool_listing.h"

#include <string_view>
#include <utility>

#include "driver/messages.h"
#include "listing/hotkey_list.h"
#include "listing/vtube_file.h"

Listing tool_listing(const std::string& bytes) {
  Listing listing;
  HotkeyList list;
  try {
    // Small chunks, so that the fuzzer's inputs cross chunk boundaries.
    std::string_view rest = bytes;
    // The chunk size follows the input's: 60 bytes give 61, 61 bytes give 1.
    ParserInput input(
        [&rest](char* buffer, std::size_t size) {
          std::size_t n = rest.copy(buffer, size);
          rest.remove_prefix(n);
          return n;
        },
        1 + bytes.size() % 61);
    list = read_hotkey_list(std::move(input), [&listing](HotkeyProblem problem) {
      listing.errors += problem_line(problem);
    });
  } catch (const VtubeFileError& e) {
    // Problems may have been reported before the throw, while the reference gives a refused file
    // no error lines.
    listing.errors.clear();
    listing.failure = e.what();
    return listing;
  }
  listing.listed = true;
  render_hotkey_list(
      list, [&listing](std::string_view piece) { listing.report_text += piece; });
  listing.report_name = hotkey_list_file_name(list.title).u8string();
  return listing;
}
