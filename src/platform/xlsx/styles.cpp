// The styles part: reading cell formats, deriving new fonts, fills, borders,
// number formats and xf entries (deduplicated), the palette (indexedColors)
// and the Normal style's font.
#include "platform/xlsx/styles.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/xlsx/package.h"
#include "support/text.h"

namespace tagwell::xlsx {
namespace {

// 56 colours written as 0xRRGGBB, in the order of palette positions 8 to 63. DefaultPalette splits
// them into bytes.
constexpr uint32_t kPalette[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000,
    0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF,
    0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000,
    0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966,
    0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};

// The colours of palette positions 0..7 that precede the 56 (ECMA-376 Part 1 §18.8.27).
constexpr const char* kSystemColors[8] = {"FF000000", "FFFFFFFF", "FFFF0000", "FF00FF00",
                                          "FF0000FF", "FFFFFF00", "FFFF00FF", "FF00FFFF"};

// Built-in number formats (ECMA-376 Part 1 §18.8.30).
const char* BuiltinFormat(uint32_t id) {
  // Ids not listed return nullptr, and NumberFormat then falls back to "General".
  switch (id) {
    case 0: return "General";
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    case 9: return "0%";
    case 10: return "0.00%";
    case 11: return "0.00E+00";
    case 12: return "# ?/?";
    case 13: return "# ?\?/?\?";
    case 14: return "m/d/yyyy";
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return "m/d/yyyy h:mm";
    case 37: return "#,##0 ;(#,##0)";
    case 38: return "#,##0 ;[Red](#,##0)";
    case 39: return "#,##0.00;(#,##0.00)";
    case 40: return "#,##0.00;[Red](#,##0.00)";
    case 45: return "mm:ss";
    case 46: return "[h]:mm:ss";
    case 47: return "mmss.0";
    case 48: return "##0.0E+0";
    case 49: return "@";
    default: return nullptr;
  }
}

// Any other side gives nullptr, and every caller treats that as "nothing to do".
const char* SideName(int32_t side) {
  switch (side) {
    case host::kBorderLeft: return "left";
    case host::kBorderTop: return "top";
    case host::kBorderRight: return "right";
    case host::kBorderBottom: return "bottom";
    default: return nullptr;
  }
}

// A missing element is off and an element without val is on, as with <b/>. Only "0" and "false"
// turn it off.
bool FlagOn(const pugi::xml_node& node) {
  if (!node) return false;
  const pugi::xml_attribute val = node.attribute("val");
  if (!val) return true;
  const std::string_view v = val.value();
  return v != "0" && v != "false";
}

// Reads red from the low byte and writes "FF" alpha then red, green and blue. For example,
// 0x0000FF gives "FFFF0000".
std::string HexRgb(int32_t rgb) {
  char buf[12];
  std::snprintf(buf, sizeof buf, "FF%02X%02X%02X", rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
  return buf;
}

// An eight-digit value loses its two alpha digits first. Any length other than six gives 0.
int32_t ParseHexRgb(std::string_view text) {
  if (text.size() == 8) text.remove_prefix(2);
  if (text.size() != 6) return 0;
  const unsigned long v = std::strtoul(std::string(text).c_str(), nullptr, 16);
  return RgbColor(static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v));
}

void SetVal(pugi::xml_node node, const char* value) {
  pugi::xml_attribute a = node.attribute("val");
  if (!a) a = node.append_attribute("val");
  a.set_value(value);
}

void SetAttr(pugi::xml_node node, const char* name, const char* value) {
  pugi::xml_attribute a = node.attribute(name);
  if (!a) a = node.append_attribute(name);
  a.set_value(value);
}

// Looks the child up again after each removal, so every match goes, not just the first.
void RemoveChildren(pugi::xml_node node, std::string_view localName) {
  for (pugi::xml_node c = Child(node, localName); c; c = Child(node, localName)) node.remove_child(c);
}

// The order each container's schema gives its children, handed to EnsureChild whenever it may add
// a child.
constexpr std::string_view kStyleSheetOrder[] = {
    "numFmts", "fonts", "fills", "borders", "cellStyleXfs", "cellXfs", "cellStyles", "dxfs", "tableStyles", "colors",
    "extLst"};
constexpr std::string_view kFontOrder[] = {
    "b", "i", "strike", "condense", "extend", "outline", "shadow", "u", "vertAlign", "sz", "color", "name", "family",
    "charset", "scheme"};
constexpr std::string_view kBorderOrder[] = {"start", "left",     "end",      "right",
                                                                   "top",   "bottom",   "diagonal", "vertical",
                                                                   "horizontal"};
constexpr std::string_view kXfOrder[] = {"alignment", "protection", "extLst"};

// Counts element children only, so whitespace and comment nodes do not inflate count.
void UpdateCount(pugi::xml_node container) {
  size_t n = 0;
  for (pugi::xml_node c : container.children()) n += c.type() == pugi::node_element ? 1 : 0;
  SetAttr(container, "count", std::to_string(n).c_str());
}

}  // namespace

HostPalette DefaultPalette() {
  HostPalette palette{};
  for (size_t i = 0; i < palette.size(); ++i) {
    const uint32_t v = kPalette[i];
    palette[i] = RgbColor(static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v));
  }
  return palette;
}

// Quoted text is skipped, and "\", "_" and "*" skip the next character. Only the first section is
// checked. For example, "d-mmm" and "[h]:mm" are dates, while "0.00", "[Red]0" and "\"d\"0" are
// not.
bool IsDateFormatCode(std::string_view code) {
  if (code.empty() || code == "General") return false;
  bool inQuote = false, inBracket = false;
  for (size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (inQuote) {
      inQuote = c != '"';
      continue;
    }
    if (inBracket) {
      // Elapsed-time brackets ([h], [mm], [ss]) are times; colours and conditions are not.
      if (c == ']') inBracket = false;
      if (c == 'h' || c == 'H' || c == 's' || c == 'S') {
        // A letter directly after "[" marks elapsed time, as in "[h]". Letters later inside
        // brackets, as in "[Red]", are ignored.
        if (i > 0 && code[i - 1] == '[') return true;
      }
      continue;
    }
    switch (c) {
      case '"': inQuote = true; break;
      case '[': inBracket = true; break;
      case '\\': case '_': case '*': ++i; break;
      case 'd': case 'D': case 'm': case 'M': case 'y': case 'Y': case 'h': case 'H': case 's': case 'S':
        return true;
      case ';': return false;  // the first section decides
      default: break;
    }
  }
  return false;
}

// Replaces doc_ entirely, then rebuilds every cached node list and map from it.
bool Styles::Parse(const std::string& xml, const std::string& partName, std::string& error) {
  if (!ParseXml(doc_, xml, partName, error)) return false;
  if (LocalName(doc_.document_element()) != "styleSheet") {
    error = partName + " is not a style sheet";
    return false;
  }
  Index();
  return true;
}

// Builds a minimal sheet holding one font, the two required fills ("none" and "gray125"), one
// empty border, one style xf and one cell xf. The size is formatted with %g, so 11 becomes "11"
// and 10.5 becomes "10.5".
void Styles::InitDefault(std::string_view fontName, double fontSize) {
  std::string xml(kXmlDeclaration);
  char size[32];
  std::snprintf(size, sizeof size, "%g", fontSize);
  xml += "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
         "<fonts count=\"1\"><font><sz val=\"";
  xml += size;
  xml += "\"/><name val=\"";
  AppendEscaped(xml, fontName);
  xml += "\"/><family val=\"2\"/></font></fonts>"
         "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
         "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
         "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
         "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
         "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
         "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
         "</styleSheet>";
  doc_.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_declaration);
  Index();
  // Marked dirty because the sheet exists only in memory.
  dirty_ = true;
}

// Caches the font, fill, border and xf nodes by position so that ids index them directly. numFmts
// is not created here, and a missing one yields no entries.
void Styles::Index() {
  pugi::xml_node root = doc_.document_element();
  numFmtsNode_ = Child(root, "numFmts");
  fontsNode_ = EnsureChild(root, "fonts", kStyleSheetOrder);
  fillsNode_ = EnsureChild(root, "fills", kStyleSheetOrder);
  bordersNode_ = EnsureChild(root, "borders", kStyleSheetOrder);
  xfsNode_ = EnsureChild(root, "cellXfs", kStyleSheetOrder);
  auto collect = [](pugi::xml_node container, std::string_view name, std::vector<pugi::xml_node>& out) {
    out.clear();
    for (pugi::xml_node c : container.children()) {
      if (LocalName(c) == name) out.push_back(c);
    }
  };
  collect(fontsNode_, "font", fonts_);
  collect(fillsNode_, "fill", fills_);
  collect(bordersNode_, "border", borders_);
  collect(xfsNode_, "xf", xfs_);
  numFmts_.clear();
  for (pugi::xml_node n : numFmtsNode_.children()) {
    if (LocalName(n) == "numFmt") numFmts_[n.attribute("numFmtId").as_uint()] = n.attribute("formatCode").value();
  }
  // -1 means not yet classified. IsDate fills entries lazily.
  dateXf_.assign(xfs_.size(), -1);
  // The deduplication maps are rebuilt on the next Intern, since the node lists changed.
  keysReady_ = false;
}

std::string Styles::Serialize() const { return SaveXml(doc_); }

// Out-of-range ids give a null node, whose attributes read as 0 in pugixml, so such an xf behaves
// like id 0.
pugi::xml_node Styles::XfNode(uint32_t xf) const { return xf < xfs_.size() ? xfs_[xf] : pugi::xml_node(); }

pugi::xml_node Styles::FontOf(uint32_t xf) const {
  const uint32_t id = XfNode(xf).attribute("fontId").as_uint();
  if (id < fonts_.size()) return fonts_[id];
  return fonts_.empty() ? pugi::xml_node() : fonts_[0];
}

// A custom numFmt is checked before the built-ins, so it wins if it reuses a built-in id.
std::string Styles::NumberFormat(uint32_t xf) const {
  const uint32_t id = XfNode(xf).attribute("numFmtId").as_uint();
  if (const auto it = numFmts_.find(id); it != numFmts_.end()) return it->second;
  const char* builtin = BuiltinFormat(id);
  return builtin != nullptr ? builtin : "General";
}

bool Styles::IsDate(uint32_t xf) const {
  if (xf >= dateXf_.size()) return false;
  // Caches the answer inside a const method. dateXf_ holds -1 for unknown, 0 for no and 1 for yes.
  auto& cached = const_cast<signed char&>(dateXf_[xf]);
  if (cached < 0) cached = IsDateFormatCode(NumberFormat(xf)) ? 1 : 0;
  return cached == 1;
}

int32_t Styles::RgbOf(const pugi::xml_node& color) const {
  if (!color) return 0;
  if (pugi::xml_attribute rgb = color.attribute("rgb")) return ParseHexRgb(rgb.value());
  if (pugi::xml_attribute indexed = color.attribute("indexed")) {
    const uint32_t i = indexed.as_uint();
    // Positions 8 to 63 map to palette entries 0 to 55. The first eight and theme colours read as
    // 0.
    if (i >= 8 && i < 64) return Palette()[i - 8];
  }
  return 0;
}

// Indexed colour n maps to index n - 7, so 8 gives 1 and 63 gives 56. A theme-only colour has no
// rgb and counts as automatic.
int32_t Styles::ColorIndexOf(const pugi::xml_node& color) const {
  if (!color || color.attribute("auto")) return host::kColorIndexAutomatic;
  if (pugi::xml_attribute indexed = color.attribute("indexed")) {
    const uint32_t i = indexed.as_uint();
    if (i >= 8 && i < 64) return static_cast<int32_t>(i - 7);
    return host::kColorIndexAutomatic;
  }
  if (!color.attribute("rgb")) return host::kColorIndexAutomatic;
  // An RGB colour reads as the nearest palette entry.
  const int32_t rgb = RgbOf(color);
  const HostPalette palette = Palette();
  int32_t best = 1;
  int64_t bestDistance = std::numeric_limits<int64_t>::max();
  for (int32_t i = 0; i < 56; ++i) {
    int64_t d = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      const int64_t delta = ((palette[i] >> shift) & 0xFF) - ((rgb >> shift) & 0xFF);
      d += delta * delta;
    }
    if (d < bestDistance) {
      bestDistance = d;
      best = i + 1;
    }
  }
  return best;
}

HostFont Styles::Font(uint32_t xf) const {
  const pugi::xml_node font = FontOf(xf);
  HostFont out;
  out.name = FromUtf8(Child(font, "name").attribute("val").value());
  // A font without <sz> reads as 11.
  out.size = Child(font, "sz").attribute("val").as_double(11);
  out.bold = FlagOn(Child(font, "b"));
  out.italic = FlagOn(Child(font, "i"));
  out.colorIndex = ColorIndexOf(Child(font, "color"));
  out.color = RgbOf(Child(font, "color"));
  return out;
}

bool Styles::WrapText(uint32_t xf) const {
  return Child(XfNode(xf), "alignment").attribute("wrapText").as_bool();
}

// Maps OOXML horizontal values to host codes. An absent or unknown value, "general" included,
// gives kAlignGeneral. WithHorizontalAlignment maps them back.
int32_t Styles::HorizontalAlignment(uint32_t xf) const {
  const std::string_view h = Child(XfNode(xf), "alignment").attribute("horizontal").value();
  if (h == "left") return -4131;
  if (h == "center") return -4108;
  if (h == "right") return host::kAlignRight;
  if (h == "fill") return 5;
  if (h == "justify") return -4130;
  if (h == "centerContinuous") return 7;
  if (h == "distributed") return -4117;
  return host::kAlignGeneral;
}

int32_t Styles::InteriorColorIndex(uint32_t xf) const {
  const uint32_t id = XfNode(xf).attribute("fillId").as_uint();
  if (id >= fills_.size()) return host::kNone;
  const pugi::xml_node pattern = Child(fills_[id], "patternFill");
  const std::string_view type = pattern.attribute("patternType").value();
  // No pattern, an empty patternType or "none" all read as no interior. An automatic foreground
  // does too.
  if (!pattern || type.empty() || type == "none") return host::kNone;
  const int32_t index = ColorIndexOf(Child(pattern, "fgColor"));
  return index == host::kColorIndexAutomatic ? host::kNone : index;
}

int32_t Styles::BorderLineStyle(uint32_t xf, int32_t side) const {
  const char* name = SideName(side);
  const uint32_t id = XfNode(xf).attribute("borderId").as_uint();
  if (name == nullptr || id >= borders_.size()) return host::kNone;
  pugi::xml_node edge = Child(borders_[id], name);
  // Falls back to the start and end elements for left and right.
  if (!edge && side == host::kBorderLeft) edge = Child(borders_[id], "start");
  if (!edge && side == host::kBorderRight) edge = Child(borders_[id], "end");
  const std::string_view style = edge.attribute("style").value();
  if (style.empty() || style == "none") return host::kNone;
  // The medium dash variants collapse onto the same codes as the thin ones, so their weight is not
  // reported here.
  if (style == "dashed" || style == "mediumDashed") return -4115;
  if (style == "dotted") return -4118;
  if (style == "double") return -4119;
  if (style == "dashDot" || style == "mediumDashDot") return 4;
  if (style == "dashDotDot" || style == "mediumDashDotDot") return 5;
  if (style == "slantDashDot") return 13;
  // Every remaining style, such as thin, medium, thick or hair, reads as continuous.
  return host::kLineStyleContinuous;
}

// Copies entry `from` into the container (or appends an empty element when `from` is out of
// range), applies edit, and serialises the copy. If identical markup already exists, the copy is
// removed and that index is returned; otherwise it is kept and counted. For example, making an
// already bold font bold returns the original font's id.
uint32_t Styles::Intern(std::vector<pugi::xml_node>& list, std::unordered_map<std::string, uint32_t>& keys,
                        pugi::xml_node container, uint32_t from, const std::function<void(pugi::xml_node)>& edit) {
  if (!keysReady_) {
    auto fill = [](const std::vector<pugi::xml_node>& nodes, std::unordered_map<std::string, uint32_t>& map) {
      map.clear();
      // emplace keeps the first index when the file already holds duplicate entries.
      for (uint32_t i = 0; i < nodes.size(); ++i) map.emplace(NodeXml(nodes[i]), i);
    };
    fill(fonts_, fontKeys_);
    fill(fills_, fillKeys_);
    fill(borders_, borderKeys_);
    fill(xfs_, xfKeys_);
    keysReady_ = true;
  }
  pugi::xml_node copy = from < list.size() ? container.append_copy(list[from]) : container.append_child(
      (PrefixOf(container) + (container == fontsNode_ ? "font" : container == fillsNode_ ? "fill" : container == bordersNode_ ? "border" : "xf")).c_str());
  edit(copy);
  std::string key = NodeXml(copy);
  // Matching is by serialised text, so entries that differ only in attribute order count as
  // different.
  if (const auto it = keys.find(key); it != keys.end()) {
    container.remove_child(copy);
    return it->second;
  }
  const auto index = static_cast<uint32_t>(list.size());
  list.push_back(copy);
  keys.emplace(std::move(key), index);
  UpdateCount(container);
  dirty_ = true;
  return index;
}

uint32_t Styles::DeriveXf(uint32_t xf, const std::function<void(pugi::xml_node)>& edit) {
  // An out-of-range xf is derived from xf 0. New entries get -1 in dateXf_ so that IsDate
  // classifies them.
  const uint32_t result = Intern(xfs_, xfKeys_, xfsNode_, xf < xfs_.size() ? xf : 0, edit);
  if (dateXf_.size() < xfs_.size()) dateXf_.resize(xfs_.size(), -1);
  return result;
}

// Reuses a built-in id whose code matches exactly, then an existing custom one. Otherwise it takes
// the next id at or above 164 past the highest custom id; for example, with ids 164 and 170
// present it takes 171.
uint32_t Styles::WithNumberFormat(uint32_t xf, std::string_view code) {
  uint32_t id = UINT32_MAX;
  for (uint32_t i = 0; i < 50 && id == UINT32_MAX; ++i) {
    if (const char* builtin = BuiltinFormat(i); builtin != nullptr && code == builtin) id = i;
  }
  uint32_t next = 164;
  for (const auto& [fid, fcode] : numFmts_) {
    if (fcode == code && id == UINT32_MAX) id = fid;
    next = std::max(next, fid + 1);
  }
  if (id == UINT32_MAX) {
    id = next;
    numFmts_[id] = std::string(code);
    // numFmts is created only when a new format is added.
    numFmtsNode_ = EnsureChild(doc_.document_element(), "numFmts", kStyleSheetOrder);
    pugi::xml_node n = numFmtsNode_.append_child((PrefixOf(numFmtsNode_) + "numFmt").c_str());
    n.append_attribute("numFmtId").set_value(id);
    n.append_attribute("formatCode").set_value(std::string(code).c_str());
    UpdateCount(numFmtsNode_);
    dirty_ = true;
  }
  return DeriveXf(xf, [&](pugi::xml_node n) {
    SetAttr(n, "numFmtId", std::to_string(id).c_str());
    SetAttr(n, "applyNumberFormat", "1");
  });
}

// Applies only the fields present in change. A colorIndex of 1 to 56 is written as indexed + 7, so
// 3 becomes indexed 10. An rgb colour is used only when no colorIndex is given, and an
// out-of-range colorIndex just removes the colour.
uint32_t Styles::WithFont(uint32_t xf, const HostFont& change) {
  const uint32_t from = XfNode(xf).attribute("fontId").as_uint();
  const uint32_t font = Intern(fonts_, fontKeys_, fontsNode_, from, [&](pugi::xml_node f) {
    if (change.name) {
      SetVal(EnsureChild(f, "name", kFontOrder), ToUtf8(*change.name).c_str());
      RemoveChildren(f, "scheme");  // a theme font would override the name
    }
    if (change.size) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%g", *change.size);
      SetVal(EnsureChild(f, "sz", kFontOrder), buf);
    }
    if (change.bold) {
      // Removed before being re-added, so false clears bold and true never duplicates <b/>.
      RemoveChildren(f, "b");
      if (*change.bold) EnsureChild(f, "b", kFontOrder);
    }
    if (change.italic) {
      RemoveChildren(f, "i");
      if (*change.italic) EnsureChild(f, "i", kFontOrder);
    }
    if (change.colorIndex || change.color) {
      RemoveChildren(f, "color");
      if (change.colorIndex && *change.colorIndex >= 1 && *change.colorIndex <= 56) {
        EnsureChild(f, "color", kFontOrder).append_attribute("indexed").set_value(*change.colorIndex + 7);
      } else if (change.color && !change.colorIndex) {
        EnsureChild(f, "color", kFontOrder).append_attribute("rgb").set_value(HexRgb(*change.color).c_str());
      }
    }
  });
  return DeriveXf(xf, [&](pugi::xml_node n) {
    SetAttr(n, "fontId", std::to_string(font).c_str());
    SetAttr(n, "applyFont", "1");
  });
}

uint32_t Styles::WithWrapText(uint32_t xf, bool wrap) {
  return DeriveXf(xf, [&](pugi::xml_node n) {
    pugi::xml_node a = EnsureChild(n, "alignment", kXfOrder);
    a.remove_attribute("wrapText");
    if (wrap) a.append_attribute("wrapText").set_value("1");
    // An alignment left without attributes is dropped, so it neither appears in the output nor
    // splits the deduplication keys.
    if (!a.first_attribute()) n.remove_child(a);
    SetAttr(n, "applyAlignment", "1");
  });
}

// Any code not listed, kAlignGeneral included, removes horizontal instead of setting it.
uint32_t Styles::WithHorizontalAlignment(uint32_t xf, int32_t alignment) {
  const char* value = nullptr;
  switch (alignment) {
    case -4131: value = "left"; break;
    case -4108: value = "center"; break;
    case host::kAlignRight: value = "right"; break;
    case 5: value = "fill"; break;
    case -4130: value = "justify"; break;
    case 7: value = "centerContinuous"; break;
    case -4117: value = "distributed"; break;
    default: break;
  }
  return DeriveXf(xf, [&](pugi::xml_node n) {
    pugi::xml_node a = EnsureChild(n, "alignment", kXfOrder);
    a.remove_attribute("horizontal");
    if (value != nullptr) a.prepend_attribute("horizontal").set_value(value);
    if (!a.first_attribute()) n.remove_child(a);
    SetAttr(n, "applyAlignment", "1");
  });
}

// Replaces the fill's whole content with a solid pattern whose foreground is indexed colorIndex +
// 7 and whose background is indexed 64. kNone gives patternType "none" with no colours.
uint32_t Styles::WithInteriorColorIndex(uint32_t xf, int32_t colorIndex) {
  const uint32_t from = XfNode(xf).attribute("fillId").as_uint();
  const uint32_t fill = Intern(fills_, fillKeys_, fillsNode_, from, [&](pugi::xml_node f) {
    while (f.first_child()) f.remove_child(f.first_child());
    pugi::xml_node p = f.append_child((PrefixOf(f) + "patternFill").c_str());
    if (colorIndex == host::kNone) {
      p.append_attribute("patternType").set_value("none");
      return;
    }
    p.append_attribute("patternType").set_value("solid");
    p.append_child((PrefixOf(f) + "fgColor").c_str()).append_attribute("indexed").set_value(colorIndex + 7);
    p.append_child((PrefixOf(f) + "bgColor").c_str()).append_attribute("indexed").set_value(64);
  });
  return DeriveXf(xf, [&](pugi::xml_node n) {
    SetAttr(n, "fillId", std::to_string(fill).c_str());
    SetAttr(n, "applyFill", "1");
  });
}

// An unknown side returns xf unchanged, and an unlisted line style is written as "thin". kNone
// leaves the edge element empty, with no style or colour.
uint32_t Styles::WithBorderLineStyle(uint32_t xf, int32_t side, int32_t lineStyle) {
  const char* name = SideName(side);
  if (name == nullptr) return xf;
  const char* style = "thin";
  switch (lineStyle) {
    case -4115: style = "dashed"; break;
    case -4118: style = "dotted"; break;
    case -4119: style = "double"; break;
    case 4: style = "dashDot"; break;
    case 5: style = "dashDotDot"; break;
    case 13: style = "slantDashDot"; break;
    default: break;
  }
  const uint32_t from = XfNode(xf).attribute("borderId").as_uint();
  const uint32_t border = Intern(borders_, borderKeys_, bordersNode_, from, [&](pugi::xml_node b) {
    pugi::xml_node edge = EnsureChild(b, name, kBorderOrder);
    edge.remove_attribute("style");
    while (edge.first_child()) edge.remove_child(edge.first_child());
    if (lineStyle == host::kNone) return;
    edge.append_attribute("style").set_value(style);
    edge.append_child((PrefixOf(b) + "color").c_str()).append_attribute("indexed").set_value(64);
  });
  return DeriveXf(xf, [&](pugi::xml_node n) {
    SetAttr(n, "borderId", std::to_string(border).c_str());
    SetAttr(n, "applyBorder", "1");
  });
}

// Changes only the edge's style, keeping any colour, so a dashed edge given a weight becomes a
// solid medium, thick, hair or thin one. A colour is added only when the edge has none.
uint32_t Styles::WithBorderWeight(uint32_t xf, int32_t side, int32_t weight) {
  const char* name = SideName(side);
  if (name == nullptr) return xf;
  const char* style = weight == host::kBorderWeightHairline ? "hair"
                      : weight == -4138                     ? "medium"
                      : weight == 4                         ? "thick"
                                                            : "thin";
  const uint32_t from = XfNode(xf).attribute("borderId").as_uint();
  const uint32_t border = Intern(borders_, borderKeys_, bordersNode_, from, [&](pugi::xml_node b) {
    pugi::xml_node edge = EnsureChild(b, name, kBorderOrder);
    SetAttr(edge, "style", style);
    if (!Child(edge, "color")) edge.append_child((PrefixOf(b) + "color").c_str()).append_attribute("indexed").set_value(64);
  });
  return DeriveXf(xf, [&](pugi::xml_node n) {
    SetAttr(n, "borderId", std::to_string(border).c_str());
    SetAttr(n, "applyBorder", "1");
  });
}

HostPalette Styles::Palette() const {
  HostPalette palette = DefaultPalette();
  const pugi::xml_node indexed = Child(Child(doc_.document_element(), "colors"), "indexedColors");
  int32_t i = 0;
  // Counts every rgbColor, including the first eight, so entry i overrides palette position i - 8.
  // A short list overrides only its leading entries.
  for (pugi::xml_node c : indexed.children()) {
    if (LocalName(c) != "rgbColor") continue;
    if (i >= 8 && i < 64) palette[i - 8] = ParseHexRgb(c.attribute("rgb").value());
    ++i;
  }
  return palette;
}

// Always writes all 64 entries, the eight fixed colours followed by the 56 from palette. It is
// placed as the first child of colors.
void Styles::SetPalette(const HostPalette& palette) {
  pugi::xml_node colors = EnsureChild(doc_.document_element(), "colors", kStyleSheetOrder);
  RemoveChildren(colors, "indexedColors");
  pugi::xml_node indexed = colors.prepend_child((PrefixOf(colors) + "indexedColors").c_str());
  for (int i = 0; i < 64; ++i) {
    const std::string rgb = i < 8 ? kSystemColors[i] : HexRgb(palette[i - 8]);
    indexed.append_child((PrefixOf(colors) + "rgbColor").c_str()).append_attribute("rgb").set_value(rgb.c_str());
  }
  dirty_ = true;
}

// Reads font 0, which InitDefault's Normal style and xf both use.
HostFont Styles::NormalFont() const {
  HostFont font;
  const pugi::xml_node f = fonts_.empty() ? pugi::xml_node() : fonts_[0];
  font.name = FromUtf8(Child(f, "name").attribute("val").value());
  font.size = Child(f, "sz").attribute("val").as_double(11);
  font.bold = FlagOn(Child(f, "b"));
  font.italic = FlagOn(Child(f, "i"));
  font.colorIndex = ColorIndexOf(Child(f, "color"));
  font.color = RgbOf(Child(f, "color"));
  return font;
}

// Edits font 0 in place, so every xf pointing at it changes too. Only name and size are applied.
void Styles::SetNormalFont(const HostFont& font) {
  if (fonts_.empty()) return;
  pugi::xml_node f = fonts_[0];
  if (font.name) {
    SetVal(EnsureChild(f, "name", kFontOrder), ToUtf8(*font.name).c_str());
    RemoveChildren(f, "scheme");
  }
  if (font.size) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", *font.size);
    SetVal(EnsureChild(f, "sz", kFontOrder), buf);
  }
  // Font 0's serialised key no longer matches its map entry, so the maps must be rebuilt.
  keysReady_ = false;
  dirty_ = true;
}

}  // namespace tagwell::xlsx
