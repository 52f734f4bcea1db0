// The two worksheet functions callable from cell formulas: the plain-ASCII test
// of a text and the ID3v1 genre lookup in both directions. Both answer arrays
// element by element and #N/A on a host other than the spreadsheet.
#pragma once

#include "support/host_values.h"
#include "tags/genres.h"

namespace tagwell {

// 1 when the argument is empty, a number, a logical value, a numeric text, or a
// text whose trimmed form is empty or plain 7-bit ASCII; 0 for other texts;
// errors pass through; #VALUE! for dates. #N/A unless `onSpreadsheet` (the
// add-in runs in the spreadsheet application).
HostValue tagwell_IsStringAnsi(const HostValue& StringArg, bool onSpreadsheet);

// A genre code (a number, logical value or numeric text, 0..255, rounded halves
// to even) gives its name ("" for 126..255; #NUM! outside 0..255); a genre name
// gives its code (#N/A when unknown); empty gives ""; errors pass through;
// #VALUE! for dates. Names and codes come from `genres`; #N/A unless
// `onSpreadsheet`.
HostValue tagwell_v1Genre(const HostValue& v1Genre, bool onSpreadsheet, const GenreTable& genres);

}  // namespace tagwell
