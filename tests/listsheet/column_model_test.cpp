// Tests of the list column vocabulary: the fixed and frame column names, their
// case-insensitive order, and the name-to-index lookup.

#include "listsheet/column_model.h"

#include <gtest/gtest.h>

#include <string>

#include "support/text.h"
#include "tags/frame_catalogue.h"

namespace tagwell {
namespace {

// The frame column names come from the catalogue, so it has to be loaded before Build. After that,
// every test can rely on a built table.
class ColumnNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Catalogue().Loaded());
    names_.Build();
    ASSERT_TRUE(names_.Built());
  }
  ColumnNames names_;
};

TEST_F(ColumnNamesTest, FixedNames) {
  const std::u16string_view fixed[] = {
      u"",
      u"kzr_FileBitRate", u"kzr_FileDuration", u"kzr_FileMode", u"kzr_FileNameFull", u"kzr_FileNameOnly",
      u"kzr_FileResCode", u"kzr_FileSize", u"kzr_FileSRate", u"kzr_FileTimeCreated", u"kzr_FileTimeModified",
      u"kzr_plTitle", u"v1_", u"v1_Album", u"v1_Artist", u"v1_Comment", u"v1_Genre", u"v1_GenreText",
      u"v1_Title", u"v1_Track", u"v1_Year", u"v2_",
  };
  // Index 0 is the empty name, and indexes 1..kColV2 are the fixed kzr_, v1_ and v2_ names, ending
  // with v2_ at 21.
  for (ColumnIndex i = 0; i <= kColV2; ++i) EXPECT_EQ(names_.NameOf(i), fixed[i]) << i;
  EXPECT_EQ(names_.NameOf(kColFileSize), u"kzr_FileSize");
  EXPECT_EQ(names_.NameOf(kColV1), u"v1_");
  EXPECT_EQ(names_.NameOf(kColV1Year), u"v1_Year");
}

TEST_F(ColumnNamesTest, FrameNamesComeFromTheCatalogue) {
  // The frame columns are named "v2_" plus the catalogue id for that column, for example 22 gives
  // v2_AENC and 113 gives v2_WXXX.
  for (ColumnIndex i = kColFirstFrame; i <= kColLastFrame; ++i) {
    EXPECT_EQ(names_.NameOf(i), u"v2_" + Catalogue().ByColumn(i).id) << i;
  }
  EXPECT_EQ(names_.NameOf(22), u"v2_AENC");
  EXPECT_EQ(names_.NameOf(68), u"v2_TIT2");
  EXPECT_EQ(names_.NameOf(113), u"v2_WXXX");
}

TEST_F(ColumnNamesTest, NamesAreSortedIgnoringCase) {
  // The binary search in IndexOf depends on this order.
  for (ColumnIndex i = 1; i < kColLastFrame; ++i) {
    // The loop starts at 1 because entry 0 is empty. The strict less-than also rules out two names
    // that differ only in letter case.
    EXPECT_LT(CompareNoCase(names_.NameOf(i), names_.NameOf(i + 1)), 0)
        << ToUtf8(names_.NameOf(i)) << " / " << ToUtf8(names_.NameOf(i + 1));
  }
}

TEST_F(ColumnNamesTest, EveryNameFindsItsIndex) {
  for (ColumnIndex i = 1; i <= kColLastFrame; ++i) {
    const std::u16string& name = names_.NameOf(i);
    std::u16string upper = name;
    // Only ASCII letters are made upper case, by subtracting 32, so IndexOf has to find names in
    // any letter case.
    for (auto& c : upper) c = (c >= u'a' && c <= u'z') ? c - 32 : c;
    EXPECT_EQ(names_.IndexOf(name), i) << ToUtf8(name);
    EXPECT_EQ(names_.IndexOf(upper), i) << ToUtf8(upper);
  }
}

TEST_F(ColumnNamesTest, IndexOfName) {
  const struct {
    std::u16string_view name;
    ColumnIndex index;
  } cases[] = {
      {u"KZR_FILESIZE", 7}, {u"kzr_filesize", 7},  {u"v2_TIT2", 68},     {u"V2_tit2", 68},
      {u"v2_TIT", 0},       {u"v2_XXXX", 0},       {u"v2_TIT2 ", 0},     {u"v2_", 21},
      {u"v1_", 12},         {u"", 0},              {u"kzr_", 0},         {u"v2", 0},
      {u"kzr_FileBitRate", 1}, {u"v2_WXXX", 113},  {u"v2_AENC", 22},     {u"a", 0},
      {u"zzz", 0},          {u"v3_", 0},           {u"kzr_plTitle", 11}, {u"v2_IPLS", 33},
  };
  // 0 means the name was not found. Prefixes, trailing blanks and unknown ids all give 0, while
  // "v2_" itself is column 21.
  for (const auto& c : cases) EXPECT_EQ(names_.IndexOf(c.name), c.index) << ToUtf8(c.name);
}

TEST_F(ColumnNamesTest, UnnamedEntriesAndOutOfRangeIndexes) {
  // Indexes 0 and 114 are inside the table but have no name. -1 and indexes from kColumnCount
  // (115) upward are out of range, and all of them give an empty name.
  for (ColumnIndex i : {-1, 0, 114, 115, 1000}) EXPECT_TRUE(names_.NameOf(i).empty()) << i;
  EXPECT_EQ(kColumnCount, 115);
}

TEST_F(ColumnNamesTest, ReleaseEmptiesTheTable) {
  // After Release, lookups behave like an unbuilt table. Calling Build again restores them.
  names_.Release();
  EXPECT_FALSE(names_.Built());
  EXPECT_TRUE(names_.NameOf(7).empty());
  EXPECT_EQ(names_.IndexOf(u"kzr_FileSize"), 0);
  EXPECT_EQ(names_.IndexOf(u"v2_TIT2"), 0);
  names_.Build();
  EXPECT_EQ(names_.IndexOf(u"v2_TIT2"), 68);
}

TEST(ColumnNames, UnbuiltTableFindsNothing) {
  // A default-constructed table is not built: it finds no index and no name.
  const ColumnNames names;
  EXPECT_FALSE(names.Built());
  EXPECT_EQ(names.IndexOf(u"v1_"), 0);
  EXPECT_TRUE(names.NameOf(12).empty());
}

}  // namespace
}  // namespace tagwell
