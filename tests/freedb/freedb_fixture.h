// Shared set-up of the CDDB tests: a Web Info context on the in-memory
// spreadsheet, a list sheet whose duration column carries kzr_FileDuration,
// a code page list with a legacy page and one that is not installed, recorded
// help topics, and an HTTP client that answers from a table and records the
// addresses asked for.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/fake_workbook.h"
#include "freedb/web_info_context.h"
#include "support/dialogs.h"
#include "support/http.h"

namespace tagwell::test {

// Answers by the first table key found in the URL; records every request.
class TableHttpClient final : public HttpClient {
 public:
  std::map<std::string, HttpGetResult> answers;
  std::vector<HttpGetRequest> requests;
  HttpGetResult Get(const HttpGetRequest& request) override {
    requests.push_back(request);
    for (const auto& [key, result] : answers) {
      if (request.url.find(key) != std::string::npos) return result;
    }
    HttpGetResult missing;
    missing.failure = HttpFailure::kHttpStatus;
    missing.description = "no canned answer";
    return missing;
  }
  static HttpGetResult Body(std::string body, std::string charset = "utf-8") {
    HttpGetResult r;
    r.httpStatus = 200;
    r.body = std::move(body);
    r.charset = std::move(charset);
    return r;
  }
};

class RecordedHelp final : public HelpViewer {
 public:
  std::vector<int32_t> topics;
  void ShowTopic(int32_t topic) override { topics.push_back(topic); }
};

class RecordedBoxes final : public MessageBoxes {
 public:
  std::vector<std::pair<std::u16string, std::u16string>> shown;  // text, title
  void Show(std::u16string_view text, std::u16string_view title, MessageIcon) override {
    shown.emplace_back(text, title);
  }
};

// Code page entries: 0 Unicode, 1 Windows-1251, 2 ISO-8859-7, 3 a page that is
// not installed, 4 EBCDIC (which spoils ASCII).
inline constexpr int32_t kEntry1251 = 1;
inline constexpr int32_t kEntryGreek = 2;
inline constexpr int32_t kEntryMissing = 3;
inline constexpr int32_t kEntryEbcdic = 4;

class FreedbFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    command_.hostKind = kHostSpreadsheet;
    command_.hostVersion = 16;
    command_.workbooks = &app_;
    command_.dialogs = &boxes_;
    command_.settings.SetDefaults();
    command_.settings[VIEW_MultiField_Separator1] = std::u16string(u"|");
    command_.settings[WEB_ProxyUse] = false;
    CodePageChoices& c = codePages_;
    c.numbers = {1200, 1251, 28597, 59999, 37};
    c.names = {u"Unicode", u"1251  (ANSI - Cyrillic)", u"28597  (ISO 8859-7 Greek)", u"59999  (missing)",
               u"37  (IBM EBCDIC - U.S./Canada)"};
    c.maxCharSizes = {2, 1, 1, 1, 1};
    c.count = 4;
    SetHttpClient(&http_);
  }
  void TearDown() override { SetHttpClient(nullptr); }

  // A list sheet: header in row 1, durations (in days) from row 2 in column 3,
  // which carries the sheet-level name kzr_FileDuration; rows first..last selected.
  FakeWorksheet& ListWithDurations(const std::vector<HostValue>& durations, int32_t first, int32_t last) {
    FakeWorkbook* book = app_.AddWorkbook();
    FakeWorksheet* sheet = book->Sheet(1);
    sheet->AddName(u"kzr_FileDuration", *sheet->Columns(3, 3));
    sheet->Cell(1, 3)->SetValue2(HostValue::Text(u"Duration"));
    for (size_t i = 0; i < durations.size(); ++i) {
      sheet->Cell(2 + static_cast<int32_t>(i), 3)->SetValue2(durations[i]);
    }
    sheet->Rows(first, last)->Select();
    return *sheet;
  }
  static HostValue Seconds(double seconds) { return HostValue::Number(seconds / 86400.0); }

  FakeApplication app_;
  TableHttpClient http_;
  RecordedBoxes boxes_;
  RecordedHelp help_;
  CommandContext command_;
  CodePageChoices codePages_;
  WebInfoContext context_{command_, codePages_, help_};
};

}  // namespace tagwell::test
