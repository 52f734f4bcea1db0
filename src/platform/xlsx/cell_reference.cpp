// Cell references: A1 names of cells and areas, sheet-prefixed references of
// defined names, and the A1 <-> R1C1 translation of formula text.
#include "platform/xlsx/cell_reference.h"

#include <cctype>
#include <charconv>

namespace tagwell::xlsx {
namespace {

// Bytes from 0x80 up count as name characters, so every byte of a UTF-8 encoded non-ASCII letter
// stays inside a name run instead of ending it.
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameChar(char c) {
  return IsLetter(c) || IsDigit(c) || c == '_' || c == '.' || c == '\\' || static_cast<unsigned char>(c) >= 0x80;
}
// Only ASCII letters change case; every other byte, UTF-8 bytes included, passes through
// unchanged.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Reads digits into a number (capped); the count of digits read.
size_t ReadNumber(std::string_view s, size_t pos, int64_t& value) {
  size_t i = pos;
  value = 0;
  while (i < s.size() && IsDigit(s[i])) {
    // Once the value reaches 100000000, further digits are still counted but no longer added. The
    // value therefore stays below 10^9 and cannot overflow, and an overlong number fails any later
    // range check instead of wrapping.
    if (value < 100000000) value = value * 10 + (s[i] - '0');
    ++i;
  }
  return i - pos;
}

// One part of an R1C1 reference: "R", "R5", "R[-2]" (and the same with C).
struct R1C1Part {
  bool present = false;
  bool absolute = false;
  int64_t value = 0;  // absolute number or relative offset
};

// Returns the count of characters read, or 0 when the letter is missing or a bracket is malformed.
// A bare letter gives relative offset 0 (the base's own row or column), digits give an absolute
// number, and brackets give a signed offset: "R[-2]" reads as relative -2 with length 5.
size_t ReadR1C1Part(std::string_view s, size_t pos, char letter, R1C1Part& part) {
  if (pos >= s.size() || Upper(s[pos]) != letter) return 0;
  size_t i = pos + 1;
  part = {true, false, 0};
  if (i < s.size() && s[i] == '[') {
    size_t j = i + 1;
    bool negative = false;
    if (j < s.size() && (s[j] == '-' || s[j] == '+')) negative = s[j++] == '-';
    int64_t v = 0;
    const size_t n = ReadNumber(s, j, v);
    // The check needs a character at j + n, so an unclosed "R[3" or an empty "R[]" is rejected
    // rather than read past the end.
    if (n == 0 || j + n >= s.size() || s[j + n] != ']') return 0;
    part.value = negative ? -v : v;
    return j + n + 1 - pos;
  }
  int64_t v = 0;
  const size_t n = ReadNumber(s, i, v);
  if (n > 0) {
    part.absolute = true;
    part.value = v;
  }
  return i + n - pos;
}

struct R1C1Token {
  R1C1Part row, column;
  size_t length = 0;
};

// Either part may be missing, but not both: "R2C3", "RC", "R[1]" and "C5" are all tokens. The
// token is refused when a name character, '(' or '!' follows it, so "ROUND(", a longer name such
// as "Rate", or a sheet prefix "R1!" is not read as a reference.
std::optional<R1C1Token> ReadR1C1Token(std::string_view s, size_t pos) {
  R1C1Token t;
  size_t i = pos + ReadR1C1Part(s, pos, 'R', t.row);
  i += ReadR1C1Part(s, i, 'C', t.column);
  if (i == pos) return std::nullopt;
  if (i < s.size() && (IsNameChar(s[i]) || s[i] == '(' || s[i] == '!')) return std::nullopt;
  t.length = i - pos;
  return t;
}

// A relative part is added to the base. At base row 5, "R[-2]" resolves to 3, while "R[-5]" gives
// 0 and fails, as does anything past the limit.
bool Resolve(const R1C1Part& part, int32_t base, int32_t limit, int32_t& out) {
  const int64_t v = part.absolute ? part.value : int64_t{base} + part.value;
  if (v < 1 || v > limit) return false;
  out = static_cast<int32_t>(v);
  return true;
}

void AppendRowPart(std::string& out, const R1C1Part& p, int32_t value) {
  if (p.absolute) out += '$';
  out += std::to_string(value);
}
void AppendColumnPart(std::string& out, const R1C1Part& p, int32_t value) {
  if (p.absolute) out += '$';
  out += ColumnName(value);
}

// An A1 reference token: "$B$7", "B7", or the halves of "A:C" and "2:5".
struct A1Part {
  bool columnAbsolute = false, rowAbsolute = false;
  int32_t column = 0, row = 0;  // 0 when absent
  size_t length = 0;
};

// Returns a part with length 0 when the text is not a reference. Up to four letters are counted
// only to reject runs longer than three, so "Sheet" fails while "B" alone is a whole-column half.
// "$B$7" gives column 2 and row 7, both absolute, with length 4; "5" gives row 5 without a column.
A1Part ReadA1Part(std::string_view s, size_t pos) {
  A1Part p;
  size_t i = pos;
  if (i < s.size() && s[i] == '$') {
    p.columnAbsolute = true;
    ++i;
  }
  size_t letters = 0;
  while (i + letters < s.size() && IsLetter(s[i + letters]) && letters < 4) ++letters;
  if (letters > 0 && letters <= 3) {
    p.column = ColumnNumber(s.substr(i, letters));
    if (p.column == 0) return {};
    i += letters;
  } else if (letters > 3) {
    return {};
  } else if (p.columnAbsolute) {
    // "$5" is an absolute row without a column.
    p.columnAbsolute = false;
    p.rowAbsolute = true;
  }
  // A '$' before the row is taken only after a column; in "$5" it was already consumed above as
  // the row's marker.
  if (i < s.size() && s[i] == '$' && p.column != 0) {
    p.rowAbsolute = true;
    ++i;
  }
  int64_t row = 0;
  const size_t digits = ReadNumber(s, i, row);
  if (digits > 0) {
    if (row < 1 || row > host::kMaxRows) return {};
    p.row = static_cast<int32_t>(row);
    i += digits;
  } else if (p.rowAbsolute && p.column != 0) {
    return {};
  }
  if (p.column == 0 && p.row == 0) return {};
  p.length = i - pos;
  return p;
}

// A relative row equal to the base is written as a bare "R". At base 5, relative row 7 gives
// "R[2]" and absolute row 7 gives "R7"; columns below follow the same rule.
void AppendR1C1Row(std::string& out, bool absolute, int32_t row, int32_t base) {
  out += 'R';
  if (absolute) {
    out += std::to_string(row);
  } else if (row != base) {
    out += "[" + std::to_string(row - base) + "]";
  }
}
void AppendR1C1Column(std::string& out, bool absolute, int32_t column, int32_t base) {
  out += 'C';
  if (absolute) {
    out += std::to_string(column);
  } else if (column != base) {
    out += "[" + std::to_string(column - base) + "]";
  }
}

// Copies a quoted run ("..." or '...', with doubled quotes inside) and returns the position after it.
size_t CopyQuoted(std::string_view s, size_t pos, std::string& out) {
  const char quote = s[pos];
  size_t i = pos + 1;
  while (i < s.size()) {
    if (s[i] == quote) {
      if (i + 1 < s.size() && s[i + 1] == quote) {
        i += 2;
        continue;
      }
      ++i;
      break;
    }
    ++i;
  }
  // Without a closing quote the loop stops at the end of the text, so the whole rest is copied and
  // s.size() is returned.
  out.append(s.substr(pos, i - pos));
  return i;
}

}  // namespace

// Letters form a bijective base 26: "AB" is 1 * 26 + 2 = 28. More than three letters, a
// non-letter, or a number beyond host::kMaxColumns gives 0.
int32_t ColumnNumber(std::string_view letters) {
  if (letters.empty() || letters.size() > 3) return 0;
  int32_t n = 0;
  for (char c : letters) {
    if (!IsLetter(c)) return 0;
    n = n * 26 + (Upper(c) - 'A' + 1);
  }
  return n <= host::kMaxColumns ? n : 0;
}

// The inverse of ColumnNumber. For 28, (28 - 1) % 26 = 1 gives 'B', then 27 / 26 = 1 gives 'A', so
// the result is "AB". A column of 0 or less gives "".
std::string ColumnName(int32_t column) {
  std::string name;
  while (column > 0) {
    const int32_t d = (column - 1) % 26;
    name.insert(name.begin(), static_cast<char>('A' + d));
    column = (column - 1) / 26;
  }
  return name;
}

// Builds the letters as ColumnName does, but in reverse into a small buffer, then appends them
// backwards without a temporary string. Row 7, column 28 appends "AB7". The 12-character digit
// buffer fits any int32_t, sign included.
void AppendCellName(std::string& out, int32_t row, int32_t column) {
  char buf[4];
  int n = 0;
  for (int32_t c = column; c > 0; c = (c - 1) / 26) buf[n++] = static_cast<char>('A' + (c - 1) % 26);
  while (n > 0) out += buf[--n];
  char digits[12];
  const auto result = std::to_chars(digits, digits + sizeof digits, row);
  out.append(digits, result.ptr);
}

std::string CellName(int32_t row, int32_t column) {
  std::string out;
  AppendCellName(out, row, column);
  return out;
}

// Both row and column must be present and the whole text used, so "B", "7" or "B7x" give nothing.
// The pair is (row, column).
std::optional<std::pair<int32_t, int32_t>> ParseCell(std::string_view text) {
  const A1Part p = ReadA1Part(text, 0);
  if (p.length != text.size() || p.row == 0 || p.column == 0) return std::nullopt;
  return std::make_pair(p.row, p.column);
}

// The first part must end exactly at the colon. "A:C" spans all rows, "2:5" spans all columns, and
// two full cells give their rectangle; a mix such as "A1:C" fails. Reversed corners are put in
// order, so "C3:A1" gives rows 1 to 3 and columns 1 to 3.
std::optional<CellArea> ParseArea(std::string_view text) {
  const size_t colon = text.find(':');
  const A1Part a = ReadA1Part(text, 0);
  if (a.length == 0) return std::nullopt;
  if (colon == std::string_view::npos) {
    if (a.length != text.size() || a.row == 0 || a.column == 0) return std::nullopt;
    return CellArea{a.row, a.column, a.row, a.column};
  }
  if (a.length != colon) return std::nullopt;
  const A1Part b = ReadA1Part(text, colon + 1);
  if (b.length == 0 || colon + 1 + b.length != text.size()) return std::nullopt;
  CellArea area;
  if (a.row == 0 && b.row == 0 && a.column && b.column) {
    area = {1, a.column, host::kMaxRows, b.column};
  } else if (a.column == 0 && b.column == 0) {
    area = {a.row, 1, b.row, host::kMaxColumns};
  } else if (a.row && a.column && b.row && b.column) {
    area = {a.row, a.column, b.row, b.column};
  } else {
    return std::nullopt;
  }
  if (area.firstRow > area.lastRow) std::swap(area.firstRow, area.lastRow);
  if (area.firstColumn > area.lastColumn) std::swap(area.firstColumn, area.lastColumn);
  return area;
}

// Empty pieces from doubled spaces are skipped, and malformed areas are dropped without failing
// the rest of the list.
std::vector<CellArea> ParseAreaList(std::string_view text) {
  std::vector<CellArea> areas;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) {
      if (auto area = ParseArea(text.substr(start, end - start))) areas.push_back(*area);
    }
    start = end + 1;
  }
  return areas;
}

// Full-height areas are checked first, so an area covering the whole sheet comes out in column
// form. With absolute set, rows 2 to 5 of columns 1 to 3 give "$A$2:$C$5"; a single cell gets no
// colon.
std::string AreaName(const CellArea& area, bool absolute) {
  const std::string d = absolute ? "$" : "";
  if (area.firstRow == 1 && area.lastRow == host::kMaxRows) {
    return d + ColumnName(area.firstColumn) + ":" + d + ColumnName(area.lastColumn);
  }
  if (area.firstColumn == 1 && area.lastColumn == host::kMaxColumns) {
    return d + std::to_string(area.firstRow) + ":" + d + std::to_string(area.lastRow);
  }
  std::string out = d + ColumnName(area.firstColumn) + d + std::to_string(area.firstRow);
  if (area.lastRow != area.firstRow || area.lastColumn != area.firstColumn) {
    out += ":" + d + ColumnName(area.lastColumn) + d + std::to_string(area.lastRow);
  }
  return out;
}

std::string QuotedSheet(std::string_view sheet) {
  // A plain name must not be empty, must not start with a digit, and may hold only name characters
  // other than '.'.
  bool plain = !sheet.empty() && !IsDigit(sheet.front());
  for (char c : sheet) {
    if (!IsNameChar(c) || c == '.') plain = false;
  }
  // A name that reads as a cell or an R1C1 reference needs the quotes too.
  if (plain && (ParseCell(sheet) || ReadR1C1Token(sheet, 0))) plain = false;
  if (plain) return std::string(sheet);
  std::string out = "'";
  for (char c : sheet) {
    out += c;
    // Apostrophes inside are doubled, so "Bob's" becomes 'Bob''s'.
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

// A leading "=" is dropped. A quoted name has its doubled apostrophes undone, and an unquoted name
// runs up to the first '!'.
std::optional<SheetAreas> ParseSheetReference(std::string_view text) {
  if (!text.empty() && text.front() == '=') text.remove_prefix(1);
  SheetAreas result;
  size_t pos = 0;
  if (!text.empty() && text.front() == '\'') {
    size_t i = 1;
    for (; i < text.size(); ++i) {
      if (text[i] == '\'') {
        if (i + 1 < text.size() && text[i + 1] == '\'') {
          result.sheet += '\'';
          ++i;
          continue;
        }
        break;
      }
      result.sheet += text[i];
    }
    // After an unterminated quote, i equals text.size(), so pos lies past the end and the '!'
    // check below fails.
    pos = i + 1;
  } else {
    const size_t bang = text.find('!');
    if (bang == std::string_view::npos) return std::nullopt;
    result.sheet = std::string(text.substr(0, bang));
    pos = bang;
  }
  if (pos >= text.size() || text[pos] != '!') return std::nullopt;
  std::string_view rest = text.substr(pos + 1);
  // Several areas of one sheet are separated by commas, each with the prefix again.
  size_t start = 0;
  // The loop runs while start <= rest.size(), so an empty rest or a trailing comma yields an empty
  // piece that fails ParseArea, and with it the whole reference. Whatever precedes a piece's last
  // '!' is dropped: "=Sheet1!$A$1:$B$2,Sheet1!$D$4" gives sheet "Sheet1" with areas A1:B2 and D4.
  while (start <= rest.size()) {
    size_t end = rest.find(',', start);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view piece = rest.substr(start, end - start);
    const size_t bang = piece.rfind('!');
    if (bang != std::string_view::npos) piece = piece.substr(bang + 1);
    const auto area = ParseArea(piece);
    if (!area) return std::nullopt;
    result.areas.push_back(*area);
    start = end + 1;
  }
  if (result.areas.empty()) return std::nullopt;
  return result;
}

// Strings and quoted sheet names are copied unchanged. A token counts only at the start of a word,
// so "SUMR1" is left alone. One failing reference makes the whole formula fail.
std::optional<std::string> R1C1ToA1(std::string_view s, int32_t row, int32_t column) {
  std::string out;
  out.reserve(s.size() + 8);
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '"' || c == '\'') {
      i = CopyQuoted(s, i, out);
      continue;
    }
    const bool startsToken = i == 0 || !IsNameChar(s[i - 1]);
    if (startsToken && (Upper(c) == 'R' || Upper(c) == 'C')) {
      if (auto first = ReadR1C1Token(s, i)) {
        std::optional<R1C1Token> second;
        size_t end = i + first->length;
        // If what follows ':' is not a token, end stays before the colon, and the colon is later
        // copied as plain text.
        if (end < s.size() && s[end] == ':') {
          second = ReadR1C1Token(s, end + 1);
          if (second) end += 1 + second->length;
        }
        const R1C1Token& a = *first;
        const R1C1Token& b = second ? *second : *first;
        int32_t r1 = 0, c1 = 0, r2 = 0, c2 = 0;
        // At row 5, column 2, "R[-2]C:R[-1]C" becomes "B3:B4"; relative parts get no '$'.
        if (a.row.present && a.column.present && b.row.present && b.column.present) {
          if (!Resolve(a.row, row, host::kMaxRows, r1) || !Resolve(a.column, column, host::kMaxColumns, c1) ||
              !Resolve(b.row, row, host::kMaxRows, r2) || !Resolve(b.column, column, host::kMaxColumns, c2)) {
            return std::nullopt;
          }
          AppendColumnPart(out, a.column, c1);
          AppendRowPart(out, a.row, r1);
          if (second) {
            out += ':';
            AppendColumnPart(out, b.column, c2);
            AppendRowPart(out, b.row, r2);
          }
        } else if (a.row.present && !a.column.present && b.row.present && !b.column.present) {
          if (!Resolve(a.row, row, host::kMaxRows, r1) || !Resolve(b.row, row, host::kMaxRows, r2)) return std::nullopt;
          AppendRowPart(out, a.row, r1);
          out += ':';
          AppendRowPart(out, b.row, r2);
        } else if (!a.row.present && a.column.present && !b.row.present && b.column.present) {
          if (!Resolve(a.column, column, host::kMaxColumns, c1) || !Resolve(b.column, column, host::kMaxColumns, c2)) {
            return std::nullopt;
          }
          AppendColumnPart(out, a.column, c1);
          out += ':';
          AppendColumnPart(out, b.column, c2);
        } else {
          return std::nullopt;
        }
        i = end;
        continue;
      }
    }
    // Names are copied whole so their inner letters are not examined again. A name directly
    // followed by '(' is a function and is upper-cased: "sum(" becomes "SUM(".
    if (startsToken && (IsLetter(c) || c == '_' || c == '\\')) {
      size_t j = i;
      while (j < s.size() && IsNameChar(s[j])) ++j;
      const bool function = j < s.size() && s[j] == '(';
      for (size_t k = i; k < j; ++k) out += function ? Upper(s[k]) : s[k];
      i = j;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

// Never fails: text that is not a reference is copied as it stands.
std::string A1ToR1C1(std::string_view s, int32_t row, int32_t column) {
  std::string out;
  out.reserve(s.size() + 8);
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '"' || c == '\'') {
      i = CopyQuoted(s, i, out);
      continue;
    }
    // A character after '$' does not start a token, because the '$' itself began the token being
    // read.
    const bool startsToken = i == 0 || (!IsNameChar(s[i - 1]) && s[i - 1] != '$');
    if (startsToken && (IsLetter(c) || c == '$' || IsDigit(c))) {
      const A1Part a = ReadA1Part(s, i);
      size_t end = i + a.length;
      // A reference followed by a name character, '(' or '!' belongs to something else: "LOG10("
      // is a function and "Q1!" a sheet prefix, not cells.
      const bool followedOk = a.length > 0 && (end >= s.size() || (!IsNameChar(s[end]) && s[end] != '(' && s[end] != '!'));
      if (followedOk) {
        A1Part b;
        const bool pair = end < s.size() && s[end] == ':' && (b = ReadA1Part(s, end + 1)).length > 0;
        // At row 5, column 2, "B3" becomes "R[-2]C" and "$A$1" becomes "R1C1". If what follows ':'
        // is not a full cell, only the first cell is translated here.
        if (a.row && a.column) {
          AppendR1C1Row(out, a.rowAbsolute, a.row, row);
          AppendR1C1Column(out, a.columnAbsolute, a.column, column);
          if (pair && b.row && b.column) {
            out += ':';
            AppendR1C1Row(out, b.rowAbsolute, b.row, row);
            AppendR1C1Column(out, b.columnAbsolute, b.column, column);
            end += 1 + b.length;
          }
          i = end;
          continue;
        }
        // A column pair collapses to one part when both ends are equal. At column 2, "B:B" gives
        // "C" and "$A:C" gives "C1:C[1]"; row pairs below work the same way.
        if (pair && a.column && !a.row && b.column && !b.row) {
          AppendR1C1Column(out, a.columnAbsolute, a.column, column);
          if (b.column != a.column || b.columnAbsolute != a.columnAbsolute) {
            out += ':';
            AppendR1C1Column(out, b.columnAbsolute, b.column, column);
          }
          i = end + 1 + b.length;
          continue;
        }
        if (pair && a.row && !a.column && b.row && !b.column) {
          AppendR1C1Row(out, a.rowAbsolute, a.row, row);
          if (b.row != a.row || b.rowAbsolute != a.rowAbsolute) {
            out += ':';
            AppendR1C1Row(out, b.rowAbsolute, b.row, row);
          }
          i = end + 1 + b.length;
          continue;
        }
      }
      // A number that is not part of a row pair, such as "15" or "1.5", is copied as it stands.
      if (IsDigit(c)) {  // a number: copy its digits
        while (i < s.size() && (IsDigit(s[i]) || s[i] == '.')) out += s[i++];
        continue;
      }
      // Any other word is copied whole so that a cell-like tail inside it is not translated. A
      // lone '$' falls through and is copied as one character.
      if (c != '$') {
        while (i < s.size() && IsNameChar(s[i])) out += s[i++];
        continue;
      }
    }
    out += c;
    ++i;
  }
  return out;
}

}  // namespace tagwell::xlsx
