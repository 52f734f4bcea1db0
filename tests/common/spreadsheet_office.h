// The office application object of a spreadsheet host for tests: version 16,
// no command bars, and the in-memory workbook model it is given.
#pragma once

#include "core/host.h"
#include "support/workbook.h"

namespace tagwell::test {

class SpreadsheetOffice final : public OfficeApplication {
 public:
  explicit SpreadsheetOffice(HostApplication& workbooks) : workbooks_(workbooks) {}
  std::u16string Version() override { return u"16.0"; }
  std::u16string SysCmd(int32_t) override { return u""; }
  int32_t MainWindow() override { return 0; }
  CommandBarControl* FindControl(int32_t) override { return nullptr; }
  HostApplication* Workbooks() override { return &workbooks_; }

 private:
  HostApplication& workbooks_;
};

}  // namespace tagwell::test
