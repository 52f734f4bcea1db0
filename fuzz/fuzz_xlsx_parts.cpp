// libFuzzer target for the .xlsx part parsers: the first byte picks a part
// (worksheet, shared strings, styles, comments, workbook, relationships,
// content types, formula text), the rest is its text. What parses is used and
// written back, which must not crash either.
//
// Built by the TAGWELL_FUZZ configuration (clang): scripts/fuzz.sh SECONDS.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/xlsx/cell_reference.h"
#include "platform/xlsx/comments_part.h"
#include "platform/xlsx/package.h"
#include "platform/xlsx/relationships.h"
#include "platform/xlsx/shared_strings.h"
#include "platform/xlsx/styles.h"
#include "platform/xlsx/workbook_part.h"
#include "platform/xlsx/worksheet_part.h"

// Picks a parser with the first byte and hands it the rest as text; a failed parse is skipped, so
// only a successful one goes on to use and write back what it read.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tagwell::xlsx;
  // An empty input has no selector byte and nothing to parse.
  if (size < 1) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string error;
  // Selectors 0..6 each pick one part parser; 7, 15, 23 and every other value with remainder 7
  // reach the reference converters in the default case.
  switch (data[0] % 8) {
    case 0: {
      SharedStrings strings;
      // The string table already holds one entry before the sheet is parsed against it.
      strings.Intern("a");
      WorksheetPart sheet;
      if (sheet.Parse(text, "sheet.xml", strings, error)) {
        sheet.UsedArea();
        // All three flags are set so serialization treats data, views and columns as changed.
        sheet.dirty = sheet.viewsDirty = sheet.columnsDirty = true;
        sheet.Serialize(strings);
      }
      break;
    }
    case 1: {
      SharedStrings strings;
      if (strings.Parse(text, "sst.xml", error)) {
        strings.Intern("x");
        strings.Serialize();
      }
      break;
    }
    case 2: {
      Styles styles;
      if (styles.Parse(text, "styles.xml", error)) {
        // Indexes 0..3 are tried whether or not the parsed styles define that many, so lookups
        // past the end are exercised as well.
        for (uint32_t xf = 0; xf < 4; ++xf) {
          styles.Font(xf);
          styles.IsDate(xf);
          styles.InteriorColorIndex(xf);
          styles.WithFont(xf, {.bold = true});
          styles.WithNumberFormat(xf, "0.00");
          styles.WithBorderWeight(xf, tagwell::host::kBorderLeft, 1);
        }
        styles.Palette();
        styles.Serialize();
      }
      break;
    }
    case 3: {
      std::vector<CommentData> comments;
      if (ParseComments(text, &text, "comments.xml", comments, error)) {
        SerializeComments(comments);
        SerializeCommentsVml(comments, 1);
      }
      break;
    }
    case 4: {
      WorkbookPart book;
      if (book.Parse(text, "workbook.xml", error)) {
        book.namesDirty = book.sheetsDirty = book.viewsDirty = true;
        book.Serialize();
      }
      break;
    }
    case 5: {
      Relationships rels;
      if (rels.Parse(text, "x.rels", error)) rels.Serialize();
      break;
    }
    case 6: {
      ContentTypes types;
      if (types.Parse(text, error)) types.Serialize();
      break;
    }
    default: {
      // Text read as R1C1 against the base 5, 5 is, when it converts, turned back into R1C1; the
      // raw text is also tried as A1 against 1, 1.
      if (auto a1 = R1C1ToA1(text, 5, 5)) A1ToR1C1(*a1, 5, 5);
      A1ToR1C1(text, 1, 1);
      ParseSheetReference(text);
      ParseAreaList(text);
      break;
    }
  }
  return 0;
}
