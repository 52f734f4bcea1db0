// Cell comments: the comments part (xl/commentsN.xml) with rich-text runs and
// the legacy VML drawing (xl/drawings/vmlDrawingN.vml) that gives each note
// its box: size, visibility and fill.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/workbook.h"

namespace tagwell::xlsx {

struct CommentRun {
  std::u16string text;
  HostFont font;  // only the fields set for this run
};

struct CommentGradient {
  int32_t style = 0;
  int32_t variant = 0;
  int32_t color1 = 0;  // RGB in the host's order
  int32_t color2 = 0;
};

struct CommentData {
  int32_t row = 1;
  int32_t column = 1;
  std::u16string author;
  std::vector<CommentRun> runs;
  bool visible = false;
  double width = 108;  // points
  double height = 59.25;
  std::optional<CommentGradient> gradient;

  std::u16string Text() const;
  void SetText(std::u16string_view text);
  // Applies a font to `length` characters from the 1-based `start`, splitting runs.
  void ApplyFont(int32_t start, int32_t length, const HostFont& font);
};

// Reads a comments part (and, when given, its VML drawing for visibility and size).
bool ParseComments(const std::string& xml, const std::string* vml, const std::string& partName,
                   std::vector<CommentData>& out, std::string& error);
std::string SerializeComments(const std::vector<CommentData>& comments);
// The VML drawing; `drawingNumber` keeps its shape ids apart from other drawings.
std::string SerializeCommentsVml(const std::vector<CommentData>& comments, int32_t drawingNumber);

}  // namespace tagwell::xlsx
