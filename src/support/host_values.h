// Values, constants and reference texts of the spreadsheet host's workbook model:
// the cell value (scalars and two-dimensional arrays with bounds), the host's
// numeric constants, and how the host reads typed input and numeric texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tagwell {

// Worksheet error values by their host error codes.
inline constexpr int32_t kErrorNull = 2000;   // #NULL!
inline constexpr int32_t kErrorDiv0 = 2007;   // #DIV/0!
inline constexpr int32_t kErrorValue = 2015;  // #VALUE!
inline constexpr int32_t kErrorRef = 2023;    // #REF!
inline constexpr int32_t kErrorName = 2029;   // #NAME?
inline constexpr int32_t kErrorNum = 2036;    // #NUM!
inline constexpr int32_t kErrorNA = 2042;     // #N/A

// The host's numeric constants, under the host's own meanings.
namespace host {
inline constexpr int32_t kWorksheetType = -4167;      // a sheet's Type for a worksheet; also "add a plain workbook"
inline constexpr int32_t kNone = -4142;               // no border line, no interior colour
inline constexpr int32_t kWindowStateNormal = -4143;  // neither maximised nor minimised
inline constexpr int32_t kWindowStateMaximized = -4137;
inline constexpr int32_t kWindowStateMinimized = -4140;
inline constexpr int32_t kWindowTypeWorkbook = 1;  // a window showing a workbook

// Cell border sides (every cell's own side, not the outer edge of a range).
inline constexpr int32_t kBorderLeft = -4131;
inline constexpr int32_t kBorderTop = -4160;
inline constexpr int32_t kBorderRight = -4152;
inline constexpr int32_t kBorderBottom = -4107;
inline constexpr int32_t kLineStyleContinuous = 1;
inline constexpr int32_t kBorderWeightHairline = 1;
inline constexpr int32_t kBorderWeightThin = 2;

inline constexpr int32_t kAlignRight = -4152;  // horizontal alignment "right"
inline constexpr int32_t kAlignGeneral = 1;    // the host's default horizontal alignment

inline constexpr int32_t kColorIndexAutomatic = -4105;  // font colour chosen by the host

inline constexpr int32_t kCursorDefault = -4143;
inline constexpr int32_t kCursorWait = 2;

inline constexpr int32_t kFileFormatTemplate = 17;  // SaveAs as a workbook template
inline constexpr int32_t kFileFormatWorkbook = 51;  // SaveAs as an ordinary workbook
inline constexpr int32_t kFolderPicker = 4;         // FileDialog type that picks a folder

// Indexes of the international settings (what each answers).
inline constexpr int32_t kIntlDateSeparator = 17;      // text, such as "/"
inline constexpr int32_t kIntlTimeSeparator = 18;      // text, such as ":"
inline constexpr int32_t kIntlDateOrder = 32;          // 0 month-day-year, 1 day-month-year, 2 year-month-day
inline constexpr int32_t kIntl24HourClock = 33;        // Boolean: true for a 24-hour clock
inline constexpr int32_t kIntlMonthLeadingZero = 41;   // Boolean: months shown with a leading zero
inline constexpr int32_t kIntlDayLeadingZero = 42;     // Boolean: days shown with a leading zero
inline constexpr int32_t kIntl4DigitYears = 43;        // Boolean: four-digit years

// The host's general failure of a range or object operation (for example a
// range write that the host refuses).
inline constexpr int32_t kObjectError = 1004;

inline constexpr int32_t kMaxCellText = 32767;  // characters a cell holds at most
inline constexpr int32_t kMaxRows = 1048576;    // rows of a worksheet
inline constexpr int32_t kMaxColumns = 16384;   // columns of a worksheet
inline constexpr int32_t kMaxSheetName = 31;    // characters of a sheet name
}  // namespace host

// The international settings a host reports through International.
struct InternationalSettings {
  std::u16string dateSeparator = u"/";
  std::u16string timeSeparator = u":";
  int32_t dateOrder = 0;  // 0 month-day-year, 1 day-month-year, 2 year-month-day
  bool clock24 = false;
  bool monthLeadingZero = false;
  bool dayLeadingZero = false;
  bool fourDigitYears = true;
};

class HostValue;
// One setting by its index (host::kIntl...): a text for the separators, a
// number for the date order, a Boolean for the flags; empty for other indexes.
HostValue InternationalSetting(const InternationalSettings& settings, int32_t index);

// A colour in the host's RGB form: red + 256 * green + 65536 * blue.
constexpr int32_t RgbColor(uint8_t red, uint8_t green, uint8_t blue) {
  return red | (green << 8) | (blue << 16);
}

enum class ValueType : uint8_t { kEmpty, kNumber, kText, kBoolean, kDate, kError, kArray };

class HostValue;

// A two-dimensional array of scalar values with lower and upper bounds in both
// dimensions, as the host hands over multi-cell values and worksheet-function
// arguments. A dimension whose upper bound is below its lower bound is empty.
class HostArray {
 public:
  HostArray() = default;  // no elements (bounds 1..0 in both dimensions)
  // All elements empty. The element count must fit in memory: callers size
  // arrays from real ranges.
  HostArray(int32_t rowLower, int32_t rowUpper, int32_t columnLower, int32_t columnUpper);

  int32_t RowLower() const { return rowLower_; }
  int32_t RowUpper() const { return rowUpper_; }
  int32_t ColumnLower() const { return columnLower_; }
  int32_t ColumnUpper() const { return columnUpper_; }
  int64_t RowCount() const;
  int64_t ColumnCount() const;
  bool Contains(int32_t row, int32_t column) const;
  // Same bounds in both dimensions.
  bool SameShape(const HostArray& other) const;

  // The element at (row, column) in the array's own bounds; an empty value
  // outside them.
  const HostValue& At(int32_t row, int32_t column) const;
  // Stores an element; false outside the bounds. An array cannot be an
  // element: it is stored as #VALUE!.
  bool Set(int32_t row, int32_t column, HostValue value);

  bool operator==(const HostArray& other) const;

 private:
  size_t IndexOf(int32_t row, int32_t column) const;

  int32_t rowLower_ = 1;
  int32_t rowUpper_ = 0;
  int32_t columnLower_ = 1;
  int32_t columnUpper_ = 0;
  std::vector<HostValue> elements_;  // row by row
};

// One value of the host: empty, a number, a text, a Boolean, a date (a day
// number since 30 December 1899 with the time of day as fraction, kept apart
// from plain numbers), an error value, or an array of scalar values.
class HostValue {
 public:
  HostValue() = default;  // empty
  static HostValue Number(double number);
  static HostValue Text(std::u16string text);
  static HostValue Boolean(bool value);
  static HostValue Date(double serial);
  static HostValue Error(int32_t code);
  static HostValue Array(HostArray array);

  ValueType Type() const;
  bool IsEmpty() const { return Type() == ValueType::kEmpty; }
  bool IsNumber() const { return Type() == ValueType::kNumber; }
  bool IsText() const { return Type() == ValueType::kText; }
  bool IsBoolean() const { return Type() == ValueType::kBoolean; }
  bool IsDate() const { return Type() == ValueType::kDate; }
  bool IsError() const { return Type() == ValueType::kError; }
  bool IsArray() const { return Type() == ValueType::kArray; }
  bool IsScalar() const { return !IsArray(); }

  // The number, or the day number of a date; 0 for every other type.
  double AsNumber() const;
  // The text; "" for every other type.
  const std::u16string& AsText() const;
  // The Boolean; false for every other type.
  bool AsBoolean() const;
  // The error code; 0 for every other type.
  int32_t ErrorCode() const;
  // The array; an empty array for every other type.
  const HostArray& AsArray() const;

  bool operator==(const HostValue& other) const = default;

 private:
  struct DateSerial {
    double serial;
    bool operator==(const DateSerial&) const = default;
  };
  struct ErrorCodeValue {
    int32_t code;
    bool operator==(const ErrorCodeValue&) const = default;
  };
  std::variant<std::monostate, double, std::u16string, bool, DateSerial, ErrorCodeValue, HostArray> data_;
};

// The worksheet error value with the given code (any code is kept).
HostValue ErrorValue(int32_t code);

// The literal of a standard error code ("#N/A" for 2042, ...); "" for others.
std::u16string_view ErrorLiteral(int32_t code);

// The value as the host's Value2 gives it: dates become their day numbers,
// also inside arrays; everything else is unchanged.
HostValue ToValue2(const HostValue& value);

// Decimal and thousands separators of the host's number reading.
struct NumberSeparators {
  char16_t decimal = u'.';
  char16_t thousands = u',';
};

// Reads a text as the host reads a number typed or passed as text: blanks
// around it, an optional sign, digits with the decimal separator and with
// thousands separators before each group of three digits of the whole part
// ("1,234,567" but not "1,5" or "1,2345"), an optional exponent
// ("e" or "E", optional sign, digits); a number in parentheses reads as its
// negative. Nothing when the text is not such a number or is out of range.
std::optional<double> ReadAsNumber(std::u16string_view text, NumberSeparators separators = {});

// Reads one typed entry (a command-line argument) as a cell takes it:
// "" gives the empty value; with blanks around it ignored, TRUE or FALSE in any
// letter case gives a Boolean, a standard error literal in any letter case
// (#NULL!, #DIV/0!, #VALUE!, #REF!, #NAME?, #NUM!, #N/A) its error value, and
// a text that ReadAsNumber accepts a number; anything else is the text as given
// (blanks kept).
HostValue ParseCellInput(std::u16string_view input);

// A rectangle of cells, 1-based and inclusive.
struct CellArea {
  int32_t firstRow = 1;
  int32_t firstColumn = 1;
  int32_t lastRow = 1;
  int32_t lastColumn = 1;
  bool operator==(const CellArea&) const = default;
};

// Whether the host accepts the text as a sheet name: 1 to 31 characters, none
// of [ ] : * ? / \, and no apostrophe at its start or end. Uniqueness within
// the workbook is the workbook's test.
bool IsValidSheetName(std::u16string_view name);

// Whether the host accepts the text as a defined name: 1 to 255 characters, the
// first a letter, "_" or "\", the others letters, digits, "_", "." or "\",
// and not readable as a cell reference ("A1", "R1C1", "R", "C").
bool IsValidDefinedName(std::u16string_view name);

// The sheet name as references write it: unchanged when it is a plain word,
// otherwise enclosed in apostrophes with inner apostrophes doubled
// ("'Bob''s list'").
std::u16string QuoteSheetName(std::u16string_view sheetName);

// The absolute R1C1 reference of an area as RefersToR1C1 gives it:
// "=Sheet1!R3C1:R3C33", a single cell "=Sheet1!R1C1", whole columns
// "=Sheet1!C5" or "=Sheet1!C1:C3", whole rows "=Sheet1!R2" or "=Sheet1!R2:R4".
std::u16string R1C1Reference(std::u16string_view sheetName, const CellArea& area);

}  // namespace tagwell
