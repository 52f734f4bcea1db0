// Track starts and disc IDs from durations, checked against IDs worked out
// independently from CD frame offsets, and the selections that do not qualify.

#include <gtest/gtest.h>

#include "freedb/disc_id.h"
#include "freedb_fixture.h"
#include "support/text.h"

namespace tagwell::test {
namespace {

// Converts seconds into the day fractions a spreadsheet duration cell holds, 86400 seconds to the
// day, so 180 becomes 180/86400.
std::vector<HostValue> SecondsList(const std::vector<double>& seconds) {
  std::vector<HostValue> values;
  for (double s : seconds) values.push_back(HostValue::Number(s / 86400.0));
  return values;
}

TEST(DiscIdTest, ThreeTracksGiveTheStartsOffsetsAndId) {
  // Starts are in seconds after a 2-second lead-in (150 frames at 75 per second). Each start adds
  // the previous duration: 2, 2 + 180, 182 + 240, 422 + 300.
  const SelectionTracks t = TrackStartsFromDurations(SecondsList({180, 240, 300}));
  ASSERT_EQ(t.n, 3);
  EXPECT_EQ(t.starts, (TrackStarts{2, 182, 422, 722}));
  // The query text is the track count, then each start times 75 (182 × 75 = 13650), then the
  // playing time 722 − 2 = 720 seconds.
  EXPECT_EQ(t.offsetText, u"3+150+13650+31650+720");
  // Digit sums 2 + 11 + 8 = 21 = 0x15, 720 seconds = 0x2d0 and 3 tracks pack into 1502d003.
  EXPECT_EQ(DiscId(t.n, t.starts), u"1502d003");
}

// Expected IDs computed apart from this code: frame offsets from 150, the
// digit sums of offset / 75, (sum mod 255) << 24 | seconds << 8 | tracks.
TEST(DiscIdTest, MatchesIdsComputedFromFrameOffsets) {
  struct Case {
    std::vector<double> seconds;
    const char16_t* id;
  };
  std::vector<double> fifty(50, 100);
  // For {2970, 2970} the starts are 2, 2972 and 5942. Digit sums 2 + 20 = 22 = 0x16 and 5940
  // seconds = 0x1734 give 16173402.
  const Case cases[] = {
      {{5, 5}, u"09000a02"},
      {{243, 198, 305, 412, 187, 266, 222, 301, 199, 240, 275, 318}, u"990c5e0c"},
      {{2970, 2970}, u"16173402"},  // exactly 99 minutes in all
      {fifty, u"aa138832"},
      {{37, 3600}, u"0e0e3502"},
  };
  for (const Case& c : cases) {
    const SelectionTracks t = TrackStartsFromDurations(SecondsList(c.seconds));
    ASSERT_EQ(t.n, static_cast<int32_t>(c.seconds.size()));
    EXPECT_EQ(DiscId(t.n, t.starts), c.id) << ToUtf8(c.id);
  }
}

// Halves go to the even second, so 150.5 counts as 150 but 151.5 counts as 152. The 60-second
// second track is there only to make two rows, so the selection qualifies.
TEST(DiscIdTest, DurationsRoundToTheNearestSecondHalvesToEven) {
  struct Case {
    double seconds;
    int32_t counted;
  };
  for (const Case c : {Case{150.6, 151}, Case{150.5, 150}, Case{151.5, 152}, Case{150.4, 150}}) {
    const SelectionTracks t = TrackStartsFromDurations(SecondsList({c.seconds, 60}));
    ASSERT_EQ(t.n, 2);
    EXPECT_EQ(t.starts[1] - t.starts[0], c.counted) << c.seconds;
  }
}

TEST(DiscIdTest, DurationsThatDoNotQualifyGiveNoTracks) {
  // Each case breaks one rule while the rest stays valid: at least two tracks, every cell a
  // number, no track under 5 seconds ({5, 5} qualifies), playing time within 99 minutes, fewer
  // than 256 tracks.
  const std::vector<std::pair<const char*, std::vector<HostValue>>> cases = {
      {"one row", SecondsList({200})},
      {"blank cell", {HostValue::Number(200 / 86400.0), HostValue()}},
      {"text", {HostValue::Number(200 / 86400.0), HostValue::Text(u"3:20")}},
      {"four seconds", SecondsList({200, 4})},
      {"100 minutes", SecondsList({200, 6000})},
      {"error value", {HostValue::Number(200 / 86400.0), HostValue::Error(2042)}},
      {"256 tracks", SecondsList(std::vector<double>(256, 20))},
  };
  for (const auto& [what, values] : cases) {
    EXPECT_EQ(TrackStartsFromDurations(values).n, -1) << what;
  }
}

TEST(DiscIdTest, IdNeedsTrackCountAndPlayingTimeInRange) {
  // Starts hold one more entry than the track count. Playing time is the last start minus the
  // first, so 5943 − 2 = 5941 is one second past 99 minutes, while 5942 − 2 gives 5940 = 0x1734.
  EXPECT_EQ(DiscId(0, {2}), u"");
  EXPECT_EQ(DiscId(2, {2, 3000, 5943}), u"");  // 5941 seconds
  EXPECT_EQ(DiscId(2, {2, 3000, 5942}), u"05173402");  // digit sums 2 + 3
  EXPECT_EQ(DiscId(256, TrackStarts(257, 2)), u"");
  EXPECT_EQ(DiscId(3, {2, 182}), u"");  // fewer starts than tracks
}

class SelectionTracksTest : public FreedbFixture {};

TEST_F(SelectionTracksTest, ReadsTheFirstBlockOfTheSelection) {
  // Durations begin in row 2, so selecting rows 3 to 5 skips the 999-second row and reads 180, 240
  // and 300, the album above.
  FakeWorksheet& sheet = ListWithDurations({Seconds(999), Seconds(180), Seconds(240), Seconds(300)}, 3, 5);
  const SelectionTracks t = TrackStartsFromSelection(&app_);
  ASSERT_EQ(t.n, 3);
  EXPECT_EQ(DiscId(t.n, t.starts), u"1502d003");

  // A second block is ignored.
  sheet.MultiRange({CellArea{3, 1, 5, 3}, CellArea{2, 1, 2, 3}})->Select();
  EXPECT_EQ(TrackStartsFromSelection(&app_).n, 3);
}

TEST_F(SelectionTracksTest, NoNameOneRowOrNoHostGivesNone) {
  FakeWorksheet& sheet = ListWithDurations({Seconds(180), Seconds(240)}, 2, 2);
  EXPECT_EQ(TrackStartsFromSelection(&app_).n, -1);  // one row
  // Widening the selection to rows 2 and 3 gives two tracks, the fewest that qualify.
  sheet.Rows(2, 3)->Select();
  EXPECT_EQ(TrackStartsFromSelection(&app_).n, 2);
  EXPECT_EQ(TrackStartsFromSelection(nullptr).n, -1);  // another host has no workbooks
  // The duration column is found through the sheet-level name kzr_FileDuration; without that name
  // the selection gives no tracks.
  sheet.NameAt(1)->Delete();
  EXPECT_EQ(TrackStartsFromSelection(&app_).n, -1);
}

}  // namespace
}  // namespace tagwell::test
