// The worksheet functions: host check, then each scalar (or each element of an
// array, keeping its bounds) through the function's own rule.

#include "tags/worksheet_functions.h"

#include <cmath>
#include <optional>
#include <string>

#include "support/native.h"

namespace tagwell {
namespace {

std::u16string_view TrimSpaces(std::u16string_view text) {
  const size_t first = text.find_first_not_of(u' ');
  if (first == std::u16string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(u' ') - first + 1);
}

// Applies a scalar rule to a value, or to every element of an array with the
// array's own bounds.
template <typename Rule>
HostValue Apply(const HostValue& argument, bool onSpreadsheet, Rule rule) {
  if (!onSpreadsheet) return ErrorValue(kErrorNA);
  if (!argument.IsArray()) return rule(argument);
  const HostArray& in = argument.AsArray();
  HostArray out(in.RowLower(), in.RowUpper(), in.ColumnLower(), in.ColumnUpper());
  for (int64_t r = in.RowLower(); r <= in.RowUpper(); ++r)
    for (int64_t c = in.ColumnLower(); c <= in.ColumnUpper(); ++c)
      out.Set(static_cast<int32_t>(r), static_cast<int32_t>(c),
              rule(in.At(static_cast<int32_t>(r), static_cast<int32_t>(c))));
  return HostValue::Array(std::move(out));
}

HostValue IsStringAnsiScalar(const HostValue& value) {
  switch (value.Type()) {
    case ValueType::kError: return value;
    case ValueType::kEmpty:
    case ValueType::kNumber:
    case ValueType::kBoolean: return HostValue::Number(1);
    case ValueType::kText: {
      const std::u16string& text = value.AsText();
      if (ReadAsNumber(text)) return HostValue::Number(1);
      return HostValue::Number(IsPlainAscii(TrimSpaces(text)));
    }
    default: return ErrorValue(kErrorValue);
  }
}

// The genre name of a code given as a number: #NUM! outside 0..255, else the
// name of the code rounded halves to even.
HostValue GenreNameOfNumber(double number, const GenreTable& genres) {
  if (std::isnan(number) || number < 0 || number > 255) return ErrorValue(kErrorNum);
  const auto code = static_cast<uint8_t>(std::nearbyint(number));
  return HostValue::Text(genres.NameOf(code));
}

HostValue V1GenreScalar(const HostValue& value, const GenreTable& genres) {
  switch (value.Type()) {
    case ValueType::kError: return value;
    case ValueType::kEmpty: return HostValue::Text(u"");
    case ValueType::kNumber: return GenreNameOfNumber(value.AsNumber(), genres);
    case ValueType::kBoolean: return GenreNameOfNumber(value.AsBoolean() ? -1 : 0, genres);
    case ValueType::kText: {
      const std::u16string& text = value.AsText();
      if (const std::optional<double> number = ReadAsNumber(text)) return GenreNameOfNumber(*number, genres);
      const std::u16string_view name = TrimSpaces(text);
      if (name.empty()) return HostValue::Text(u"");
      const uint8_t code = genres.CodeOf(name);
      if (code == GenreTable::kNoGenre) return ErrorValue(kErrorNA);
      return HostValue::Number(code);
    }
    default: return ErrorValue(kErrorValue);
  }
}

}  // namespace

HostValue tagwell_IsStringAnsi(const HostValue& StringArg, bool onSpreadsheet) {
  return Apply(StringArg, onSpreadsheet, IsStringAnsiScalar);
}

HostValue tagwell_v1Genre(const HostValue& v1Genre, bool onSpreadsheet, const GenreTable& genres) {
  return Apply(v1Genre, onSpreadsheet, [&genres](const HostValue& value) { return V1GenreScalar(value, genres); });
}

}  // namespace tagwell
