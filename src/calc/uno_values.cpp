// Conversion of worksheet-function arguments and results between the running
// spreadsheet program's UNO values and the library's HostValue.

#include "calc/uno_values.h"

#include <com/sun/star/uno/Sequence.hxx>
#include <rtl/ustring.hxx>

#include <bit>
#include <cstring>
#include <limits>

namespace tagwell::calc {
namespace {

using css::uno::Any;
using css::uno::Sequence;
using rtl::OUString;

// The program's own error numbers for the worksheet errors (what a formula
// cell shows as #N/A, #VALUE! and so on).
int32_t ProgramErrorOf(int32_t code) {
  // Each of the seven host codes maps to a distinct number, which HostErrorOf relies on to invert
  // the table. Unknown codes get the same number as kErrorValue.
  switch (code) {
    case kErrorNull: return 521;
    case kErrorDiv0: return 532;
    case kErrorValue: return 519;
    case kErrorRef: return 524;
    case kErrorName: return 525;
    case kErrorNum: return 503;
    case kErrorNA: return 0x7fff;
    default: return 519;
  }
}

Any ScalarToUno(const HostValue& value) {
  switch (value.Type()) {
    case ValueType::kNumber:
    case ValueType::kDate: return Any(value.AsNumber());
    // Booleans go out as 1.0 and 0.0, and dates as their plain number.
    case ValueType::kBoolean: return Any(value.AsBoolean() ? 1.0 : 0.0);
    case ValueType::kText: return Any(ToOUString(value.AsText()));
    // An error becomes a NaN carrying the program's error number. Any other type becomes an empty
    // string.
    case ValueType::kError: return Any(ErrorAsDouble(value.ErrorCode()));
    default: return Any(OUString());
  }
}

}  // namespace

std::u16string ToU16(const OUString& text) { return std::u16string(text.getStr(), text.getStr() + text.getLength()); }

OUString ToOUString(std::u16string_view text) {
  // The units are copied into a sal_Unicode string before building the OUString, whose length is a
  // sal_Int32.
  const std::basic_string<sal_Unicode> units(text.begin(), text.end());
  return OUString(units.data(), static_cast<sal_Int32>(units.size()));
}

int32_t HostErrorOf(int32_t officeError) {
  // Inverts ProgramErrorOf by search: 532 gives kErrorDiv0, and a number outside the table gives
  // kErrorValue.
  for (int32_t code : {kErrorNull, kErrorDiv0, kErrorValue, kErrorRef, kErrorName, kErrorNum, kErrorNA}) {
    if (ProgramErrorOf(code) == officeError) return code;
  }
  return kErrorValue;
}

double ErrorAsDouble(int32_t code) {
  // A quiet NaN whose low 32 bits hold the error number: the form in which the
  // program passes cell errors along as numbers.
  const uint64_t bits = std::bit_cast<uint64_t>(std::numeric_limits<double>::quiet_NaN());
  // Keeps the high 32 bits of the quiet NaN, where its exponent and quiet bit lie, and replaces
  // the low 32 bits with the error number. The result is therefore still a NaN.
  return std::bit_cast<double>((bits & ~uint64_t{0xffffffff}) | static_cast<uint32_t>(ProgramErrorOf(code)));
}

HostValue FromUno(const Any& value) {
  switch (value.getValueTypeClass()) {
    case css::uno::TypeClass_VOID: return HostValue();
    case css::uno::TypeClass_DOUBLE:
    case css::uno::TypeClass_FLOAT:
    case css::uno::TypeClass_LONG:
    case css::uno::TypeClass_SHORT:
    case css::uno::TypeClass_BYTE: {
      double number = 0;
      // Integer and float types are widened to double by the Any extraction.
      value >>= number;
      return HostValue::Number(number);
    }
    case css::uno::TypeClass_BOOLEAN: return HostValue::Boolean(value.get<bool>());
    case css::uno::TypeClass_STRING: return HostValue::Text(ToU16(value.get<OUString>()));
    case css::uno::TypeClass_SEQUENCE: {
      Sequence<Sequence<Any>> rows;
      // Only a sequence of rows is read as a range; any other sequence falls through to a
      // kErrorValue error.
      if (!(value >>= rows)) break;
      int32_t columns = 0;
      // The array is as wide as the longest row, and it is 1-based. Rows of 2 and 3 elements give
      // a 2 by 3 array whose cell (1, 3) is never set.
      for (const Sequence<Any>& row : rows) columns = std::max(columns, row.getLength());
      HostArray array(1, rows.getLength(), 1, columns);
      for (int32_t r = 0; r < rows.getLength(); ++r) {
        for (int32_t c = 0; c < rows[r].getLength(); ++c) {
          const Any& element = rows[r][c];
          // An element is a scalar: a nested sequence is not a cell value.
          array.Set(r + 1, c + 1,
                    element.getValueTypeClass() == css::uno::TypeClass_SEQUENCE ? ErrorValue(kErrorValue)
                                                                                : FromUno(element));
        }
      }
      return HostValue::Array(std::move(array));
    }
    default: break;
  }
  return ErrorValue(kErrorValue);
}

Any ToUno(const HostValue& value) {
  if (!value.IsArray()) return ScalarToUno(value);
  const HostArray& array = value.AsArray();
  // The host array's lower bounds may be any value. Output rows and cells are 0-based, offset by
  // RowLower and ColumnLower.
  Sequence<Sequence<Any>> rows(static_cast<sal_Int32>(array.RowCount()));
  auto* rowOut = rows.getArray();
  for (int32_t r = 0; r < array.RowCount(); ++r) {
    Sequence<Any> row(static_cast<sal_Int32>(array.ColumnCount()));
    auto* cellOut = row.getArray();
    for (int32_t c = 0; c < array.ColumnCount(); ++c) {
      cellOut[c] = ScalarToUno(array.At(array.RowLower() + r, array.ColumnLower() + c));
    }
    rowOut[r] = row;
  }
  return Any(rows);
}

}  // namespace tagwell::calc
