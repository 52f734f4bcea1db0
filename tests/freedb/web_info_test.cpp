// The Web Info dialog driven event by event against the in-memory spreadsheet
// and canned server answers: the controls after each query outcome, the
// encoding list, the warning for a spoiled match, and the album sheets written.

#include <gtest/gtest.h>

#include "freedb/album_sheet.h"
#include "freedb/web_info.h"
#include "freedb_fixture.h"
#include "support/codepages.h"
#include "support/text.h"

namespace tagwell::test {
namespace {

// TableHttpClient answers by the first key found in the URL, so these command fragments keep query
// and read answers apart and let ReadRequests count reads.
constexpr const char* kQueryKey = "cddb+query+";
constexpr const char* kReadKey = "cddb+read+";

// A read answer for disc 1502d003 with `tracks` tracks.
std::string ReadAnswer(const std::string& category, int tracks, const std::string& yearLine,
                       const std::string& extd = "") {
  // Builds an entry ending in the lone '.' line; yearLine carries its own line break, or is empty
  // to leave DYEAR out.
  std::string text = "210 " + category + " 1502d003 CD database entry follows (until terminating `.')\r\n";
  text += "# xmcd\r\nDISCID=1502d003\r\nDTITLE=The Band / The Album\r\n" + yearLine + "DGENRE=Rock\r\n";
  for (int i = 0; i < tracks; ++i) {
    // Track index 1 gets a "Guest / " prefix, so the sheet has to split a title artist off it;
    // only EXTT0 carries a comment.
    text += "TTITLE" + std::to_string(i) + "=" + (i == 1 ? "Guest / " : "") + "Song " + std::to_string(i + 1) + "\r\n";
  }
  text += "EXTD=" + extd + "\r\n";
  for (int i = 0; i < tracks; ++i) text += "EXTT" + std::to_string(i) + "=" + (i == 0 ? "note" : "") + "\r\n";
  text += "PLAYORDER=\r\n.\r\n";
  return text;
}

class WebInfoTest : public FreedbFixture {
 protected:
  void SetUp() override {
    FreedbFixture::SetUp();
    // Rebuilds the dialog once the base set-up has filled the command context and installed the
    // HTTP client.
    dialog_ = WebInfoDialog{context_};
  }
  // The list of three tracks (3:00, 4:00, 5:00), disc 1502d003, selected.
  FakeWorksheet& SelectAlbum() {
    // Rows 2 to 4 hold 180, 240 and 300 seconds, the durations whose disc ID is 1502d003.
    return ListWithDurations({Seconds(180), Seconds(240), Seconds(300)}, 2, 4);
  }
  void QueryAnswers(const std::string& answer) { http_.answers[kQueryKey] = TableHttpClient::Body(answer); }
  size_t ReadRequests() const {
    size_t n = 0;
    // The bool adds 1 for each URL holding the read command.
    for (const auto& r : http_.requests) n += r.url.find(kReadKey) != std::string::npos;
    return n;
  }
  std::u16string Text(FakeWorksheet& sheet, int32_t row, int32_t column) {
    const FakeCell* cell = sheet.FindCell(row, column);
    // A missing or non-text cell reads as empty, so numeric cells such as the year compare equal
    // to empty here.
    return cell != nullptr && cell->value.IsText() ? cell->value.AsText() : u"";
  }
  FakeWorksheet& AlbumSheet() {
    EXPECT_NE(dialog_.lastAlbumSheet, nullptr);
    // The album sheet comes from the in-memory host, so casting back to FakeWorksheet reaches its
    // fake accessors.
    return *static_cast<FakeWorksheet*>(dialog_.lastAlbumSheet);
  }

  WebInfoDialog dialog_{context_};
};

TEST_F(WebInfoTest, InitialiseFillsCaptionHintAndEncodings) {
  // Before any query there is no match, so Get Album Info stays disabled. Encodings are index and
  // name pairs, with Unicode first and chosen.
  dialog_.Raise(kWebInfoInitialise);
  EXPECT_EQ(dialog_.caption, u"tagwell: WEB info");
  EXPECT_EQ(dialog_.status,
            u"Select all music files from a single album,\r\nsorted so as they appear on the original CD");
  ASSERT_EQ(dialog_.encodings.size(), 5u);
  EXPECT_EQ(dialog_.encodings[0], (std::pair<int32_t, std::u16string>{0, u"Unicode"}));
  EXPECT_EQ(dialog_.encodingIndex, 0);
  EXPECT_FALSE(dialog_.buttonGetAlbumInfo.enabled);
}

TEST_F(WebInfoTest, QueryOutcomesSetStatusListAndControls) {
  struct Case {
    const char* answer;
    std::u16string status;
    std::vector<std::u16string> albums;
    std::u16string defaultButton;
  };
  // Codes 211 and 210 keep the status text before the comma and list each following line up to the
  // '.' line. Code 200 gives one match and a fixed status. Code 202 shows its text after the code,
  // and text that is no CDDB answer shows as it came.
  const Case cases[] = {
      {"211 Found inexact matches, list follows (until terminating `.')\r\nrock 1502d003 A / B\r\n"
       "misc 1502d003 C / D\r\n.\r\n",
       u"Found inexact matches", {u"rock 1502d003 A / B", u"misc 1502d003 C / D"}, u"Button_GetAlbumInfo"},
      {"210 Found exact matches, list follows\r\nrock 1502d003 A / B\r\n.\r\n", u"Found exact matches",
       {u"rock 1502d003 A / B"}, u"Button_GetAlbumInfo"},
      {"200 rock 1502d003 A / B\r\n", u"Found exact match", {u"rock 1502d003 A / B"}, u"Button_GetAlbumInfo"},
      {"202 No match for disc ID 1502d003.\r\n", u"No match for disc ID 1502d003.", {}, u"Button_Help"},
      {"<html>not a CDDB server</html>", u"<html>not a CDDB server</html>", {}, u"Button_Help"},
  };
  SelectAlbum();
  for (const Case& c : cases) {
    QueryAnswers(c.answer);
    // Initialise is raised before each query so every case starts from the same controls.
    dialog_.Raise(kWebInfoInitialise);
    dialog_.Raise(kWebInfoQuery);
    EXPECT_EQ(dialog_.status, c.status) << c.answer;
    EXPECT_EQ(dialog_.discId, u"1502d003");
    // Whether any match came decides every control together. With none, the album and encoding
    // combos are disabled, the album combo is transparent and Help becomes the default button.
    const bool found = !c.albums.empty();
    EXPECT_EQ(dialog_.matchesPresent, found) << c.answer;
    EXPECT_EQ(dialog_.defaultButton, c.defaultButton) << c.answer;
    EXPECT_EQ(dialog_.buttonGetAlbumInfo.enabled, found);
    EXPECT_EQ(dialog_.comboAlbums.enabled, found);
    EXPECT_EQ(dialog_.comboAlbums.transparent, !found);
    EXPECT_EQ(dialog_.comboEncoding.enabled, found);
    EXPECT_EQ(dialog_.labelSelectEncoding.enabled, found);
    if (found) {
      ASSERT_EQ(dialog_.albums.size(), c.albums.size());
      for (size_t i = 0; i < c.albums.size(); ++i) {
        // Albums are numbered by position from 0, and the first is chosen.
        EXPECT_EQ(dialog_.albums[i].first, static_cast<int32_t>(i));
        EXPECT_EQ(dialog_.albums[i].second, c.albums[i]);
      }
      EXPECT_EQ(dialog_.albumIndex, 0);
    }
  }
}

TEST_F(WebInfoTest, ServerFailureTextIsTheStatus) {
  SelectAlbum();
  // A transport failure's description becomes the status word for word, and the match controls
  // stay closed.
  HttpGetResult refused;
  refused.failure = HttpFailure::kTransfer;
  refused.description = "Failed to connect to 127.0.0.1 port 1: Connection refused";
  http_.answers[kQueryKey] = refused;
  dialog_.Raise(kWebInfoInitialise);
  dialog_.Raise(kWebInfoQuery);
  EXPECT_EQ(dialog_.status, u"Failed to connect to 127.0.0.1 port 1: Connection refused");
  EXPECT_FALSE(dialog_.matchesPresent);
  EXPECT_FALSE(dialog_.labelSelectAlbum.enabled);
}

TEST_F(WebInfoTest, SelectionThatDoesNotQualifyAsksNothing) {
  // Only row 2 is selected, one track, so the query sends nothing and puts the hint back over
  // whatever status was shown.
  ListWithDurations({Seconds(180), Seconds(240)}, 2, 2);
  dialog_.Raise(kWebInfoInitialise);
  dialog_.status = u"something else";
  dialog_.Raise(kWebInfoQuery);
  EXPECT_EQ(dialog_.status, kWebInfoHint);
  EXPECT_TRUE(http_.requests.empty());
  EXPECT_FALSE(dialog_.comboAlbums.enabled);
  EXPECT_TRUE(dialog_.comboAlbums.transparent);
  EXPECT_FALSE(dialog_.comboEncoding.enabled);
  EXPECT_TRUE(dialog_.comboEncoding.transparent);
}

TEST_F(WebInfoTest, EncodingRedecodesTheListAndFallsBackWhenNotInstalled) {
  SelectAlbum();
  // "Кино / Группа" sent in Windows-1251 and read one character per byte.
  const std::u16string russian = u"\u041a\u0438\u043d\u043e / \u0413\u0440\u0443\u043f\u043f\u0430";
  std::string bytes = "211 Found inexact matches\r\nrock 1502d003 A / B\r\nmisc 1502d003 ";
  bytes += SystemCodePages().ToBytes(russian, 1251).bytes + "\r\n.\r\n";
  // The answer claims ISO-8859-1, so each Windows-1251 byte of the second title becomes one
  // Latin-1 character and the text cannot equal the Russian.
  HttpGetResult latin = TableHttpClient::Body(bytes, "iso-8859-1");
  http_.answers[kQueryKey] = latin;
  dialog_.Raise(kWebInfoInitialise);
  dialog_.Raise(kWebInfoQuery);
  ASSERT_EQ(dialog_.albums.size(), 2u);
  const std::u16string asReceived = dialog_.albums[1].second;
  EXPECT_NE(asReceived, u"misc 1502d003 " + russian);

  // Choosing code page 1251 re-decodes the received bytes. The ASCII line stays as it was, the
  // second line turns into the Russian title, and the chosen album is kept.
  dialog_.albumIndex = 1;
  dialog_.encodingIndex = kEntry1251;
  dialog_.Raise(kWebInfoEncodingChanged);
  EXPECT_EQ(dialog_.albums[1].second, u"misc 1502d003 " + russian);
  EXPECT_EQ(dialog_.albums[0].second, u"rock 1502d003 A / B");
  EXPECT_EQ(dialog_.albumIndex, 1);

  // Entry 3 is code page 59999, which the fixture lists as not installed. The dialog falls back to
  // entry 0 and the list as received.
  dialog_.encodingIndex = kEntryMissing;
  dialog_.Raise(kWebInfoEncodingChanged);
  EXPECT_EQ(dialog_.encodingIndex, 0);
  EXPECT_EQ(dialog_.albums[1].second, asReceived);

  // A new query starts again from the Unicode entry.
  dialog_.encodingIndex = kEntry1251;
  dialog_.Raise(kWebInfoEncodingChanged);
  // A new query resets the encoding to entry 0 and lists the fresh answer undecoded.
  dialog_.Raise(kWebInfoQuery);
  EXPECT_EQ(dialog_.encodingIndex, 0);
  EXPECT_EQ(dialog_.albums[1].second, asReceived);
}

TEST_F(WebInfoTest, SpoiledMatchLineWarnsInsteadOfReading) {
  SelectAlbum();
  // The title holds UTF-8 bytes for an accented letter. Re-decoding with EBCDIC changes even the
  // ASCII category and disc ID, so the line no longer parses.
  http_.answers[kQueryKey] = TableHttpClient::Body("211 x\r\nrock 1502d003 Caf\xc3\xa9 / B\r\n.\r\n");
  dialog_.Raise(kWebInfoInitialise);
  dialog_.Raise(kWebInfoQuery);
  dialog_.encodingIndex = kEntryEbcdic;
  dialog_.Raise(kWebInfoEncodingChanged);
  // EBCDIC is installed, so unlike entry 3 the choice stands.
  ASSERT_EQ(dialog_.encodingIndex, kEntryEbcdic);
  // Get Album Info checks the chosen match line before reading: a spoiled line gives one warning
  // box, no read request and no sheet.
  dialog_.Raise(kWebInfoGetAlbumInfo);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].first, u"Please try other encoding or return to Unicode default");
  EXPECT_EQ(boxes_.shown[0].second, u"tagwell: Invalid encoding selected");
  EXPECT_EQ(ReadRequests(), 0u);
  EXPECT_EQ(dialog_.lastAlbumSheet, nullptr);
  // What was wrong: the line as decoded, and the form a match line has.
  const std::u16string spoiled = dialog_.albums[0].second;
  EXPECT_EQ(dialog_.readFailure, u"The match line \"" + spoiled +
                                     u"\" is not a category, an 8-digit hexadecimal disc ID and a title, "
                                     u"separated by blanks.");
}

TEST_F(WebInfoTest, AlbumSheetOfTwelveTracks) {
  // With colour formatting on, the album workbook's palette is compared with the list's, so entry
  // 5 is changed to show it comes from the list workbook.
  command_.settings[READ_UseColorsToFormat] = true;
  FakeWorksheet& list = SelectAlbum();
  FakeWorkbook& listBook = list.Book();
  HostPalette palette = listBook.Colors();
  palette[5] = RgbColor(1, 2, 3);
  listBook.SetColors(palette);
  QueryAnswers("211 x\r\nrock 1502d003 The Band / The Album\r\nmisc 1502d003 Other\r\n.\r\n");
  http_.answers[kReadKey] = TableHttpClient::Body(ReadAnswer("rock", 12, "DYEAR=1999\r\n", "Live."));
  dialog_.Raise(kWebInfoInitialise);
  dialog_.Raise(kWebInfoQuery);
  dialog_.Raise(kWebInfoGetAlbumInfo);
  // Reading keeps the status left by the query.
  EXPECT_EQ(dialog_.status, u"Found inexact matches");
  // The first cmd= in the URL must be the read of the chosen match's category and disc ID,
  // followed directly by the next parameter.
  EXPECT_EQ(http_.requests.back().url.find("cmd=cddb+read+rock+1502d003&"), http_.requests.back().url.find("cmd="));

  FakeWorksheet& sheet = AlbumSheet();
  FakeWorkbook& book = sheet.Book();
  // Album sheets go into a workbook of their own, not the list's.
  EXPECT_NE(&book, &listBook);
  EXPECT_EQ(book.DocumentProperty(u"Title"), u"1502d003 FreeDB albums information from tagwell COM Add-In");
  EXPECT_EQ(book.DocumentProperty(u"Category"), u"FreeDB albums information from tagwell COM Add-In");
  EXPECT_EQ(book.Colors(), palette);
  EXPECT_EQ(book.NormalStyleFont().size, 8.0);
  EXPECT_EQ(book.WindowAt(1)->Caption(), u"1502d003 FreeDB albums information from tagwell COM Add-In");
  EXPECT_EQ(book.WindowAt(1)->Zoom(), 125);
  EXPECT_FALSE(book.WindowAt(1)->DisplayGridlines());
  EXPECT_TRUE(book.WindowAt(1)->FreezePanes());
  // The sheet is named category_discid.
  EXPECT_EQ(sheet.Name(), u"rock_1502d003");
  EXPECT_EQ(dialog_.lastAlbum.trackCount, 12);
  EXPECT_EQ(dialog_.lastAlbum.albumArtist, u"The Band");

  // Row 1 is a bold header with fixed column widths, covered by the sheet-level name kzr_Header.
  const char16_t* header[] = {u"#", u"Year", u"Genre", u"Album Title", u"Album Artist", u"Album Comment",
                              u"Title", u"Title Artist", u"Title Comment"};
  const double widths[] = {4, 4.83, 9, 33.33, 12.67, 15.5, 18, 9.33, 15.33};
  for (int32_t c = 1; c <= 9; ++c) {
    EXPECT_EQ(Text(sheet, 1, c), header[c - 1]);
    EXPECT_EQ(sheet.Cell(1, c)->Font().bold, true);
    EXPECT_EQ(sheet.Cell(1, c)->Font().colorIndex, 2);
    EXPECT_EQ(sheet.Cell(1, c)->InteriorColorIndex(), 11);
    EXPECT_DOUBLE_EQ(sheet.Columns(c, c)->ColumnWidth(), widths[c - 1]);
  }
  ASSERT_EQ(sheet.NameCount(), 1);
  EXPECT_EQ(sheet.NameAt(1)->Name(), u"rock_1502d003!kzr_Header");
  EXPECT_EQ(sheet.NameAt(1)->RefersToR1C1(), u"=rock_1502d003!R1C1:R1C9");

  // Track i lands in row i + 1 and repeats the album fields. "Guest / Song 2" splits at " / " into
  // title artist and title, and only EXTT0's comment appears.
  for (int32_t i = 1; i <= 12; ++i) {
    const int32_t row = i + 1;
    EXPECT_EQ(sheet.FindCell(row, 1)->value, HostValue::Number(i));
    EXPECT_EQ(sheet.FindCell(row, 2)->value.AsNumber(), 36161);  // 1 January 1999
    EXPECT_EQ(Text(sheet, row, 3), u"Rock");
    EXPECT_EQ(Text(sheet, row, 4), u"The Album");
    EXPECT_EQ(Text(sheet, row, 5), u"The Band");
    EXPECT_EQ(Text(sheet, row, 6), u"Live.");
    EXPECT_EQ(Text(sheet, row, 7), u"Song " + FromUtf8(std::to_string(i)));
    EXPECT_EQ(Text(sheet, row, 8), i == 2 ? u"Guest" : u"");
    EXPECT_EQ(Text(sheet, row, 9), i == 1 ? u"note" : u"");
  }
  // The year is a date serial shown through a yyyy format.
  EXPECT_EQ(sheet.Cell(2, 2)->NumberFormat(), u"yyyy");
  // After the 12 tracks in rows 2 to 13 one row stays empty. The summary starts at row 15, track
  // count + 3, and the raw answer follows from row 18, each line without its CRLF.
  EXPECT_EQ(sheet.FindCell(14, 1), nullptr);
  EXPECT_EQ(Text(sheet, 15, 3), u"CD category:");
  EXPECT_EQ(Text(sheet, 15, 4), u"rock");
  // The comment joins its fields with the '|' separator the fixture sets and puts the album
  // comment after line breaks.
  EXPECT_EQ(Text(sheet, 15, 5),
            u"eng|FreeDB info|CD year, category & disc ID number: 1999 rock 1502d003\nFreeDB album comment:\nLive.");
  EXPECT_EQ(Text(sheet, 16, 3), u"CD disc ID number:");
  EXPECT_EQ(Text(sheet, 16, 4), u"1502d003");
  EXPECT_EQ(sheet.Cell(15, 3)->HorizontalAlignment(), host::kAlignRight);
  EXPECT_EQ(sheet.Cell(16, 3)->HorizontalAlignment(), host::kAlignRight);
  EXPECT_EQ(Text(sheet, 18, 1), u"210 rock 1502d003 CD database entry follows (until terminating `.')");
  EXPECT_EQ(Text(sheet, 19, 1), u"# xmcd");

  // Another match of the same query adds a sheet to the same workbook.
  const int32_t books = app_.WorkbookCount();
  http_.answers[kReadKey] = TableHttpClient::Body(ReadAnswer("misc", 3, ""));
  dialog_.albumIndex = 1;
  dialog_.Raise(kWebInfoGetAlbumInfo);
  EXPECT_EQ(app_.WorkbookCount(), books);
  FakeWorksheet& second = AlbumSheet();
  EXPECT_EQ(&second.Book(), &book);
  EXPECT_EQ(book.SheetCount(), 2);
  EXPECT_EQ(second.Name(), u"misc_1502d003");
  // No DYEAR: no year cells and the summary without a year.
  EXPECT_EQ(second.FindCell(2, 2), nullptr);
  // With 3 tracks the summary falls to row 6, again track count + 3.
  EXPECT_EQ(Text(second, 6, 5), u"eng|FreeDB info|CD category & disc ID number: misc 1502d003");
}

// An entry without any track (code 210, no TTITLE line) still makes a sheet:
// its text lands in A2.
TEST_F(WebInfoTest, EntryWithoutTracksLandsInA2) {
  SelectAlbum();
  QueryAnswers("200 rock 1502d003 A / B\r\n");
  http_.answers[kReadKey] =
      TableHttpClient::Body("210 rock 1502d003 entry follows\r\nDISCID=1502d003\r\nDTITLE=A / B\r\n.\r\n");
  dialog_.Raise(kWebInfoInitialise);
  dialog_.Raise(kWebInfoQuery);
  dialog_.Raise(kWebInfoGetAlbumInfo);
  FakeWorksheet& sheet = AlbumSheet();
  // With no track rows, the whole entry goes into A2 under the header, its line breaks turned into
  // blanks. DTITLE "A / B" still gives the album title B from after " / ".
  EXPECT_EQ(Text(sheet, 2, 1), u"210 rock 1502d003 entry follows DISCID=1502d003 DTITLE=A / B .");
  EXPECT_EQ(Text(sheet, 1, 1), u"#");
  EXPECT_EQ(sheet.FindCell(3, 1), nullptr);
  EXPECT_EQ(dialog_.lastAlbum.trackCount, 0);
  EXPECT_EQ(dialog_.lastAlbum.albumTitle, u"B");
}

// A read that fails, is cut short or brings an error instead of the entry is
// no album: no sheet, no new workbook, the reason as the status, and the
// command fails.
TEST_F(WebInfoTest, FailedOrCutReadWritesNoSheet) {
  auto failure = [](HttpFailure kind, std::string description) {
    HttpGetResult r;
    r.failure = kind;
    r.description = std::move(description);
    return r;
  };
  std::string cut = ReadAnswer("rock", 3, "DYEAR=1999\r\n");
  // Cutting at the last '.' line leaves the entry ending after PLAYORDER, without its terminator.
  cut.resize(cut.rfind(".\r\n"));
  struct Case {
    const char* label;
    HttpGetResult read;
    std::u16string status;
  };
  // Server errors and text that is no CDDB answer show only their first line in the status.
  const Case cases[] = {
      {"over the size cap", failure(HttpFailure::kTooLarge, "The answer is larger than 4096 KiB."),
       u"The answer is larger than 4096 KiB."},
      {"shorter than its announced length",
       failure(HttpFailure::kTransfer, "transfer closed with 120 bytes remaining to read"),
       u"transfer closed with 120 bytes remaining to read"},
      {"an entry without its closing line", TableHttpClient::Body(cut), std::u16string(kWebInfoCutAnswer)},
      {"an HTTP error status", failure(HttpFailure::kHttpStatus, "The server answered with HTTP status 401."),
       u"The server answered with HTTP status 401."},
      {"the server's error instead of the entry",
       TableHttpClient::Body("401 rock 1502d003 No such CD entry in database.\r\nsecond\n"),
       u"The server sent no entry; it answered: 401 rock 1502d003 No such CD entry in database."},
      {"a text that is no CDDB answer", TableHttpClient::Body("<html>\n<p>Log in first</p></html>"),
       u"The server did not answer with a CDDB entry: <html>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // SelectAlbum opens a new list workbook each round, so the count is taken after it; any album
    // workbook would then raise it.
    SelectAlbum();
    const int32_t books = app_.WorkbookCount();
    QueryAnswers("200 rock 1502d003 A / B\r\n");
    http_.answers[kReadKey] = c.read;
    dialog_.Raise(kWebInfoInitialise);
    dialog_.Raise(kWebInfoQuery);
    dialog_.Raise(kWebInfoGetAlbumInfo);
    EXPECT_EQ(dialog_.lastAlbumSheet, nullptr);
    EXPECT_EQ(dialog_.readFailure, c.status);
    EXPECT_EQ(dialog_.status, c.status);
    EXPECT_EQ(app_.WorkbookCount(), books) << "no album workbook";

    // Run as a whole, the command also ends undone and opens no workbook when the read fails.
    const WebInfoOutcome outcome = WebInfoCommand(context_);
    EXPECT_FALSE(outcome.done);
    EXPECT_EQ(outcome.albumSheet, nullptr);
    EXPECT_EQ(app_.WorkbookCount(), books);
  }
}

TEST_F(WebInfoTest, CommandWithoutAnAnswererTakesTheDefaultButtons) {
  SelectAlbum();
  QueryAnswers("211 x\r\nrock 1502d003 A / B\r\nmisc 1502d003 C\r\n.\r\n");
  http_.answers[kReadKey] = TableHttpClient::Body(ReadAnswer("rock", 3, "DYEAR=2001\r\n"));
  // Without an answerer the command presses each default button. With matches, Get Album Info
  // reads the first one, rock.
  const WebInfoOutcome read = WebInfoCommand(context_);
  EXPECT_TRUE(read.done);
  EXPECT_EQ(ReadRequests(), 1u);
  ASSERT_NE(read.albumSheet, nullptr);
  EXPECT_EQ(read.albumSheet->Name(), u"rock_1502d003");

  // With no match Help is the default button, so no read is sent and the command is not done.
  QueryAnswers("202 No match for disc ID 1502d003.\r\n");
  const WebInfoOutcome none = WebInfoCommand(context_);
  EXPECT_FALSE(none.done);
  EXPECT_EQ(none.albumSheet, nullptr);
  EXPECT_EQ(ReadRequests(), 1u);
}

TEST_F(WebInfoTest, HelpShowsTheTopicOfThePageShown) {
  // The first Help, on the page shown after Initialise, records topic 13; page 1 records topic 12.
  dialog_.Raise(kWebInfoInitialise);
  dialog_.Raise(kWebInfoHelp);
  dialog_.shownPage = 1;
  dialog_.Raise(kWebInfoHelp);
  EXPECT_EQ(help_.topics, (std::vector<int32_t>{13, 12}));
}

}  // namespace
}  // namespace tagwell::test
