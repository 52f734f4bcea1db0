// Help: shows a numbered topic of the help bundle installed beside the library,
// and tells a bundle of this release from another by its revision marker.
#pragma once

#include <cstdint>
#include <string>

namespace tagwell {

// Opens help at topic n (0 closes the help window). A terminal host prints the
// page's path and text. A missing or foreign bundle is a configuration error; a
// missing page of a bundle of this release is a warning.
void ShowHelpTopic(int32_t n);

// True when the bundle's index starts (first 2048 bytes) with "/" + revision + ".".
bool HelpFileMatchesVersion(int32_t revision);

// The text of an HTML page: tags dropped, entities of the basic set decoded,
// blank runs folded, one line per block element.
std::string HtmlToText(const std::string& html);

}  // namespace tagwell
