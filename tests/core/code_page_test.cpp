// The 8-bit code page check before commands, and the list of usable code pages.

#include <gtest/gtest.h>

#include <set>

#include "core/code_page.h"
#include "fake_host.h"
#include "support/codepages.h"
#include "tags/frame_catalogue.h"

namespace tagwell::testing {
namespace {

class CodePageTest : public ::testing::Test {
 protected:
  CoreEnvironment env;
};

TEST_F(CodePageTest, OnlyInstalledAsciiCompatibleCodePagesPass) {
  const uint32_t ansi = SystemCodePages().Info(kCodePageAnsi)->number;
  struct Case {
    uint32_t chosen;
    uint32_t expected;     // codePage afterwards
    uint32_t inForce;      // the code page whose size and name are taken
    uint8_t maxCharSize;
  } cases[] = {
      {932, 932, 932, 2},          // multi-byte, ASCII-compatible
      {1251, 1251, 1251, 1},
      {65001, 65001, 65001, 4},
      {kCodePageUtf7, 0, ansi, 1}, // UTF-7 is never used for tag text
      {kCodePageUtf16, 0, ansi, 1},
      {37, 0, ansi, 1},            // EBCDIC does not keep ASCII
      {20105, 0, ansi, 1},         // not installed
      {0, 0, ansi, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    VerifiedCodePage() = 0;
    State().codePage = c.chosen;
    RefreshCodePage();
    EXPECT_EQ(State().codePage, c.expected);
    EXPECT_EQ(VerifiedCodePage(), c.inForce);
    EXPECT_EQ(State().codePageMaxCharSize, c.maxCharSize);
    EXPECT_EQ(State().codePageName, SystemCodePages().Info(c.inForce)->name);
  }
}

TEST_F(CodePageTest, SymbolicOemAndMacStayUnresolved) {
  for (uint32_t symbolic : {kCodePageOem, kCodePageMac}) {
    State().codePage = symbolic;
    RefreshCodePage();
    EXPECT_EQ(State().codePage, symbolic);
    EXPECT_EQ(VerifiedCodePage(), SystemCodePages().Info(symbolic)->number);
  }
}

TEST_F(CodePageTest, ChoicesStartWithUnicodeThenTheResolvedSystemPages) {
  BuildCodePageChoices();
  const CodePageChoices& c = State().tables.codePageChoices.Get();
  ASSERT_GE(c.count, 2);
  ASSERT_EQ(c.names.size(), static_cast<size_t>(c.count) + 1);
  ASSERT_EQ(c.numbers.size(), c.names.size());
  ASSERT_EQ(c.maxCharSizes.size(), c.names.size());
  EXPECT_EQ(c.names[0], u"Unicode");
  EXPECT_EQ(c.numbers[0], 1200u);
  EXPECT_EQ(c.maxCharSizes[0], 2);
  EXPECT_EQ(c.numbers[1], SystemCodePages().Info(kCodePageAnsi)->number);
  EXPECT_EQ(c.numbers[2], SystemCodePages().Info(kCodePageMac)->number);
  // Every entry is an installed code page under its resolved number, listed once.
  std::set<uint32_t> seen;
  for (int i = 1; i <= c.count; ++i) {
    EXPECT_TRUE(seen.insert(c.numbers[i]).second) << c.numbers[i];
    const auto info = SystemCodePages().Info(c.numbers[i]);
    ASSERT_TRUE(info.has_value()) << c.numbers[i];
    EXPECT_EQ(c.names[i], info->name);
    EXPECT_EQ(c.maxCharSizes[i], info->maxCharSize);
  }
  EXPECT_FALSE(seen.count(1200));
  // Entries keep the order of the catalogue's list.
  const auto list = Catalogue().CodePageList();
  size_t at = 3;
  for (int i = 3; i <= c.count; ++i) {
    while (at < list.size() && list[at] != c.numbers[i]) ++at;
    EXPECT_LT(at, list.size()) << "out of order: " << c.numbers[i];
  }
}

}  // namespace
}  // namespace tagwell::testing
