// Making and filling the album sheet. A new album workbook is made the way a
// template-based workbook is, so that it starts with the saved palette and
// properties; the template lives in a private temporary folder.

#include "freedb/album_sheet.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "listsheet/list_sheet.h"
#include "support/host_values.h"
#include "support/host_date.h"
#include "support/settings_table.h"
#include "support/text.h"

namespace tagwell {
namespace {

// The system's menu-button size in points, used to offset a new window from the active one.
constexpr int32_t kMenuButtonWidth = 19;
constexpr int32_t kMenuButtonHeight = 19;

constexpr std::u16string_view kHeader[] = {u"#",     u"Year",          u"Genre", u"Album Title",  u"Album Artist",
                                           u"Album Comment", u"Title", u"Title Artist", u"Title Comment"};
constexpr double kColumnWidths[] = {4, 4.83, 9, 33.33, 12.67, 15.5, 18, 9.33, 15.33};
constexpr int32_t kHeaderFontColour = 2;
constexpr int32_t kHeaderInterior = 11;

std::u16string CutToCell(std::u16string_view text) {
  return std::u16string(text.substr(0, static_cast<size_t>(host::kMaxCellText)));
}

// Writes a text cut to what a cell holds; an empty text leaves the cell empty.
void PutText(Worksheet& sheet, int32_t row, int32_t column, std::u16string_view text) {
  if (text.empty()) return;
  if (auto cell = sheet.Cell(row, column)) cell->SetValue2(HostValue::Text(CutToCell(text)));
}

// A new album workbook with the palette and properties, made through a template
// as a user's template-based workbook is; nullptr when the host refuses.
Workbook* NewAlbumWorkbook(HostApplication& app, const HostPalette& palette, std::u16string_view title,
                           std::u16string_view discId) {
  double left = 0;
  double top = 0;
  if (app.WindowCount() > 0 && app.ActiveWindow() != nullptr) {
    Window* active = app.ActiveWindow();
    active->SetWindowState(host::kWindowStateNormal);
    left = active->Left();
    top = active->Top();
  }
  Workbook* fresh = app.AddWorkbook();
  if (fresh == nullptr) return nullptr;
  fresh->SetColors(palette);
  fresh->SetDocumentProperty(u"Title", title);
  fresh->SetDocumentProperty(u"Category", kAlbumWorkbookCategory);
  if (Window* window = fresh->WindowAt(1)) {
    window->SetLeft(left + kMenuButtonWidth * 120 / 100);
    window->SetTop(top + kMenuButtonHeight);
    window->SetHeight(static_cast<double>(static_cast<int64_t>(window->Height() / 2)));
    window->SetWidth(static_cast<double>(static_cast<int64_t>(window->Width() / 2)));
  }

  // A private folder: a fixed name in a shared temporary folder could be
  // planted or raced by another user.
  std::error_code ec;
  std::string folderPattern = (std::filesystem::temp_directory_path(ec) / "tagwell-XXXXXX").string();
  if (ec || mkdtemp(folderPattern.data()) == nullptr) return fresh;  // keep the plain new workbook
  const std::filesystem::path folder = folderPattern;
  const std::u16string templatePath =
      FromUtf8((folder / ("FreeDB " + ToUtf8(discId) + " .xltx")).string());
  if (!fresh->SaveAs(templatePath, host::kFileFormatTemplate).ok()) {
    std::filesystem::remove_all(folder, ec);
    return fresh;
  }
  Workbook* book = app.AddWorkbookFromTemplate(templatePath);
  std::filesystem::remove_all(folder, ec);  // a template that cannot be deleted is left
  // When the template cannot be used, the workbook it was made from serves.
  if (book == nullptr) return fresh;
  fresh->Close();
  return book;
}

void WriteHeader(Worksheet& sheet, const SettingsTable& settings) {
  for (int32_t c = 1; c <= 9; ++c) PutText(sheet, 1, c, kHeader[c - 1]);
  if (auto header = sheet.CellRange(1, 1, 1, 9)) {
    header->SetFont({.bold = true});
    header->SetAllBordersWeight(host::kBorderWeightHairline);
    if (settings.Flag(READ_UseColorsToFormat)) {
      header->SetFont({.colorIndex = kHeaderFontColour});
      header->SetInteriorColorIndex(kHeaderInterior);
    }
    sheet.AddName(u"kzr_Header", *header);
  }
  for (int32_t c = 1; c <= 9; ++c) {
    if (auto column = sheet.Columns(c, c)) column->SetColumnWidth(kColumnWidths[c - 1]);
  }
  if (auto years = sheet.Columns(2, 2)) years->SetNumberFormat(u"yyyy");
}

void WriteAlbum(Worksheet& sheet, const AlbumInfo& album, const std::u16string& separator) {
  const int32_t n = album.trackCount;
  const bool datedYear = album.year >= 1904 && album.year <= 9998;
  // Host date number of 1 January of the album's year.
  const double yearSerial = static_cast<double>(DaysFromCivil(album.year, 1, 1) - kHostDateEpoch);
  for (int32_t i = 1; i <= n; ++i) {
    const int32_t row = i + 1;
    if (auto cell = sheet.Cell(row, 1)) cell->SetValue2(HostValue::Number(i));
    if (datedYear) {
      if (auto cell = sheet.Cell(row, 2)) cell->SetValue2(HostValue::Number(yearSerial));
    }
    PutText(sheet, row, 3, album.genre);
    PutText(sheet, row, 4, album.albumTitle);
    PutText(sheet, row, 5, album.albumArtist);
    PutText(sheet, row, 6, album.extendedData);
    PutText(sheet, row, 7, album.trackTitles[i - 1]);
    PutText(sheet, row, 8, album.trackArtists[i - 1]);
    PutText(sheet, row, 9, album.trackExtendedData[i - 1]);
  }
  PutText(sheet, n + 3, 3, u"CD category:");
  PutText(sheet, n + 3, 4, album.category);
  PutText(sheet, n + 3, 5, AlbumSummary(album, separator));
  if (auto cell = sheet.Cell(n + 3, 5)) cell->SetWrapText(false);
  PutText(sheet, n + 4, 3, u"CD disc ID number:");
  PutText(sheet, n + 4, 4, album.discId);
  if (auto labels = sheet.CellRange(n + 3, 3, n + 4, 3)) labels->SetHorizontalAlignment(host::kAlignRight);
  int32_t row = n + 6;
  for (const std::u16string& line : album.rawLines) {
    if (row > host::kMaxRows) break;
    if (auto cell = sheet.Cell(row, 1)) {
      if (!line.empty()) cell->SetValue2(HostValue::Text(CutToCell(line)));
      cell->SetWrapText(false);
    }
    ++row;
  }
}

}  // namespace

std::u16string AlbumWorkbookTitle(std::u16string_view discId) {
  return std::u16string(discId) + u" " + std::u16string(kAlbumWorkbookCategory);
}

std::u16string AlbumSummary(const AlbumInfo& album, std::u16string_view separator) {
  std::u16string text = u"eng" + std::u16string(separator) + u"FreeDB info" + std::u16string(separator) + u"CD ";
  if (album.year > 0) {
    text += u"year, category & disc ID number: " + Decimal(album.year) + u" ";
  } else {
    text += u"category & disc ID number: ";
  }
  text += album.category + u" " + album.discId;
  if (!album.extendedData.empty()) text += u"\nFreeDB album comment:\n" + album.extendedData;
  return text;
}

Worksheet* WriteAlbumSheet(const CommandContext& command, std::u16string_view answer, const HostPalette& palette,
                           std::u16string_view discId) {
  if (command.hostKind != kHostSpreadsheet) return nullptr;
  HostApplication* app = command.workbooks;
  if (app == nullptr) return nullptr;
  const bool updating = app->ScreenUpdating();
  app->SetScreenUpdating(false);

  const std::u16string title = AlbumWorkbookTitle(discId);
  Worksheet* sheet = nullptr;
  for (int32_t i = app->WorkbookCount(); i >= 1 && sheet == nullptr; --i) {
    Workbook* book = app->WorkbookAt(i);
    if (book == nullptr || book->DocumentProperty(u"Title") != title) continue;
    if (Worksheet* last = book->Sheet(book->SheetCount())) sheet = book->AddSheetAfter(*last);
    if (sheet == nullptr) break;
  }
  if (sheet == nullptr) {
    if (Workbook* book = NewAlbumWorkbook(*app, palette, title, discId)) sheet = book->Sheet(1);
  }
  if (sheet == nullptr) {
    app->SetScreenUpdating(updating);
    return nullptr;
  }

  Workbook& book = sheet->Parent();
  if (Window* window = book.WindowAt(1)) {
    window->SetWindowState(host::kWindowStateNormal);
    window->SetZoom(125);
    window->SetCaption(title);
  }
  book.SetNormalStyleFont({.size = 8.0});

  sheet->Activate();
  if (auto a2 = sheet->Cell(2, 1)) a2->Select();
  if (Window* window = book.WindowAt(1)) {
    window->SetDisplayGridlines(false);
    window->SetFreezePanes(true);  // below row 1: the active cell is A2
  }
  WriteHeader(*sheet, command.settings);

  const AlbumInfo album = ParseAlbum(answer);
  if (album.trackCount == 0) {
    // The answer on one line: line ends become blanks.
    std::u16string flat;
    for (size_t i = 0; i < answer.size(); ++i) {
      if (answer[i] == u'\r' && i + 1 < answer.size() && answer[i + 1] == u'\n') ++i;
      flat += answer[i] == u'\n' ? u' ' : answer[i];
    }
    PutText(*sheet, 2, 1, TrimBlanks(flat));
  } else {
    WriteAlbum(*sheet, album, command.settings.Text(VIEW_MultiField_Separator1));
    sheet->SetName(album.category + u"_" + album.discId);  // a refused name is ignored
  }
  app->SetScreenUpdating(updating);
  return sheet;
}

}  // namespace tagwell
