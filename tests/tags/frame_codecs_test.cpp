// Tests of the frame codec table: for every kind, the cell its values join into
// splits back into the same values, and the shaping and body of each written
// kind agree with the number of values one frame takes.

#include "tags/frame_codecs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/text.h"
#include "tags/tag_version.h"

namespace tagwell {
namespace {

struct KindCase {
  FrameKind kind;
  FrameValues values;  // values as read from a tag, shaped for the kind
};

const KindCase kKindCases[] = {
    {FrameKind::Text, {u"Artist One", u"Artist Two", u"Three"}},
    {FrameKind::Text, {u"line one\nline two"}},
    {FrameKind::LangDescText, {u"eng", u"", u"first comment", u"deu", u"desc", u"zweiter"}},
    {FrameKind::DescText, {u"MOOD", u"calm", u"SOURCE", u"vinyl"}},
    {FrameKind::DescUrl, {u"home", u"http://a.example/", u"", u"http://b.example/"}},
    {FrameKind::Url, {u"http://a.example/x"}},
    {FrameKind::MultiUrl, {u"http://a.example/", u"http://b.example/"}},
};

// Separators as users set them: a line break between groups, with and without a
// one-character sep1, and a sep1 of several characters.
const std::pair<std::u16string_view, std::u16string_view> kSeparators[] = {
    {u"|", u"\r\n"}, {u"; ", u"\n"}, {u"<>", u" // "}};

TEST(FrameCodecTest, JoinedCellSplitsBackIntoTheValues) {
  for (const auto& [sep1, sep2] : kSeparators) {
    for (const KindCase& c : kKindCases) {
      const std::u16string cell = JoinCellValues(c.kind, c.values, sep1, sep2);
      EXPECT_EQ(CodecOf(c.kind).split(cell, sep1, sep2), c.values)
          << "kind " << static_cast<int>(c.kind) << ", cell " << ToUtf8(cell);
    }
  }
}

TEST(FrameCodecTest, ShapedValuesFillWholeFrames) {
  // A lone value of a grouped kind is padded to a whole group; the last value
  // keeps its meaning (the text of a comment, the value of a user text).
  struct ShapeCase {
    FrameKind kind;
    int32_t version;
    FrameValues values, shaped;
  };
  const ShapeCase cases[] = {
      {FrameKind::LangDescText, kTagV2_3, {u"just text"}, {u"eng", u"", u"just text"}},
      {FrameKind::LangDescText, kTagV2_4, {u"d", u"t"}, {u"XXX", u"t", u""}},
      {FrameKind::LangDescText, kTagV2_4, {u"fra", u"d", u"t", u"x"}, {u"fra", u"d", u"t", u"XXX", u"", u"x"}},
      {FrameKind::DescText, kTagV2_3, {u"value"}, {u"", u"value"}},
      {FrameKind::DescUrl, kTagV2_4, {u"a", u"u1", u"u2"}, {u"a", u"u1", u"", u"u2"}},
      {FrameKind::Text, kTagV2_4, {u"a", u"b", u"c"}, {u"a", u"b", u"c"}},
      {FrameKind::MultiUrl, kTagV2_3, {u"u1", u"u2"}, {u"u1", u"u2"}},
  };
  for (const ShapeCase& c : cases) {
    FrameValues values = c.values;
    CodecOf(c.kind).shape(values, c.version);
    EXPECT_EQ(values, c.shaped) << "kind " << static_cast<int>(c.kind);
    const size_t step = CodecOf(c.kind).valuesPerFrame;
    if (step > 0) {
      EXPECT_EQ(values.size() % step, 0u) << "kind " << static_cast<int>(c.kind);
    }
  }
}

TEST(FrameCodecTest, EachWrittenBodyTakesOneGroupOfValues) {
  // The value-taking fields of a body must match the group size the encoder
  // steps by, or values would be skipped or written twice.
  for (const FrameKind kind : {FrameKind::Text, FrameKind::LangDescText, FrameKind::DescText, FrameKind::DescUrl,
                               FrameKind::Url, FrameKind::MultiUrl}) {
    const FrameCodec& codec = CodecOf(kind);
    size_t taken = 0;
    bool takesAll = false;
    for (const BodyField field : codec.body) {
      if (field == BodyField::End) break;
      if (field == BodyField::TextList) takesAll = true;
      if (field != BodyField::EncodingByte && field != BodyField::TextList) ++taken;
    }
    if (takesAll) {
      EXPECT_EQ(codec.valuesPerFrame, 0u) << "kind " << static_cast<int>(kind);
    } else {
      EXPECT_EQ(codec.valuesPerFrame, taken) << "kind " << static_cast<int>(kind);
    }
  }
  EXPECT_EQ(CodecOf(FrameKind::Other).shape, nullptr);
  EXPECT_TRUE(ReadFrameContent(FrameKind::Other, std::vector<uint8_t>{0, 'a'}, 1252).empty());
}

}  // namespace
}  // namespace tagwell
