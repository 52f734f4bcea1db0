// Tests of the Make Playlist command: relative paths, the collection of the
// selected rows (areas, hidden rows, durations, titles) and the command's
// dialog, writer choice, remembered format and folder opening.

#include <gtest/gtest.h>

#include <filesystem>

#include "playlist/make_playlist.h"
#include "playlist_fixture.h"

namespace tagwell::test {
namespace {

struct RelativeCase {
  const char16_t* playlist;
  const char16_t* track;
  const char16_t* expected;
};

TEST(RelativePathTest, MakesTrackPathsRelativeToThePlaylistFolder) {
  const RelativeCase cases[] = {
      {u"/Music/Lists/my.m3u", u"/Music/Album/01.mp3", u"../Album/01.mp3"},
      {u"/Music/my.m3u", u"/Music/01.mp3", u"01.mp3"},
      {u"/Music/my.m3u", u"/Music/A/B/01.mp3", u"A/B/01.mp3"},
      {u"/a/b/c/list.wpl", u"/x/01.mp3", u"../../../x/01.mp3"},
      {u"/list.m3u", u"/01.mp3", u"01.mp3"},
      // Names differing in letter case are different folders on Linux.
      {u"/music/my.m3u", u"/Music/01.mp3", u"../Music/01.mp3"},
      // A track path that is not absolute shares no first component.
      {u"/Music/my.m3u", u"Music/01.mp3", u"Music/01.mp3"},
      {u"", u"/Music/01.mp3", u"/Music/01.mp3"},
      // A folder named like the track file: the result still names the file.
      {u"/a/x.mp3/list.m3u", u"/a/x.mp3", u"../x.mp3"},
  };
  for (const RelativeCase& c : cases) {
    EXPECT_EQ(ToUtf8(RelativePath(c.playlist, c.track)), ToUtf8(c.expected))
        << ToUtf8(c.playlist) << " + " << ToUtf8(c.track);
  }
}

// Columns: A kzr_FileNameFull, B kzr_FileDuration, C kzr_plTitle, D v2_TIT2.
class CollectTest : public PlaylistFixture {
 protected:
  FakeWorksheet& FullList() {
    FakeWorksheet& sheet = ListSheetWith({u"kzr_FileNameFull", u"kzr_FileDuration", u"kzr_plTitle", u"v2_TIT2"});
    for (int32_t row = 2; row <= 12; ++row) {
      sheet.Cell(row, 1)->SetValue(HostValue::Text(u"/m/" + FromUtf8(std::to_string(row)) + u".mp3"));
      sheet.Cell(row, 2)->SetValue2(HostValue::Number(row * 10 / 86400.0));
    }
    return sheet;
  }

  static std::vector<std::string> Paths(const PlaylistItems& items) {
    std::vector<std::string> out;
    for (const auto& p : items.paths) out.push_back(ToUtf8(p));
    return out;
  }
};

TEST_F(CollectTest, AreasGiveTheirRowsOnceInSelectionOrder) {
  FakeWorksheet& sheet = FullList();
  struct Case {
    const char* what;
    std::vector<CellArea> areas;
    std::vector<std::string> paths;
  };
  const std::vector<Case> cases = {
      {"same rows in two columns", {{5, 1, 10, 1}, {5, 3, 10, 3}},
       {"/m/5.mp3", "/m/6.mp3", "/m/7.mp3", "/m/8.mp3", "/m/9.mp3", "/m/10.mp3"}},
      {"later rows first", {{10, 1, 12, 4}, {2, 1, 3, 4}}, {"/m/10.mp3", "/m/11.mp3", "/m/12.mp3", "/m/2.mp3", "/m/3.mp3"}},
      {"rows beyond the used range", {{11, 2, 40, 2}}, {"/m/11.mp3", "/m/12.mp3"}},
  };
  for (const Case& c : cases) {
    Select(sheet, c.areas);
    EXPECT_EQ(Paths(CollectPlaylistRows()), c.paths) << c.what;
  }
}

TEST_F(CollectTest, HiddenRowsDropOutOfSeveralCellsButNotOfOne) {
  FakeWorksheet& sheet = FullList();
  sheet.SetRowHidden(6, true);
  Select(sheet, {{5, 1, 7, 1}});
  EXPECT_EQ(Paths(CollectPlaylistRows()), (std::vector<std::string>{"/m/5.mp3", "/m/7.mp3"}));
  // Split by the hidden row, the same rows selected in two columns still count once.
  Select(sheet, {{5, 1, 7, 1}, {5, 4, 7, 4}});
  EXPECT_EQ(Paths(CollectPlaylistRows()), (std::vector<std::string>{"/m/5.mp3", "/m/7.mp3"}));
  Select(sheet, {{6, 2, 6, 2}});
  EXPECT_EQ(Paths(CollectPlaylistRows()), (std::vector<std::string>{"/m/6.mp3"}));
}

TEST_F(CollectTest, OnlyMp3PathsAreKeptAndTheirEntriesCloseUp) {
  FakeWorksheet& sheet = FullList();
  sheet.Cell(2, 1)->SetValue(HostValue::Text(u"  /m/x.MP3  "));
  sheet.Cell(3, 1)->SetValue(HostValue::Text(u"/m/notes.txt"));
  sheet.Cell(4, 1)->SetValue(HostValue::Text(u"abc"));
  sheet.Cell(5, 1)->SetValue(HostValue::Text(u"mp3"));
  sheet.Cell(6, 1)->SetValue(HostValue::Number(3));
  Select(sheet, {{2, 1, 7, 1}});
  const PlaylistItems items = CollectPlaylistRows();
  EXPECT_EQ(Paths(items), (std::vector<std::string>{"/m/x.MP3", "/m/7.mp3", "", "", "", ""}));
  // The durations follow their paths: rows 2 and 7.
  EXPECT_EQ(items.durations[0], 20);
  EXPECT_EQ(items.durations[1], 70);
}

TEST_F(CollectTest, DurationsRoundToEvenAndTheTotalRoundsHalvesUp) {
  FakeWorksheet& sheet = FullList();
  const double seconds[] = {205, 2.5, 3.5, 0.5};  // 0:03:25, then halves
  for (int i = 0; i < 4; ++i) sheet.Cell(2 + i, 2)->SetValue2(HostValue::Number(seconds[i] / 86400));
  sheet.Cell(6, 2)->SetValue(HostValue());  // an empty duration cell
  Select(sheet, {{2, 1, 6, 1}});
  const PlaylistItems items = CollectPlaylistRows();
  EXPECT_EQ(items.durations, (std::vector<int32_t>{205, 2, 4, 0, 0}));
  EXPECT_EQ(items.totalDuration, 212);  // 211.5 rounded up
}

TEST_F(CollectTest, TitleComesFromThePlaylistTitleElseTheSongTitle) {
  FakeWorksheet& sheet = FullList();
  sheet.Cell(2, 3)->SetValue(HostValue::Text(u"  Party mix  "));
  sheet.Cell(2, 4)->SetValue(HostValue::Text(u"Ignored"));
  sheet.Cell(3, 3)->SetValue(HostValue::Text(u"   "));
  sheet.Cell(3, 4)->SetValue(HostValue::Text(u"Song"));
  sheet.Cell(5, 4)->SetValue(HostValue::Number(1999));
  Select(sheet, {{2, 1, 5, 1}});
  const PlaylistItems items = CollectPlaylistRows();
  ASSERT_EQ(items.titles.size(), 4u);
  EXPECT_EQ(ToUtf8(items.titles[0]), "Party mix");
  EXPECT_EQ(ToUtf8(items.titles[1]), "Song");
  EXPECT_EQ(ToUtf8(items.titles[2]), "");
  EXPECT_EQ(ToUtf8(items.titles[3]), "1999");
}

TEST_F(CollectTest, MissingColumnsLeaveTheirSingleMarkerEntries) {
  FakeWorksheet& sheet = ListSheetWith({u"kzr_FileNameFull"});
  sheet.Cell(2, 1)->SetValue(HostValue::Text(u"/m/a.mp3"));
  sheet.Cell(3, 1)->SetValue(HostValue::Text(u"/m/b.mp3"));
  Select(sheet, {{2, 1, 3, 1}});
  const PlaylistItems items = CollectPlaylistRows();
  EXPECT_EQ(items.paths.size(), 2u);
  EXPECT_EQ(items.durations, std::vector<int32_t>{-1});
  EXPECT_EQ(items.titles, std::vector<std::u16string>{u""});
  EXPECT_EQ(items.totalDuration, 0);

  FakeWorksheet& unnamed = ListSheetWith({u"", u"kzr_FileDuration"});
  unnamed.Cell(2, 1)->SetValue(HostValue::Text(u"/m/a.mp3"));
  Select(unnamed, {{2, 1, 2, 2}});
  EXPECT_EQ(CollectPlaylistRows().paths, std::vector<std::u16string>{u""});
}

class MakePlaylistTest : public CollectTest {
 protected:
  void SetUp() override {
    CollectTest::SetUp();
    FakeWorksheet& sheet = FullList();
    sheet.Cell(2, 4)->SetValue(HostValue::Text(u"Intro"));
    Select(sheet, {{2, 1, 3, 1}});
  }
};

TEST_F(MakePlaylistTest, TheChosenFileTypeDecidesTheWriterAndBecomesTheDefault) {
  app_.saveFileAnswer = SaveFileChoice{Path("list.m3u"), 3};
  MakePlaylist();
  EXPECT_FALSE(LastCommandFailed());
  ASSERT_EQ(app_.saveRequests.size(), 1u);
  const SaveFileRequest& request = app_.saveRequests[0];
  EXPECT_EQ(ToUtf8(request.title), "tagwell: Save selected tracks as new playlist (using relative path if possible)");
  EXPECT_EQ(ToUtf8(request.initialName), "New playlist");
  EXPECT_EQ(request.filterIndex, 4);  // the default format 3
  ASSERT_EQ(request.filters.size(), 4u);
  EXPECT_EQ(ToUtf8(request.filters[0].first), "WinAmp playlist (ANSI) (*.m3u)");
  EXPECT_EQ(ToUtf8(request.filters[2].first), "WinAmp playlist (Unicode) (*.m3u8)");
  EXPECT_EQ(ToUtf8(request.filters[2].second), "*.m3u8");
  EXPECT_EQ(ToUtf8(request.filters[3].first), "Windows Media playlist (Unicode) (*.wpl)");

  // Format 2 whatever the name: UTF-8 with byte-order mark.
  const std::string up = std::filesystem::path("/m").lexically_relative(folder_).string();  // "../../m"
  EXPECT_EQ(ReadFile("list.m3u"),
            "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:20,Intro\r\n" + up + "/2.mp3\r\n#EXTINF:30,3\r\n" + up + "/3.mp3\r\n");
  EXPECT_EQ(State().settings.Int(PLAYLIST_DefaultFormat), 2);
  EXPECT_FALSE(State().settingsSaved);
  const std::string folder = folder_.string() + "/";
  EXPECT_EQ(ToUtf8(LastPlaylistFolder()), folder);
  EXPECT_EQ(shell_.opened, std::vector<std::string>{folder});
  EXPECT_TRUE(messages_.boxes.empty());
}

TEST_F(MakePlaylistTest, ShiftAsksForAndWritesAbsolutePaths) {
  State().shiftPressed = true;
  State().settings[PLAYLIST_OpenPlayListFolderAfterCreation] = false;
  app_.saveFileAnswer = SaveFileChoice{Path("abs.wpl"), 4};
  MakePlaylist();
  ASSERT_EQ(app_.saveRequests.size(), 1u);
  EXPECT_EQ(ToUtf8(app_.saveRequests[0].title), "tagwell: Save selected tracks as new playlist (using absolute path)");
  const std::string wpl = ReadFile("abs.wpl");
  EXPECT_NE(wpl.find("<media src=\"/m/2.mp3\"/>"), std::string::npos) << wpl;
  // The format did not change: the settings stay saved; the folder is not opened.
  EXPECT_TRUE(State().settingsSaved);
  EXPECT_TRUE(shell_.opened.empty());
}

TEST_F(MakePlaylistTest, NothingHappensWithoutRowsOrAfterCancel) {
  app_.saveFileAnswer.reset();
  MakePlaylist();
  EXPECT_EQ(app_.saveRequests.size(), 1u);
  EXPECT_TRUE(std::filesystem::is_empty(folder_));
  EXPECT_TRUE(shell_.opened.empty());
  EXPECT_TRUE(State().settingsSaved);

  // A selection without an mp3 path does not even show the dialog.
  Select(*app_.ActiveSheet(), {{20, 1, 25, 1}});
  app_.saveFileAnswer = SaveFileChoice{Path("x.m3u"), 1};
  MakePlaylist();
  EXPECT_EQ(app_.saveRequests.size(), 1u);
  EXPECT_TRUE(std::filesystem::is_empty(folder_));
  EXPECT_TRUE(messages_.boxes.empty());
}

TEST_F(MakePlaylistTest, AFileThatCannotBeMadeIsReportedAndLeavesNothingBehind) {
  app_.saveFileAnswer = SaveFileChoice{Path("missing/list.m3u8"), 3};
  MakePlaylist();
  EXPECT_TRUE(LastCommandFailed());
  ASSERT_EQ(messages_.boxes.size(), 1u);
  EXPECT_EQ(ToUtf8(messages_.boxes[0].title), "tagwell - Warning");
  EXPECT_NE(ToUtf8(messages_.boxes[0].text).find("Failed attempt to create new file for writing"), std::string::npos);
  EXPECT_NE(ToUtf8(messages_.boxes[0].text).find("missing/list.m3u8"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(folder_));
  EXPECT_EQ(State().settings.Int(PLAYLIST_DefaultFormat), 2);  // the choice is still remembered
  EXPECT_TRUE(shell_.opened.empty());
}

TEST_F(MakePlaylistTest, AnotherHostIsToldTheCommandIsNotImplemented) {
  State().hostKind = kHostAccess;
  app_.saveFileAnswer = SaveFileChoice{Path("x.m3u"), 1};
  MakePlaylist();
  EXPECT_TRUE(app_.saveRequests.empty());
  ASSERT_EQ(messages_.boxes.size(), 1u);
  EXPECT_EQ(ToUtf8(messages_.boxes[0].text), "Menu action not implemented !");
}

}  // namespace
}  // namespace tagwell::test
