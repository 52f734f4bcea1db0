// Cell comments: parsing the comments part and its VML drawing, and writing
// both (the VML keeps each note's box, visibility and gradient fill).
#include "platform/xlsx/comments_part.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include <pugixml.hpp>

#include "platform/xlsx/package.h"
#include "platform/xlsx/cell_reference.h"
#include "platform/xlsx/shared_strings.h"
#include "support/text.h"

namespace tagwell::xlsx {
namespace {

// The int holds red in its lowest byte, so 0x0000FF gives "#ff0000".
std::string HexColor(int32_t rgb) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
  return buf;
}

// "%g" keeps up to six significant digits: 108 gives "108pt" and 1.5 gives "1.5pt".
std::string Points(double value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%gpt", value);
  return buf;
}

// "width:108pt" inside a VML style attribute.
double StyleLength(std::string_view style, std::string_view key, double fallback) {
  // Only the first "key:" counts, and atof stops at the unit, so "width:108pt;height:60pt" gives
  // 108 for width. Text that is not a number gives 0; a missing key gives the fallback.
  const size_t at = style.find(std::string(key) + ":");
  if (at == std::string_view::npos) return fallback;
  return std::atof(std::string(style.substr(at + key.size() + 1)).c_str());
}

// Bold and italic are written only when set and true. A missing size becomes 9 and a missing name
// becomes Tahoma.
void AppendRunProperties(std::string& out, const HostFont& font) {
  out += "<rPr>";
  if (font.bold.value_or(false)) out += "<b/>";
  if (font.italic.value_or(false)) out += "<i/>";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", font.size.value_or(9));
  out += "<sz val=\"";
  out += buf;
  out += "\"/>";
  // Color indexes 1 to 56 are written as indexed 8 to 63 (3 becomes 10), the inverse of the i - 7
  // read in ParseComments. Otherwise an RGB color is written as opaque "FF" plus RRGGBB, and with
  // neither, a fixed indexed value is written.
  if (font.colorIndex && *font.colorIndex >= 1 && *font.colorIndex <= 56) {
    out += "<color indexed=\"" + std::to_string(*font.colorIndex + 7) + "\"/>";
  } else if (font.color) {
    std::snprintf(buf, sizeof buf, "FF%02X%02X%02X", *font.color & 0xFF, (*font.color >> 8) & 0xFF,
                  (*font.color >> 16) & 0xFF);
    out += std::string("<color rgb=\"") + buf + "\"/>";
  } else {
    out += "<color indexed=\"81\"/>";
  }
  out += "<rFont val=\"";
  AppendEscaped(out, ToUtf8(font.name.value_or(u"Tahoma")));
  out += "\"/><family val=\"2\"/></rPr>";
}

}  // namespace

std::u16string CommentData::Text() const {
  std::u16string text;
  for (const auto& run : runs) text += run.text;
  return text;
}

// The whole text becomes one run in the first run's font, or in a default font when there were no
// runs.
void CommentData::SetText(std::u16string_view text) {
  HostFont font = runs.empty() ? HostFont{} : runs.front().font;
  runs.assign(1, CommentRun{std::u16string(text), font});
}

// start is 1-based and both ends are clamped to the text, so for "Hello", start 2 with length 3
// changes "ell". A length of 0 or less changes nothing. Positions count UTF-16 code units.
void CommentData::ApplyFont(int32_t start, int32_t length, const HostFont& font) {
  const std::u16string text = Text();
  const auto total = static_cast<int64_t>(text.size());
  const int64_t from = std::clamp<int64_t>(int64_t{start} - 1, 0, total);
  const int64_t to = std::clamp<int64_t>(from + std::max(length, 0), from, total);
  if (from == to) return;
  // Per-character fonts, then runs of equal fonts again.
  std::vector<HostFont> fonts;
  for (const auto& run : runs) fonts.insert(fonts.end(), run.text.size(), run.font);
  // Only the fields set in font override; unset fields keep each character's own value.
  for (int64_t i = from; i < to; ++i) {
    HostFont& f = fonts[static_cast<size_t>(i)];
    if (font.name) f.name = font.name;
    if (font.size) f.size = font.size;
    if (font.bold) f.bold = font.bold;
    if (font.italic) f.italic = font.italic;
    if (font.colorIndex) f.colorIndex = font.colorIndex;
    if (font.color) f.color = font.color;
  }
  // Runs are rebuilt from the per-character fonts, merging neighbours with equal fonts, so runs
  // with empty text disappear.
  runs.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (runs.empty() || !(runs.back().font == fonts[i])) runs.push_back({u"", fonts[i]});
    runs.back().text += text[i];
  }
}

// Comments are appended to out. A comment whose ref is not a cell is skipped, and an authorId
// outside the author list leaves the author at its default.
bool ParseComments(const std::string& xml, const std::string* vml, const std::string& partName,
                   std::vector<CommentData>& out, std::string& error) {
  pugi::xml_document doc;
  if (!ParseXml(doc, xml, partName, error)) return false;
  const pugi::xml_node root = doc.document_element();
  std::vector<std::u16string> authors;
  for (pugi::xml_node a : Child(root, "authors").children()) authors.push_back(FromUtf8(a.child_value()));
  for (pugi::xml_node c : Child(root, "commentList").children()) {
    if (LocalName(c) != "comment") continue;
    const auto cell = ParseCell(c.attribute("ref").value());
    if (!cell) continue;
    CommentData data;
    data.row = cell->first;
    data.column = cell->second;
    const uint32_t author = c.attribute("authorId").as_uint();
    if (author < authors.size()) data.author = authors[author];
    // A bare t gives a run without a font. An r run takes its font from rPr, where b or i without
    // val means true.
    for (pugi::xml_node part : Child(c, "text").children()) {
      if (LocalName(part) == "t") {
        data.runs.push_back({FromUtf8(DecodeCellText(part.child_value())), {}});
      } else if (LocalName(part) == "r") {
        CommentRun run;
        run.text = FromUtf8(DecodeCellText(Child(part, "t").child_value()));
        const pugi::xml_node pr = Child(part, "rPr");
        if (pugi::xml_node n = Child(pr, "rFont")) run.font.name = FromUtf8(n.attribute("val").value());
        if (pugi::xml_node n = Child(pr, "sz")) run.font.size = n.attribute("val").as_double();
        if (Child(pr, "b")) run.font.bold = Child(pr, "b").attribute("val").as_bool(true);
        if (Child(pr, "i")) run.font.italic = Child(pr, "i").attribute("val").as_bool(true);
        // Only indexed colors 8 to 63 are kept, as index 1 to 56; RGB colors in the file are not
        // read.
        if (pugi::xml_node n = Child(pr, "color"); n.attribute("indexed")) {
          const int32_t i = n.attribute("indexed").as_int();
          if (i >= 8 && i < 64) run.font.colorIndex = i - 7;
        }
        data.runs.push_back(std::move(run));
      }
    }
    out.push_back(std::move(data));
  }
  if (vml == nullptr) return true;
  // The drawing is legacy markup that is not always well-formed XML; what it
  // does not tell stays at the defaults.
  // Its size is checked like any part's before it is parsed.
  if (!CheckTreeSize(*vml, partName, error)) return false;
  pugi::xml_document drawing;
  // A drawing that cannot be parsed still returns true, leaving visibility and size at their
  // defaults.
  if (!drawing.load_buffer(vml->data(), vml->size())) return true;
  // The comments by cell, so that each shape finds its own at once.
  std::multimap<std::pair<int32_t, int32_t>, size_t> byCell;
  // A multimap, because several comments may share one cell; each of them takes the same shape's
  // settings.
  for (size_t i = 0; i < out.size(); ++i) byCell.emplace(std::make_pair(out[i].row, out[i].column), i);
  for (pugi::xpath_node shape : drawing.select_nodes("//*[local-name()='shape']")) {
    const pugi::xml_node data = Child(shape.node(), "ClientData");
    if (!data) continue;
    // VML rows and columns count from 0, so 1 is added to match the comments' cells.
    const int32_t row = std::atoi(Child(data, "Row").child_value()) + 1;
    const int32_t column = std::atoi(Child(data, "Column").child_value()) + 1;
    const auto [first, last] = byCell.equal_range({row, column});
    for (auto it = first; it != last; ++it) {
      CommentData& c = out[it->second];
      // A note is visible exactly when its ClientData holds a Visible element, whatever that
      // element contains. Width and height come from the shape's style and keep their current
      // values when absent.
      c.visible = static_cast<bool>(Child(data, "Visible"));
      const std::string_view style = shape.node().attribute("style").value();
      c.width = StyleLength(style, "width", c.width);
      c.height = StyleLength(style, "height", c.height);
    }
  }
  return true;
}

// Each distinct author is listed once, in order of first appearance, and the map gives the index
// each comment's authorId refers to.
std::string SerializeComments(const std::vector<CommentData>& comments) {
  std::vector<std::u16string> authors;
  std::map<std::u16string, size_t> authorIds;
  for (const auto& c : comments) {
    if (authorIds.emplace(c.author, authors.size()).second) authors.push_back(c.author);
  }
  std::string out(kXmlDeclaration);
  out += "<comments xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><authors>";
  for (const auto& a : authors) {
    out += "<author>";
    AppendEscaped(out, ToUtf8(a));
    out += "</author>";
  }
  out += "</authors><commentList>";
  for (const auto& c : comments) {
    out += "<comment ref=\"" + CellName(c.row, c.column) + "\" authorId=\"" + std::to_string(authorIds[c.author]) +
           "\"><text>";
    for (const auto& run : c.runs) {
      out += "<r>";
      AppendRunProperties(out, run.font);
      // xml:space="preserve" keeps a run's leading and trailing spaces.
      out += "<t xml:space=\"preserve\">";
      AppendCellText(out, ToUtf8(run.text));
      out += "</t></r>";
    }
    // A comment without runs still gets an empty text element.
    if (c.runs.empty()) out += "<t></t>";
    out += "</text></comment>";
  }
  out += "</commentList></comments>";
  return out;
}

// drawingNumber goes into the idmap and numbers the shapes from drawingNumber * 1024 + 1. Drawing
// 1 thus has shapes _x0000_s1025, _x0000_s1026 and so on, one per comment in order.
std::string SerializeCommentsVml(const std::vector<CommentData>& comments, int32_t drawingNumber) {
  std::string out =
      "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
      "xmlns:x=\"urn:schemas-microsoft-com:office:excel\">"
      "<o:shapelayout v:ext=\"edit\"><o:idmap v:ext=\"edit\" data=\"" +
      std::to_string(drawingNumber) +
      "\"/></o:shapelayout>"
      "<v:shapetype id=\"_x0000_t202\" coordsize=\"21600,21600\" o:spt=\"202\" path=\"m,l,21600r21600,l21600,xe\">"
      "<v:stroke joinstyle=\"miter\"/><v:path gradientshapeok=\"t\" o:connecttype=\"rect\"/></v:shapetype>";
  int32_t shapeId = drawingNumber * 1024 + 1;
  for (const auto& c : comments) {
    // Without a gradient, the fill and its second color are the same fixed color.
    const std::string fill = c.gradient ? HexColor(c.gradient->color1) : "#ffffe1";
    out += "<v:shape id=\"_x0000_s" + std::to_string(shapeId++) +
           "\" type=\"#_x0000_t202\" style=\"position:absolute;margin-left:59.25pt;margin-top:1.5pt;width:" +
           Points(c.width).substr(0, Points(c.width).size()) + ";height:" + Points(c.height) + ";z-index:1" +
           (c.visible ? "" : ";visibility:hidden") + "\" fillcolor=\"" + fill + "\" o:insetmode=\"auto\">";
    if (c.gradient) {
      // Horizontal gradients run top to bottom (angle 0), vertical ones left to right.
      const int angle = c.gradient->style == 2 ? -90 : c.gradient->style == 3 ? -45 : c.gradient->style == 4 ? -135 : 0;
      const char* focus = c.gradient->variant == 2 ? "100%" : c.gradient->variant >= 3 ? "50%" : "0";
      out += "<v:fill color2=\"" + HexColor(c.gradient->color2) + "\" angle=\"" + std::to_string(angle) +
             "\" focus=\"" + focus + "\" type=\"gradient\"/>";
    } else {
      out += "<v:fill color2=\"#ffffe1\"/>";
    }
    // The anchor spans one column per 48pt of width and one row per 15pt of height, at least one
    // each: 108 by 60 gives 3 columns and 4 rows.
    const int32_t spanColumns = std::max(1, static_cast<int32_t>(std::ceil(c.width / 48)));
    const int32_t spanRows = std::max(1, static_cast<int32_t>(std::ceil(c.height / 15)));
    // The anchor's left column is c.column, one to the right of the cell's 0-based column, and its
    // top row sits one row above the cell's, never below 0. A note at B5 sized 108 by 60 anchors
    // at "2, 15, 3, 10, 5, 15, 7, 4". Row and Column are written 0-based, and Visible only for
    // shown notes, which are the forms ParseComments reads back.
    out += "<v:shadow on=\"t\" color=\"black\" obscured=\"t\"/><v:path o:connecttype=\"none\"/>"
           "<v:textbox style=\"mso-direction-alt:auto\"><div style=\"text-align:left\"></div></v:textbox>"
           "<x:ClientData ObjectType=\"Note\"><x:MoveWithCells/><x:SizeWithCells/><x:Anchor>" +
           std::to_string(c.column) + ", 15, " + std::to_string(std::max(0, c.row - 2)) + ", 10, " +
           std::to_string(c.column + spanColumns) + ", 15, " + std::to_string(std::max(0, c.row - 2) + spanRows) +
           ", 4</x:Anchor><x:AutoFill>False</x:AutoFill><x:Row>" + std::to_string(c.row - 1) + "</x:Row><x:Column>" +
           std::to_string(c.column - 1) + "</x:Column>" + (c.visible ? "<x:Visible/>" : "") +
           "</x:ClientData></v:shape>";
  }
  out += "</xml>";
  return out;
}

}  // namespace tagwell::xlsx
