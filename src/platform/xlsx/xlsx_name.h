// A defined name of the .xlsx workbook model: a workbook- or sheet-level name
// with the A1 formula it refers to.
#pragma once

#include <memory>
#include <string>

#include "support/workbook.h"

namespace tagwell::xlsx {
class XlsxBook;
class XlsxSheet;

class XlsxName final : public WorkbookName {
 public:
  XlsxName(XlsxBook& book, XlsxSheet* scope, std::string name, std::string formula, std::string extra)
      : book_(book), scope_(scope), name_(std::move(name)), formula_(std::move(formula)), extra_(std::move(extra)) {}
  std::u16string Name() const override;
  Worksheet* Scope() const override;
  std::u16string RefersToR1C1() const override;
  std::unique_ptr<Range> RefersToRange() const override;
  HostResult Delete() override;

  XlsxBook& book_;
  XlsxSheet* scope_;
  std::string name_;     // without the sheet prefix
  std::string formula_;  // A1 form without "="
  std::string extra_;
};

}  // namespace tagwell::xlsx
