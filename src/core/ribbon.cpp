// The ribbon description: unpacks the ribbon XML and, for hosts other than
// Excel, cuts the blocks enclosed in the Excel-only marker comments.

#include "core/ribbon.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "core/addin_state.h"
#include "support/packed_resource.h"
#include "support/text.h"

namespace tagwell {

namespace {

constexpr std::u16string_view kOpenMarker = u"kzr XLonly data BEGIN";
constexpr std::u16string_view kCloseMarker = u"kzr XLonly data END";

// First occurrence of `what` at or after `from`, ignoring the case of ASCII letters.
size_t FindNoCase(std::u16string_view text, std::u16string_view what, size_t from) {
  if (from > text.size()) return std::u16string_view::npos;
  const auto it = std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), what.begin(),
                              what.end(), [](char16_t a, char16_t b) { return AsciiLower(a) == AsciiLower(b); });
  return it == text.end() ? std::u16string_view::npos : static_cast<size_t>(it - text.begin());
}

// Each block from an opening marker to the next closing marker is cut so that
// the text keeps the opening marker's first character and resumes after the
// closing marker's first character: "<!-- kzr ... BEGIN --> ... <!-- kzr ...
// END -->" becomes the single comment "<!-- kzr XLonly data END -->".
std::u16string CutExcelOnlyBlocks(std::u16string_view xml) {
  std::u16string result;
  result.reserve(xml.size());
  size_t pos = 0;
  for (;;) {
    const size_t open = FindNoCase(xml, kOpenMarker, pos);
    if (open == std::u16string_view::npos) break;
    const size_t close = FindNoCase(xml, kCloseMarker, open);
    // An opening marker without a closing one cannot be cut; the rest stays.
    if (close == std::u16string_view::npos) break;
    result.append(xml.substr(pos, open + 1 - pos));
    pos = close + 1;
  }
  result.append(xml.substr(pos));
  return result;
}

}  // namespace

std::u16string GetCustomUI(int32_t hostKind) {
  std::vector<uint8_t> block;
  if (LoadPackedResource(ResourceId::Ribbon, block) != status::kOk) return {};
  const std::u16string xml =
      FromUtf8(std::string_view(reinterpret_cast<const char*>(block.data()), block.size()));
  if (hostKind == kHostSpreadsheet) return xml;
  return CutExcelOnlyBlocks(xml);
}

}  // namespace tagwell
