// Host values: the cell value type and its arrays, the reading of typed input and
// of numeric texts, and the sheet-name and R1C1 reference texts of the host.

#include "support/host_values.h"

#include <charconv>
#include <cmath>
#include <utility>

#include "support/text.h"

namespace tagwell {

namespace {

// One shared empty value that lives for the whole program, so At can return a reference even for
// positions outside the array.
const HostValue& EmptyValue() {
  static const HostValue empty;
  return empty;
}

const std::u16string& EmptyText() {
  static const std::u16string empty;
  return empty;
}

struct ErrorLiteralEntry {
  std::u16string_view literal;
  int32_t code;
};

// The only table of error literals, read both by ErrorLiteral and by ParseCellInput; lookups are
// linear, and the first entry with a matching code or literal wins.
constexpr ErrorLiteralEntry kErrorLiterals[] = {
    {u"#NULL!", kErrorNull}, {u"#DIV/0!", kErrorDiv0}, {u"#VALUE!", kErrorValue}, {u"#REF!", kErrorRef},
    {u"#NAME?", kErrorName}, {u"#NUM!", kErrorNum},    {u"#N/A", kErrorNA},
};

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsAsciiLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// Digits from `pos` on; returns the position after them.
size_t SkipDigits(std::u16string_view s, size_t pos) {
  while (pos < s.size() && IsDigit(s[pos])) ++pos;
  return pos;
}

// True for names the host could read as a cell reference: "A1" style (a column
// A..XFD, then digits) or R1C1 style ("R", "C", "R2", "C3", "R2C3", "RC").
bool LooksLikeCellReference(std::u16string_view s) {
  // Up to four letters are read so that a fourth letter makes the A1 test below fail. Example:
  // "XFD1" gives 24*676 + 6*26 + 4 = 16384, which is within kMaxColumns, so it is a reference;
  // "XFE1" gives 16385 and is not.
  size_t letters = 0;
  int32_t column = 0;
  while (letters < s.size() && letters < 4 && IsAsciiLetter(s[letters])) {
    column = column * 26 + (AsciiLower(s[letters]) - u'a' + 1);
    ++letters;
  }
  // letters < s.size() together with the digit skip reaching the end means at least one digit
  // follows the letters and nothing else does. A lone "R" or "C" therefore falls through to the
  // R1C1 test.
  if (letters >= 1 && letters <= 3 && column <= host::kMaxColumns && letters < s.size() &&
      SkipDigits(s, letters) == s.size()) {
    return true;
  }

  // R1C1 form: an optional "R" with optional digits, then either the end of the text or a "C" with
  // optional digits up to the end. "R", "R12", "RC", "R2C3" and "C" all match; "Rx" does not.
  size_t pos = 0;
  if (pos < s.size() && (s[pos] == u'R' || s[pos] == u'r')) {
    pos = SkipDigits(s, pos + 1);
    if (pos == s.size()) return true;
  }
  if (pos < s.size() && (s[pos] == u'C' || s[pos] == u'c')) {
    return SkipDigits(s, pos + 1) == s.size();
  }
  return false;
}

// An empty name needs quotes. So does any name starting with a digit or ".", and any that reads as
// a cell reference, because an unquoted "A1!" would be taken as a reference.
bool SheetNameNeedsQuotes(std::u16string_view name) {
  if (name.empty()) return true;
  for (char16_t c : name) {
    // Letters of other scripts count as letters; ASCII punctuation and blanks
    // other than "_" and "." need the quoted form.
    const bool plain = IsAsciiLetter(c) || IsDigit(c) || c == u'_' || c == u'.' || c >= 0x80;
    if (!plain) return true;
  }
  if (IsDigit(name[0]) || name[0] == u'.') return true;
  return LooksLikeCellReference(name);
}

}  // namespace

// ---- HostArray ----

HostArray::HostArray(int32_t rowLower, int32_t rowUpper, int32_t columnLower, int32_t columnUpper)
    : rowLower_(rowLower), rowUpper_(rowUpper), columnLower_(columnLower), columnUpper_(columnUpper) {
  // The counts are already clamped at zero, so the default bounds 1..0 and any reversed bounds
  // give no elements.
  elements_.resize(static_cast<size_t>(RowCount() * ColumnCount()));
}

int64_t HostArray::RowCount() const {
  // The difference is taken in 64 bits, so bounds such as INT32_MIN..INT32_MAX cannot overflow; a
  // negative count is clamped to zero.
  const int64_t n = static_cast<int64_t>(rowUpper_) - rowLower_ + 1;
  return n > 0 ? n : 0;
}

int64_t HostArray::ColumnCount() const {
  const int64_t n = static_cast<int64_t>(columnUpper_) - columnLower_ + 1;
  return n > 0 ? n : 0;
}

bool HostArray::Contains(int32_t row, int32_t column) const {
  return row >= rowLower_ && row <= rowUpper_ && column >= columnLower_ && column <= columnUpper_;
}

bool HostArray::SameShape(const HostArray& other) const {
  return rowLower_ == other.rowLower_ && rowUpper_ == other.rowUpper_ && columnLower_ == other.columnLower_ &&
         columnUpper_ == other.columnUpper_;
}

// Row-major offset; callers check Contains first. Example: with rows 0..2 and columns 1..3, the
// cell (2,3) is at (2-0)*3 + (3-1) = 8.
size_t HostArray::IndexOf(int32_t row, int32_t column) const {
  return static_cast<size_t>((static_cast<int64_t>(row) - rowLower_) * ColumnCount() +
                             (static_cast<int64_t>(column) - columnLower_));
}

const HostValue& HostArray::At(int32_t row, int32_t column) const {
  if (!Contains(row, column)) return EmptyValue();
  return elements_[IndexOf(row, column)];
}

bool HostArray::Set(int32_t row, int32_t column, HostValue value) {
  if (!Contains(row, column)) return false;
  // Nested arrays are replaced by #VALUE!, which keeps every element scalar; ToValue2 relies on
  // this, so its recursion goes one level deep.
  elements_[IndexOf(row, column)] = value.IsArray() ? ErrorValue(kErrorValue) : std::move(value);
  return true;
}

// Equal elements under different bounds (rows 0..1 against 1..2) compare unequal.
bool HostArray::operator==(const HostArray& other) const {
  return SameShape(other) && elements_ == other.elements_;
}

// ---- HostValue ----

HostValue HostValue::Number(double number) {
  HostValue v;
  v.data_ = number;
  return v;
}

HostValue HostValue::Text(std::u16string text) {
  HostValue v;
  v.data_ = std::move(text);
  return v;
}

HostValue HostValue::Boolean(bool value) {
  HostValue v;
  v.data_ = value;
  return v;
}

HostValue HostValue::Date(double serial) {
  HostValue v;
  v.data_ = DateSerial{serial};
  return v;
}

HostValue HostValue::Error(int32_t code) {
  HostValue v;
  v.data_ = ErrorCodeValue{code};
  return v;
}

HostValue HostValue::Array(HostArray array) {
  HostValue v;
  v.data_ = std::move(array);
  return v;
}

// The case numbers follow the order of the alternatives in data_; index 0 is std::monostate and
// gives kEmpty. Reordering the variant means changing this switch.
ValueType HostValue::Type() const {
  switch (data_.index()) {
    case 1: return ValueType::kNumber;
    case 2: return ValueType::kText;
    case 3: return ValueType::kBoolean;
    case 4: return ValueType::kDate;
    case 5: return ValueType::kError;
    case 6: return ValueType::kArray;
    default: return ValueType::kEmpty;
  }
}

double HostValue::AsNumber() const {
  if (const auto* d = std::get_if<double>(&data_)) return *d;
  if (const auto* date = std::get_if<DateSerial>(&data_)) return date->serial;
  return 0;
}

const std::u16string& HostValue::AsText() const {
  if (const auto* s = std::get_if<std::u16string>(&data_)) return *s;
  return EmptyText();
}

bool HostValue::AsBoolean() const {
  if (const auto* b = std::get_if<bool>(&data_)) return *b;
  return false;
}

int32_t HostValue::ErrorCode() const {
  if (const auto* e = std::get_if<ErrorCodeValue>(&data_)) return e->code;
  return 0;
}

// A function-local static, so a reference to the empty array stays valid after the call.
const HostArray& HostValue::AsArray() const {
  static const HostArray empty;
  if (const auto* a = std::get_if<HostArray>(&data_)) return *a;
  return empty;
}

HostValue ErrorValue(int32_t code) { return HostValue::Error(code); }

std::u16string_view ErrorLiteral(int32_t code) {
  for (const auto& entry : kErrorLiterals) {
    if (entry.code == code) return entry.literal;
  }
  // Codes missing from kErrorLiterals give an empty view, even though ErrorValue keeps any code.
  return {};
}

// Only dates change. Each element is copied into an array with the same bounds, and every Set
// succeeds because it walks exactly those bounds. With no rows or columns the loops do not run.
HostValue ToValue2(const HostValue& value) {
  if (value.IsDate()) return HostValue::Number(value.AsNumber());
  if (!value.IsArray()) return value;
  const HostArray& in = value.AsArray();
  HostArray out(in.RowLower(), in.RowUpper(), in.ColumnLower(), in.ColumnUpper());
  for (int64_t r = 0; r < in.RowCount(); ++r) {
    for (int64_t c = 0; c < in.ColumnCount(); ++c) {
      const auto row = static_cast<int32_t>(in.RowLower() + r);
      const auto column = static_cast<int32_t>(in.ColumnLower() + c);
      out.Set(row, column, ToValue2(in.At(row, column)));
    }
  }
  return HostValue::Array(std::move(out));
}

// ---- Reading typed input ----

std::optional<double> ReadAsNumber(std::u16string_view text, NumberSeparators separators) {
  const std::u16string trimmed = TrimBlanks(text);
  std::u16string_view s = trimmed;
  bool negate = false;
  std::u16string inner;
  // A text in parentheses reads as its negative: "(1,234)" gives -1234. The blanks inside the
  // parentheses are trimmed again.
  if (s.size() >= 2 && s.front() == u'(' && s.back() == u')') {
    negate = true;
    inner = TrimBlanks(s.substr(1, s.size() - 2));
    s = inner;
  }

  // Build the plain ASCII form that from_chars reads: [-]digits[.digits][e[-]digits].
  std::string plain;
  size_t i = 0;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
    if (negate) return std::nullopt;  // "(-5)" is not a number
    // Only "-" goes into plain, because std::from_chars does not accept a leading "+".
    if (s[i] == u'-') plain.push_back('-');
    ++i;
  }
  size_t digits = 0;
  for (; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (IsDigit(c)) {
      plain.push_back(static_cast<char>(c));
      ++digits;
    } else if (c == separators.thousands && c != separators.decimal && digits > 0 && SkipDigits(s, i + 1) == i + 4) {
      continue;  // a thousands separator before a group of three digits
    } else {
      break;
    }
  }
  // The whole part or the fraction may be empty, but not both: ".5" and "5." are read, while "."
  // fails the digit count below.
  if (i < s.size() && s[i] == separators.decimal) {
    plain.push_back('.');
    for (++i; i < s.size() && IsDigit(s[i]); ++i) {
      plain.push_back(static_cast<char>(s[i]));
      ++digits;
    }
  }
  if (digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
    plain.push_back('e');
    ++i;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
      if (s[i] == u'-') plain.push_back('-');
      ++i;
    }
    const size_t start = i;
    for (; i < s.size() && IsDigit(s[i]); ++i) plain.push_back(static_cast<char>(s[i]));
    // An exponent mark needs at least one digit after it: "1e" and "1e-" are rejected.
    if (i == start) return std::nullopt;
  }
  // Any character left over, such as a currency sign, a percent sign or a second decimal
  // separator, makes the text not a number.
  if (i != s.size()) return std::nullopt;

  double value = 0;
  const char* end = plain.data() + plain.size();
  const auto [ptr, ec] = std::from_chars(plain.data(), end, value);
  // An exponent too large, such as "1e400", gives result_out_of_range and so no value; isfinite
  // covers any infinity left.
  if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
  return negate ? -value : value;
}

HostValue ParseCellInput(std::u16string_view input) {
  // Only a truly empty input is the empty value. A blank-only input is trimmed to "", matches
  // nothing below and returns as text with its blanks.
  if (input.empty()) return HostValue();
  const std::u16string trimmed = TrimBlanks(input);
  // Booleans and error literals are tested before numbers; none of them can read as a number, so
  // this order only saves work.
  if (EqualsNoCase(trimmed, u"TRUE")) return HostValue::Boolean(true);
  if (EqualsNoCase(trimmed, u"FALSE")) return HostValue::Boolean(false);
  for (const auto& entry : kErrorLiterals) {
    if (EqualsNoCase(trimmed, entry.literal)) return ErrorValue(entry.code);
  }
  if (const auto number = ReadAsNumber(trimmed)) return HostValue::Number(*number);
  return HostValue::Text(std::u16string(input));
}

// ---- Sheet names and references ----

bool IsValidSheetName(std::u16string_view name) {
  // Lengths count UTF-16 code units, so a character outside the Basic Multilingual Plane uses two
  // of the 31.
  if (name.empty() || name.size() > static_cast<size_t>(host::kMaxSheetName)) return false;
  if (name.front() == u'\'' || name.back() == u'\'') return false;
  for (char16_t c : name) {
    switch (c) {
      case u'[': case u']': case u':': case u'*': case u'?': case u'/': case u'\\':
        return false;
      default:
        break;
    }
  }
  return true;
}

bool IsValidDefinedName(std::u16string_view name) {
  if (name.empty() || name.size() > 255) return false;
  const auto isLetter = [](char16_t c) { return IsAsciiLetter(c) || c >= 0x80; };
  // Letters of other scripts (code units from 0x80 on) count as letters, as they do in sheet
  // names.
  if (!isLetter(name[0]) && name[0] != u'_' && name[0] != u'\\') return false;
  for (char16_t c : name.substr(1)) {
    if (!isLetter(c) && !IsDigit(c) && c != u'_' && c != u'.' && c != u'\\') return false;
  }
  return !LooksLikeCellReference(name);
}

std::u16string QuoteSheetName(std::u16string_view sheetName) {
  if (!SheetNameNeedsQuotes(sheetName)) return std::u16string(sheetName);
  std::u16string out = u"'";
  for (char16_t c : sheetName) {
    out.push_back(c);
    // Each inner apostrophe is doubled: "Bob's list" becomes "'Bob''s list'".
    if (c == u'\'') out.push_back(u'\'');
  }
  out.push_back(u'\'');
  return out;
}

std::u16string R1C1Reference(std::u16string_view sheetName, const CellArea& area) {
  std::u16string out = u"=" + QuoteSheetName(sheetName) + u"!";
  // Whole rows are tested first, so an area covering the whole sheet is written as rows,
  // "R1:R1048576".
  const bool wholeRows = area.firstColumn == 1 && area.lastColumn == host::kMaxColumns;
  const bool wholeColumns = area.firstRow == 1 && area.lastRow == host::kMaxRows;
  if (wholeRows) {
    out += u"R" + Decimal(area.firstRow);
    if (area.lastRow != area.firstRow) out += u":R" + Decimal(area.lastRow);
  } else if (wholeColumns) {
    out += u"C" + Decimal(area.firstColumn);
    if (area.lastColumn != area.firstColumn) out += u":C" + Decimal(area.lastColumn);
  } else {
    out += u"R" + Decimal(area.firstRow) + u"C" + Decimal(area.firstColumn);
    // A single cell writes only its first part. An area of row 3, columns 1 to 33 gives
    // "R3C1:R3C33".
    if (area.lastRow != area.firstRow || area.lastColumn != area.firstColumn) {
      out += u":R" + Decimal(area.lastRow) + u"C" + Decimal(area.lastColumn);
    }
  }
  return out;
}

HostValue InternationalSetting(const InternationalSettings& settings, int32_t index) {
  switch (index) {
    case host::kIntlDateSeparator: return HostValue::Text(settings.dateSeparator);
    case host::kIntlTimeSeparator: return HostValue::Text(settings.timeSeparator);
    // The date order comes back as a number value, not a Boolean or text.
    case host::kIntlDateOrder: return HostValue::Number(settings.dateOrder);
    case host::kIntl24HourClock: return HostValue::Boolean(settings.clock24);
    case host::kIntlMonthLeadingZero: return HostValue::Boolean(settings.monthLeadingZero);
    case host::kIntlDayLeadingZero: return HostValue::Boolean(settings.dayLeadingZero);
    case host::kIntl4DigitYears: return HostValue::Boolean(settings.fourDigitYears);
    // Any index not listed gives the empty value.
    default: return HostValue();
  }
}

}  // namespace tagwell
