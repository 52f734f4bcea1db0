// The styles part (xl/styles.xml): number formats, fonts, fills, borders and
// cell formats (xf), the colour palette and the Normal style's font. Existing
// entries are never changed in place (except the Normal font and the palette):
// a change derives a new entry, shared when an equal one exists already.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

#include "support/host_values.h"
#include "support/workbook.h"

namespace tagwell::xlsx {

class Styles {
 public:
  bool Parse(const std::string& xml, const std::string& partName, std::string& error);
  // The styles of a new workbook with that Normal font.
  void InitDefault(std::string_view fontName, double fontSize);
  bool Dirty() const { return dirty_; }
  std::string Serialize() const;
  size_t XfCount() const { return xfs_.size(); }

  // What a cell format gives.
  std::string NumberFormat(uint32_t xf) const;
  bool IsDate(uint32_t xf) const;
  HostFont Font(uint32_t xf) const;
  bool WrapText(uint32_t xf) const;
  int32_t HorizontalAlignment(uint32_t xf) const;
  int32_t InteriorColorIndex(uint32_t xf) const;
  // Line style of a side (host::kNone when none).
  int32_t BorderLineStyle(uint32_t xf, int32_t side) const;

  // Derived cell formats (the index of an equal or new xf).
  uint32_t WithNumberFormat(uint32_t xf, std::string_view code);
  uint32_t WithFont(uint32_t xf, const HostFont& change);
  uint32_t WithWrapText(uint32_t xf, bool wrap);
  uint32_t WithHorizontalAlignment(uint32_t xf, int32_t alignment);
  uint32_t WithInteriorColorIndex(uint32_t xf, int32_t colorIndex);
  // A side with a line style (host::kNone removes it) or a weight (which also
  // makes a missing line continuous).
  uint32_t WithBorderLineStyle(uint32_t xf, int32_t side, int32_t lineStyle);
  uint32_t WithBorderWeight(uint32_t xf, int32_t side, int32_t weight);

  HostPalette Palette() const;
  void SetPalette(const HostPalette& palette);
  HostFont NormalFont() const;
  void SetNormalFont(const HostFont& font);

 private:
  void Index();
  uint32_t Intern(std::vector<pugi::xml_node>& list, std::unordered_map<std::string, uint32_t>& keys,
                  pugi::xml_node container, uint32_t from, const std::function<void(pugi::xml_node)>& edit);
  uint32_t DeriveXf(uint32_t xf, const std::function<void(pugi::xml_node)>& edit);
  pugi::xml_node XfNode(uint32_t xf) const;
  pugi::xml_node FontOf(uint32_t xf) const;
  int32_t ColorIndexOf(const pugi::xml_node& color) const;
  int32_t RgbOf(const pugi::xml_node& color) const;

  pugi::xml_document doc_;
  pugi::xml_node numFmtsNode_, fontsNode_, fillsNode_, bordersNode_, xfsNode_;
  std::vector<pugi::xml_node> fonts_, fills_, borders_, xfs_;
  std::unordered_map<uint32_t, std::string> numFmts_;  // custom codes by id
  std::unordered_map<std::string, uint32_t> fontKeys_, fillKeys_, borderKeys_, xfKeys_;
  std::vector<signed char> dateXf_;  // per xf: -1 unknown, 0 no, 1 date
  bool keysReady_ = false;
  bool dirty_ = false;
};

// The host's default 56-colour palette.
HostPalette DefaultPalette();
// Whether a number format code shows dates or times.
bool IsDateFormatCode(std::string_view code);

}  // namespace tagwell::xlsx
