// The spreadsheet host on real .xlsx files: an application whose workbooks
// are OOXML packages opened from and saved to disk.
#pragma once

#include <memory>
#include <string>

#include "support/workbook.h"

namespace tagwell {

struct XlsxHostOptions {
  std::u16string userName;      // "" for the account's name
  std::u16string standardFont = u"Calibri";
  double standardFontSize = 11;
};

// A host application with no workbook open.
std::unique_ptr<HostApplication> MakeXlsxApplication(const XlsxHostOptions& options = {});

}  // namespace tagwell
