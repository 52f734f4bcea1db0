// Help topics from the HTML bundle beside the library: FILES/<topic>.htm, and
// the index whose first 2048 bytes carry the revision marker "/510.".

#include "core/help.h"

#include <fstream>
#include <sstream>
#include <cctype>
#include <cstring>

#include "core/addin.h"
#include "core/addin_state.h"
#include "support/dialogs.h"
#include "core/help_topics.h"
#include "core/module_paths.h"
#include "support/paths.h"
#include "support/text.h"

namespace tagwell {
namespace {

// Reads the whole file as raw bytes; false only when it cannot be opened, and `content` is then
// left as it was.
bool ReadFile(const std::u16string& path, std::string& content) {
  std::ifstream in(ToUtf8(path), std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  content = ss.str();
  return true;
}

}  // namespace

bool HelpFileMatchesVersion(int32_t revision) {
  const std::u16string& path = State().helpFilePath;
  if (path.empty()) return false;
  std::ifstream in(ToUtf8(path), std::ios::binary);
  if (!in) return false;
  std::string head(2048, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  // An index shorter than 2048 bytes fails even when it holds the marker; for revision 510 the
  // search is for "/510.".
  if (in.gcount() != 2048) return false;
  return head.find("/" + std::to_string(revision) + ".") != std::string::npos;
}

void ShowHelpTopic(int32_t n) {
  AddInState& s = State();
  if (n == 0) return;  // the terminal host keeps no help window open
  // An empty help path gets one attempt to fill the module paths before the checks below.
  if (s.helpFilePath.empty()) SetModulePaths();
  // Topic 0 already returned; a number out of range returns silently, while a valid number with no
  // bundle reports a configuration error.
  if (n < 0 || n >= kHelpTopicCount || s.helpFilePath.empty() || !PathExists(s.helpFilePath)) {
    if (n >= 0 && n < kHelpTopicCount) ReportConfigurationError(false);
    return;
  }
  // For topic 3 this is installFolder + "tagwell-help/FILES/Introduction.htm"; with an unknown
  // install folder ("") the path is relative.
  const std::u16string page = s.installFolder + kHelpBundleFolder + u"FILES/" + s.tables.helpTopics[n] + u".htm";
  std::string html;
  // Topics with empty names (2, 6, 7) skip the read and fall to the revision check like a missing
  // page.
  if (!s.tables.helpTopics[n].empty() && ReadFile(page, html)) {
    Screen().Print(page + u"\n\n" + FromUtf8(HtmlToText(html)));
    return;
  }
  // A bundle of this release lacking the page only warns; any other bundle is treated as a wrong
  // installation.
  if (HelpFileMatchesVersion(kModuleRevision)) {
    ShowMessage(u"Requested topic #" + FromUtf8(std::to_string(n)) + u" not found in help file",
                std::u16string(kProductName) + std::u16string(kWarningTitleSuffix), MessageIcon::Warning);
  } else {
    ReportConfigurationError(false);
  }
}

std::string HtmlToText(const std::string& html) {
  std::string out;
  // `space` defers a blank until the next visible character, so any run of whitespace becomes one
  // space and none is left before a line break.
  bool space = false;
  // Trims trailing spaces and adds at most one line break, never at the very start of the text.
  auto newline = [&] {
    while (!out.empty() && out.back() == ' ') out.pop_back();
    if (!out.empty() && out.back() != '\n') out += '\n';
    space = false;
  };
  size_t i = 0;
  while (i < html.size()) {
    const char c = html[i];
    if (c == '<') {
      const size_t end = html.find('>', i);
      // A '<' with no closing '>' ends the conversion; the rest of the page is dropped.
      if (end == std::string::npos) break;
      std::string tag = html.substr(i + 1, end - i - 1);
      const bool closing = !tag.empty() && tag[0] == '/';
      std::string name;
      for (size_t k = closing ? 1 : 0; k < tag.size() && std::isalnum(static_cast<unsigned char>(tag[k])); ++k) {
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(tag[k])));
      }
      if (!closing && (name == "script" || name == "style" || name == "head")) {
        const size_t close = html.find("</" + name, end);
        i = close == std::string::npos ? html.size() : html.find('>', close) + 1;
        // When the closing tag has no '>' after it, find returns npos and the +1 wraps to 0, which
        // is caught here as end of text.
        if (i == 0) i = html.size();
        continue;
      }
      // A comment's name is empty because '!' is not alphanumeric; the end marker is searched from
      // the '<', not from the first '>'.
      if (tag.rfind("!--", 0) == 0) {
        const size_t close = html.find("-->", i);
        i = close == std::string::npos ? html.size() : close + 3;
        continue;
      }
      static const char* const kBlocks[] = {"p", "br", "div", "h1", "h2", "h3", "h4", "li", "tr", "table",
                                            "ul", "ol", "pre", "dt", "dd", "title", "section"};
      for (const char* b : kBlocks) {
        if (name == b) {
          newline();
          if (!closing && name == "li") out += "- ";
          break;
        }
      }
      if (name == "td" || name == "th") {
        if (!out.empty() && out.back() != '\n') out += " | ";
      }
      i = end + 1;
      continue;
    }
    // An entity outside this set falls through and its '&' is copied as an ordinary character.
    if (c == '&') {
      static const std::pair<const char*, const char*> kEntities[] = {
          {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", " "}};
      bool matched = false;
      for (const auto& [entity, text] : kEntities) {
        if (html.compare(i, std::strlen(entity), entity) == 0) {
          out += text;
          i += std::strlen(entity);
          matched = true;
          break;
        }
      }
      if (matched) {
        space = false;
        continue;
      }
    }
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
      space = true;
      ++i;
      continue;
    }
    if (space && !out.empty() && out.back() != '\n') out += ' ';
    space = false;
    out += c;
    ++i;
  }
  // Ends a non-empty result with exactly one line break.
  newline();
  return out;
}

}  // namespace tagwell
