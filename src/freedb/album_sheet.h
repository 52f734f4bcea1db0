// The album sheet: one read answer of a CDDB server laid out on a new sheet of
// the album workbook (found by its Title, or made for the disc): a row per
// track, a summary block and the answer's raw lines.
#pragma once

#include <string>
#include <string_view>

#include "freedb/xmcd_parser.h"
#include "support/command_context.h"
#include "support/workbook.h"

namespace tagwell {

inline constexpr std::u16string_view kAlbumWorkbookCategory = u"FreeDB albums information from tagwell COM Add-In";

// The Title property of the album workbook of a disc.
std::u16string AlbumWorkbookTitle(std::u16string_view discId);

// The comment-like summary written beside the category: "eng", S, "FreeDB info",
// S, "CD ", the year part, category and disc ID, and the album comment.
std::u16string AlbumSummary(const AlbumInfo& album, std::u16string_view separator);

// Writes the answer (an entry, or an error text) to a new album sheet of the
// command's workbooks, formatted by its settings; returns the sheet, or nullptr
// without a spreadsheet host or when the host refused.
Worksheet* WriteAlbumSheet(const CommandContext& command, std::u16string_view answer, const HostPalette& palette, std::u16string_view discId);

}  // namespace tagwell
