// Defined names of the .xlsx workbook model: the name as shown, its formula in
// R1C1 form, the range it refers to and deleting it.
#include "platform/xlsx/xlsx_name.h"

#include "platform/xlsx/cell_reference.h"
#include "platform/xlsx/xlsx_book.h"
#include "platform/xlsx/xlsx_range.h"
#include "support/text.h"

namespace tagwell::xlsx {

std::u16string XlsxName::Name() const {
  const std::u16string name = FromUtf8(name_);
  return scope_ ? QuoteSheetName(scope_->Name()) + u"!" + name : name;
}
Worksheet* XlsxName::Scope() const { return scope_; }
std::u16string XlsxName::RefersToR1C1() const { return u"=" + FromUtf8(xlsx::A1ToR1C1(formula_, 1, 1)); }
std::unique_ptr<Range> XlsxName::RefersToRange() const {
  const auto ref = xlsx::ParseSheetReference(formula_);
  if (!ref) return nullptr;
  XlsxSheet* sheet = book_.FindSheet(ref->sheet);
  if (sheet == nullptr || !sheet->Slot().worksheet) return nullptr;
  return std::make_unique<XlsxRange>(*sheet, ref->areas);
}
HostResult XlsxName::Delete() {
  book_.RemoveName(this);
  return {};
}

}  // namespace tagwell::xlsx
