// Tests of the worksheet functions tagwell_IsStringAnsi and tagwell_v1Genre:
// each value type, numeric texts, rounding halves to even, errors passed
// through, arrays answered with the same bounds, and the host check.

#include "tags/worksheet_functions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tags/genres.h"

namespace tagwell {
namespace {

// Each test starts from a loaded genre table, and ASSERT_EQ in SetUp stops the test if Load does
// not return status::kOk. The helpers pass true as the host flag, which the last test sets to
// false.
class WorksheetFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(genres_.Load(), status::kOk); }
  HostValue IsStringAnsi(const HostValue& value) const { return tagwell_IsStringAnsi(value, true); }
  HostValue V1Genre(const HostValue& value) const { return tagwell_v1Genre(value, true, genres_); }

  GenreTable genres_;
};

// One input value and the exact HostValue expected back, whether number, text, error or array.
struct Case {
  std::string name;
  HostValue in;
  HostValue out;
};

HostValue N(double v) { return HostValue::Number(v); }
HostValue T(std::u16string s) { return HostValue::Text(std::move(s)); }
HostValue E(int32_t code) { return ErrorValue(code); }

// In these cases text gives 1 when all its characters are below U+0080, so U+007F passes but
// U+0080 and U+0100 do not. Numbers, logicals and the empty value give 1, a date gives #VALUE, and
// an error comes back unchanged.
TEST_F(WorksheetFunctionsTest, IsStringAnsi) {
  const std::vector<Case> cases = {
      {"plain text", T(u"abc"), N(1)},
      {"accented text", T(u"caf\u00e9"), N(0)},
      {"U+007F then U+0080", T(u"\u007f\u0080"), N(0)},
      {"last character U+0100", T(u"ab\u0100"), N(0)},
      {"two spaces", T(u"  "), N(1)},
      {"empty text", T(u""), N(1)},
      {"number", N(5), N(1)},
      {"numeric text", T(u" 1,234.5 "), N(1)},
      {"logical", HostValue::Boolean(false), N(1)},
      {"empty", HostValue(), N(1)},
      {"date", HostValue::Date(45000.5), E(kErrorValue)},
      {"error passes", E(kErrorDiv0), E(kErrorDiv0)},
  };
  for (const Case& c : cases) EXPECT_EQ(IsStringAnsi(c.in), c.out) << c.name;
}

// Numbers are checked against 0..255 before rounding half to even, so 255.4 and -0.25 fail with
// #NUM, while 254.5 rounds to 254 and 17.5 to 18. Codes without a name give empty text. TRUE
// counts as -1 and FALSE as 0. Text that reads as a number is taken as a code. Other text is
// looked up as a name, trimmed and in any case, and gives its code, with #N/A for an unknown name
// and empty text for a blank one.
TEST_F(WorksheetFunctionsTest, V1Genre) {
  const std::vector<Case> cases = {
      {"code", N(17), T(u"Rock")},
      {"numeric text", T(u"17"), T(u"Rock")},
      {"half to even up", N(17.5), T(u"Techno")},
      {"half to even down", N(16.5), T(u"Reggae")},
      {"just below half", N(16.49), T(u"Reggae")},
      {"zero", N(0), T(u"Blues")},
      {"last genre", N(125), T(u"Dance Hall")},
      {"unnamed code", N(200), T(u"")},
      {"254.5 rounds to 254", N(254.5), T(u"")},
      {"255.4 is above 255", N(255.4), E(kErrorNum)},
      {"above 255", N(256), E(kErrorNum)},
      {"255.5 is above 255", N(255.5), E(kErrorNum)},
      {"below 0", N(-0.25), E(kErrorNum)},
      {"numeric text out of range", T(u"300"), E(kErrorNum)},
      {"TRUE is -1", HostValue::Boolean(true), E(kErrorNum)},
      {"FALSE is 0", HostValue::Boolean(false), T(u"Blues")},
      {"empty", HostValue(), T(u"")},
      {"name", T(u"rock"), N(17)},
      {"name with spaces around", T(u"  Rock  "), N(17)},
      {"name in any case", T(u"EURO-HOUSE"), N(124)},
      {"unknown name", T(u"Rocks"), E(kErrorNA)},
      {"blank text", T(u"   "), T(u"")},
      {"date", HostValue::Date(17), E(kErrorValue)},
      {"error passes", E(kErrorRef), E(kErrorRef)},
  };
  for (const Case& c : cases) EXPECT_EQ(V1Genre(c.in), c.out) << c.name;
}

// An array input gives an array with the same row and column bounds, each element answered as a
// single value would be: an error element passes through and a date becomes #VALUE.
TEST_F(WorksheetFunctionsTest, ArraysKeepTheirBounds) {
  HostArray in(0, 1, 3, 4);  // rows 0..1, columns 3..4
  in.Set(0, 3, N(17));
  in.Set(0, 4, T(u"Rock"));
  in.Set(1, 3, E(kErrorNA));
  in.Set(1, 4, HostValue::Date(1));  // element 1,4 a date

  const HostValue genres = V1Genre(HostValue::Array(in));
  ASSERT_TRUE(genres.IsArray());
  HostArray want(0, 1, 3, 4);
  want.Set(0, 3, T(u"Rock"));
  want.Set(0, 4, N(17));
  want.Set(1, 3, E(kErrorNA));
  want.Set(1, 4, E(kErrorValue));
  EXPECT_EQ(genres.AsArray(), want);

  const HostValue ansi = IsStringAnsi(HostValue::Array(in));
  HostArray wantAnsi(0, 1, 3, 4);
  wantAnsi.Set(0, 3, N(1));
  wantAnsi.Set(0, 4, N(1));
  wantAnsi.Set(1, 3, E(kErrorNA));
  wantAnsi.Set(1, 4, E(kErrorValue));
  EXPECT_EQ(ansi, HostValue::Array(wantAnsi));

  // An empty array stays an empty array.
  EXPECT_EQ(V1Genre(HostValue::Array(HostArray())), HostValue::Array(HostArray()));
}

// With the host flag false, both functions return one #N/A for the whole call, for arrays and
// error inputs too, rather than answering per element.
TEST_F(WorksheetFunctionsTest, OtherHostsGetNotAvailable) {
  HostArray in(1, 1, 1, 2);
  in.Set(1, 1, N(17));
  EXPECT_EQ(tagwell_IsStringAnsi(T(u"abc"), false), E(kErrorNA));
  EXPECT_EQ(tagwell_v1Genre(N(17), false, genres_), E(kErrorNA));
  EXPECT_EQ(tagwell_v1Genre(HostValue::Array(in), false, genres_), E(kErrorNA));
  EXPECT_EQ(tagwell_v1Genre(E(kErrorRef), false, genres_), E(kErrorNA));
}

}  // namespace
}  // namespace tagwell
