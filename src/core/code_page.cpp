// The 8-bit code page check and the usable code page list. A code page qualifies
// for tag text only when it is installed and maps U+0020..U+007E to the same bytes.

#include "core/code_page.h"

#include <optional>

#include "core/addin_state.h"
#include "support/codepages.h"
#include "tags/frame_catalogue.h"

namespace tagwell {
namespace {

const std::u16string& AsciiProbeText() {
  static const std::u16string text = [] {
    std::u16string t;
    for (char16_t c = 0x20; c <= 0x7E; ++c) t.push_back(c);
    return t;
  }();
  return text;
}

// Converts the printable ASCII range to the code page and compares the bytes.
bool KeepsAscii(uint32_t codePage) {
  const std::u16string& probe = AsciiProbeText();
  const EncodedText bytes = SystemCodePages().ToBytes(probe, codePage, probe.size());
  bool same = bytes.bytes.size() == probe.size() && !bytes.usedDefaultChar;
  for (size_t i = 0; same && i < probe.size(); ++i) {
    same = static_cast<unsigned char>(bytes.bytes[i]) == probe[i];
  }
  return same;
}

}  // namespace

uint32_t& VerifiedCodePage() {
  static uint32_t verified = 0;
  return verified;
}

void RefreshCodePage() {
  AddInState& s = State();
  CodePages& cp = SystemCodePages();
  if (s.codePage == kCodePageUtf7) s.codePage = 0;

  std::optional<CodePageInfo> info;
  if (s.codePage != 0) {
    info = cp.Info(s.codePage);
    if (!info) s.codePage = 0;
  }
  if (s.codePage != 0 && info->number != VerifiedCodePage()) {
    if (KeepsAscii(s.codePage)) VerifiedCodePage() = info->number;
    else s.codePage = 0;
  }
  if (s.codePage == 0) {
    info = cp.Info(kCodePageAnsi);
    if (info) VerifiedCodePage() = info->number;
  }
  if (info) {
    s.codePageMaxCharSize = info->maxCharSize;
    s.codePageName = info->name;
  }
}

CodePageChoices MakeCodePageChoices() {
  CodePageChoices c;
  const auto list = Catalogue().CodePageList();
  c.numbers.assign(list.begin(), list.end());
  if (c.numbers.empty()) return CodePageChoices{};
  const size_t count = c.numbers.size() - 1;
  c.names.assign(c.numbers.size(), std::u16string());
  c.maxCharSizes.assign(c.numbers.size(), 0);
  c.names[0] = u"Unicode";
  c.maxCharSizes[0] = 2;

  CodePages& cp = SystemCodePages();
  size_t i = 0;
  for (size_t j = 1; j <= count; ++j) {
    const auto info = cp.Info(c.numbers[j]);
    if (!info) continue;
    // Later duplicates of the first three entries (as they stand now) are dropped.
    if (j >= 3 && (info->number == c.numbers[0] || info->number == c.numbers[1] ||
                   info->number == c.numbers[2])) {
      continue;
    }
    ++i;
    c.names[i] = info->name;
    c.maxCharSizes[i] = info->maxCharSize;
    c.numbers[i] = info->number;
  }
  c.names.resize(i + 1);
  c.maxCharSizes.resize(i + 1);
  c.numbers.resize(i + 1);
  c.count = static_cast<int32_t>(i);
  return c;
}

void BuildCodePageChoices() { State().tables.codePageChoices.Arm(MakeCodePageChoices); }

const CodePageChoices& OfferedCodePages() {
  if (!State().tables.codePageChoices.Armed()) BuildCodePageChoices();
  return State().tables.codePageChoices.Get();
}

bool QualifiesForTagText(uint32_t codePage) {
  if (codePage == kCodePageUtf7 || !SystemCodePages().Info(codePage)) return false;
  return KeepsAscii(codePage);
}

std::vector<TagTextCodePage> TagTextCodePages() {
  const CodePageChoices& c = Tables().codePageChoices.Get();
  std::vector<TagTextCodePage> pages;
  // Entry 0 is UTF-16, which never holds 8-bit text.
  for (int32_t i = 1; i <= c.count && static_cast<size_t>(i) < c.numbers.size(); ++i) {
    if (QualifiesForTagText(c.numbers[i])) pages.push_back({c.numbers[i], c.names[i]});
  }
  return pages;
}

uint32_t ChosenTagCodePage() { return State().codePage; }
void ChooseTagCodePageForRun(uint32_t codePage) { State().codePage = codePage; }

}  // namespace tagwell
