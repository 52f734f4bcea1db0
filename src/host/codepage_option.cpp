// --codepage N|unicode for the commands that convert 8-bit tag text (read,
// write, playlist, info): checked against the code pages the options offer and
// put in force for the run only; the saved option stays as it is.

#include "host/codepage_option.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/code_page.h"
#include "support/codepages.h"
#include "support/text.h"

namespace tagwell {
namespace {

constexpr const char* kOptionName = "--codepage";
// "unicode" is UTF-8: UTF-16 cannot hold 8-bit text.
constexpr const char* kUnicodeWord = "unicode";

std::string g_codePage;  // as given

std::optional<uint32_t> ChosenCodePage(const std::string& given, const std::vector<TagTextCodePage>& pages) {
  if (EqualsNoCase(FromUtf8(given), FromUtf8(kUnicodeWord))) {
    return QualifiesForTagText(kCodePageUtf8) ? std::optional<uint32_t>(kCodePageUtf8) : std::nullopt;
  }
  if (given.empty() || given.size() > 5 || given.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  const auto number = static_cast<uint32_t>(std::stoul(given));
  if (number == kCodePageAnsi) return number;
  for (const TagTextCodePage& page : pages) {
    if (page.number == number) return number;
  }
  return std::nullopt;
}

void PrintChoices(const std::string& given, const std::vector<TagTextCodePage>& pages) {
  std::string text = "tagwell: " + std::string(kOptionName) + " " + given +
                     " is not a code page for 8-bit tag text; choose one of:\n";
  if (QualifiesForTagText(kCodePageUtf8)) text += "  " + std::string(kUnicodeWord) + "  UTF-8 (65001)\n";
  const auto ansi = SystemCodePages().Info(kCodePageAnsi);
  text += "  0        the locale's default";
  if (ansi) text += ", now " + std::to_string(ansi->number) + " \"" + ToUtf8(ansi->name) + "\"";
  text += "\n";
  for (const TagTextCodePage& page : pages) {
    std::string number = std::to_string(page.number);
    number.resize(std::max<size_t>(number.size(), 7), ' ');
    text += "  " + number + "  \"" + ToUtf8(page.name) + "\"\n";
  }
  std::fputs(text.c_str(), stderr);
}

}  // namespace

void DefineCodePageOption(CLI::App& sub) {
  sub.add_option(kOptionName, g_codePage,
                 "8-bit code page of tag text for this run: a Windows code page number (1251, 932, ...), 0 for "
                 "the locale's default, or unicode (UTF-8); default: the code page saved in the options, else "
                 "the locale's; a wrong value lists the choices")
      ->type_name("N|unicode");
}

bool ApplyCodePageOption(const CLI::App& chosen) {
  const CLI::Option* option = chosen.get_option_no_throw(kOptionName);
  if (option == nullptr) return true;
  if (option->count() > 0) {
    const std::vector<TagTextCodePage> pages = TagTextCodePages();
    const std::optional<uint32_t> number = ChosenCodePage(g_codePage, pages);
    if (!number) {
      PrintChoices(g_codePage, pages);
      return false;
    }
    ChooseTagCodePageForRun(*number);
  }
  // The saved code page, or this run's, is checked as before every command
  // that converts text: one that cannot hold tag text gives way to the locale's.
  RefreshCodePage();
  return true;
}

}  // namespace tagwell
