// A worksheet parsed as its text comes piece by piece gives the model (and
// the refusal) that the whole text gives, wherever the pieces are cut: in a
// tag, a name, a prefix, a comment, a row or an element skipped between rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/xlsx/package.h"
#include "platform/xlsx/shared_strings.h"
#include "platform/xlsx/worksheet_part.h"

namespace tagwell {
namespace {

// What one parse of a sheet text yields; the piecewise parse must match the whole-text parse in
// all three fields, and written stays empty when the part is refused.
struct Outcome {
  bool parsed = false;
  std::string error;
  std::string written;  // the part as the model writes it back
};

// Parses the text in one call against an empty shared-string table and writes the model back only
// on success, so two refusals compare equal in written.
Outcome ParseWhole(const std::string& xml) {
  xlsx::SharedStrings strings;
  xlsx::WorksheetPart part;
  Outcome out;
  out.parsed = part.Parse(xml, "sheet.xml", strings, out.error);
  if (out.parsed) out.written = xlsx::WriteAll(*part.MakeWriter());
  return out;
}

// Feeds the parser through a callback that appends the next pieceBytes bytes to text and returns
// true, or returns false once every byte has been handed over. For a 10-byte text in pieces of 3,
// the calls append 3, 3, 3 and 1 bytes, and the fifth call returns false.
Outcome ParseInPiecesOf(const std::string& xml, size_t pieceBytes) {
  xlsx::SharedStrings strings;
  xlsx::WorksheetPart part;
  Outcome out;
  size_t at = 0;
  out.parsed = part.Parse(
      [&](std::string& text) {
        // An empty text makes the first call return false.
        if (at == xml.size()) return false;
        // Only the last piece can be shorter than pieceBytes.
        const size_t n = std::min(pieceBytes, xml.size() - at);
        text.append(xml, at, n);
        at += n;
        return true;
      },
      "sheet.xml", strings, out.error);
  if (out.parsed) out.written = xlsx::WriteAll(*part.MakeWriter());
  return out;
}

TEST(XlsxSheetPieces, PiecesGiveWhatTheWholeTextGives) {
  // Both declarations name the same namespace URI, so the prefixed case differs from the others
  // only in its x: prefix.
  const std::string ns = R"( xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";
  const std::string xns = R"( xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";
  std::string manyRows;
  // 300 rows, each holding a number in A and an inline string with an escaped ampersand in B, make
  // the text long enough that even 1000-byte pieces cut it inside many rows and entities.
  for (int r = 1; r <= 300; ++r) {
    const std::string n = std::to_string(r);
    manyRows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c><c r=\"B" + n +
                "\" t=\"inlineStr\"><is><t>text &amp; " + n + "</t></is></c></row>";
  }
  struct Case {
    const char* label;
    std::string xml;
  };
  // The test asserts no outcome for each case on its own; it only requires that every cut gives
  // what the whole text gives, refusals included.
  const Case cases[] = {
      {"rows, columns and a merge", "<?xml version=\"1.0\"?><worksheet" + ns +
                                        "><cols><col min=\"1\" max=\"2\" width=\"12\"/></cols><sheetData>" +
                                        manyRows + "</sheetData><mergeCells count=\"1\"><mergeCell ref=\"A1:B1\"/>"
                                                   "</mergeCells></worksheet>"},
      {"a prefixed sheet", "<x:worksheet" + xns + "><x:sheetData><x:row r=\"2\"><x:c r=\"C2\"><x:v>7</x:v></x:c>"
                                                  "</x:row></x:sheetData></x:worksheet>"},
      {"no cells", "<worksheet" + ns + "><sheetData/><pageMargins left=\"1\"/></worksheet>"},
      {"comments, CDATA and elements between the rows",
       "<worksheet" + ns + "><sheetData><!-- <row r=\"9\"> --><row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                           "<junk a=\"&gt;\"><row r=\"5\"/><![CDATA[</sheetData>]]></junk>"
                           "<row r=\"3\"><c r=\"A3\"><v>3</v></c><extra><deep/></extra></row></sheetData></worksheet>"},
      {"no sheetData", "<worksheet" + ns + "><dimension ref=\"A1\"/></worksheet>"},
      {"not a worksheet", "<chartsheet" + ns + "/>"},
      {"cut inside the cells", "<worksheet" + ns + "><sheetData>" + manyRows.substr(0, manyRows.size() / 2)},
      {"cut after the cells", "<worksheet" + ns + "><sheetData>" + manyRows + "</sheetData><pageMar"},
      {"an end tag without a start", "<worksheet" + ns + "><sheetData><row r=\"1\"/></row></sheetData></worksheet>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Outcome whole = ParseWhole(c.xml);
    // Pieces of 1 byte cut between every two characters, 3 and 17 cut at shifting offsets, 1000
    // cuts a few times, and the text's own size hands it over in a single piece.
    for (const size_t pieceBytes : {size_t{1}, size_t{3}, size_t{17}, size_t{1000}, c.xml.size()}) {
      SCOPED_TRACE("pieces of " + std::to_string(pieceBytes) + " bytes");
      const Outcome pieces = ParseInPiecesOf(c.xml, pieceBytes);
      EXPECT_EQ(pieces.parsed, whole.parsed) << pieces.error << " / " << whole.error;
      EXPECT_EQ(pieces.written, whole.written);
      // A refusal names the part, whatever the pieces.
      if (!pieces.parsed) {
        // The error must contain the part name passed to Parse.
        EXPECT_NE(pieces.error.find("sheet.xml"), std::string::npos) << pieces.error;
      }
    }
  }
  // The cases above do parse where they should.
  EXPECT_TRUE(ParseWhole(cases[0].xml).parsed);
  // The last of the 300 rows survives the round trip, with its ampersand escaped again.
  EXPECT_NE(ParseWhole(cases[0].xml).written.find("text &amp; 300"), std::string::npos);
  EXPECT_NE(ParseWhole(cases[3].xml).written.find("<c r=\"A3\""), std::string::npos);
  // Row 5 sits inside the junk element, so it must not reach the written part; rows 1 and 3 sit
  // directly under sheetData.
  EXPECT_EQ(ParseWhole(cases[3].xml).written.find("r=\"5\""), std::string::npos) << "a row inside junk is skipped";
}

}  // namespace
}  // namespace tagwell
