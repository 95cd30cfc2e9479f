#include "tool_listing.h"

#include <sstream>
#include <string_view>

#include "listing/hotkey_list.h"
#include "listing/vtube_file.h"

Listing tool_listing(const std::string& bytes) {
  Listing listing;
  HotkeyList list;
  std::istringstream in(bytes);
  std::ostringstream errors;
  try {
    list.title = read_vtube(in, sink_into(list), errors);
  } catch (const VtubeFileError& e) {
    listing.failure = e.what();
    listing.errors = errors.str();
    return listing;
  }
  listing.listed = true;
  listing.errors = errors.str();
  render_hotkey_list(
      list, [&listing](std::string_view piece) { listing.report_text += piece; });
  listing.report_name = hotkey_list_file_name(list.title).u8string();
  return listing;
}
