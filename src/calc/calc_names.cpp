// Defined names of a live spreadsheet document: workbook-level names are the
// document's named ranges, sheet-level names those of the sheet's own
// NamedRanges; references go in and out in the absolute R1C1 form.
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XCellRangeReferrer.hpp>
#include <com/sun/star/sheet/XFormulaTokens.hpp>
#include <com/sun/star/sheet/XNamedRange.hpp>

#include "calc/calc_model.h"

namespace tagwell::calc {

using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

namespace {

// The name's office object, looked up in the scope's collection (the document's when scope is
// nullptr). A missing name throws, and the caller turns that into a failure or a fallback.
Reference<css::sheet::XNamedRange> Uno(CalcBook& book, CalcSheet* scope, const std::u16string& name) {
  return Reference<css::sheet::XNamedRange>(book.NamesOf(scope)->getByName(ToOUString(name)), UNO_QUERY_THROW);
}

}  // namespace

std::u16string CalcName::Name() const {
  // Sheet-level names are shown as the quoted sheet name, then "!", then the name.
  return scope_ != nullptr ? QuoteSheetName(scope_->Name()) + u"!" + name_ : name_;
}

std::u16string CalcName::RefersToR1C1() const {
  return GuardedRead<std::u16string>(u"", [&] {
    Reference<css::sheet::XFormulaTokens> tokens(Uno(book_, scope_, name_), UNO_QUERY_THROW);
    // The tokens are printed relative to cell A1 of the scope sheet. A workbook-level name uses A1
    // of the first sheet.
    const css::table::CellAddress at(scope_ != nullptr ? scope_->OfficeIndex() : 0, 0, 0);
    return u"=" + book_.PrintR1C1(tokens->getTokens(), at);
  });
}

std::unique_ptr<Range> CalcName::RefersToRange() const {
  return GuardedRead<std::unique_ptr<Range>>(nullptr, [&]() -> std::unique_ptr<Range> {
    Reference<css::sheet::XCellRangeReferrer> referrer(Uno(book_, scope_, name_), UNO_QUERY_THROW);
    // A name whose content is not a cell range gives no addressable cells, so the result is
    // nullptr.
    Reference<css::sheet::XCellRangeAddressable> cells(referrer->getReferredCells(), UNO_QUERY);
    if (!cells.is()) return nullptr;
    const css::table::CellRangeAddress address = cells->getRangeAddress();
    // The range's sheet is found by its office index; a sheet with no wrapper gives nullptr.
    CalcSheet* sheet = book_.SheetAtOfficeIndex(address.Sheet);
    if (sheet == nullptr) return nullptr;
    return std::make_unique<CalcRange>(*sheet, std::vector<CellArea>{FromAddress(address)});
  });
}

HostResult CalcName::Define(const CalcRange& range) {
  return Guarded([&] {
    // Only the first area of the range is used, as an absolute reference that includes its sheet
    // name.
    const CellArea& area = range.Areas().front();
    const std::u16string reference = R1C1Reference(range.OwnSheet().Name(), area);
    const css::table::CellAddress at(range.OwnSheet().OfficeIndex(), 0, 0);
    Reference<css::sheet::XFormulaTokens>(Uno(book_, scope_, name_), UNO_QUERY_THROW)
        ->setTokens(book_.ParseR1C1(reference, at));
    return HostResult::Success();
  });
}

HostResult CalcName::Delete() {
  HostResult result = Guarded([&] {
    book_.NamesOf(scope_)->removeByName(ToOUString(name_));
    return HostResult::Success();
  });
  // The wrapper is dropped only after the office has removed the name, so a failed removal keeps
  // it listed. Nothing of this object is used after ForgetName.
  if (result.ok()) book_.ForgetName(this);
  return result;
}

}  // namespace tagwell::calc
