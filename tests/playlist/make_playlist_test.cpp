// Tests of the Make Playlist command: relative paths, the collection of the
// selected rows (areas, hidden rows, durations, titles) and the command's
// dialog, writer choice, remembered format and folder opening, and what it
// leaves out and reports.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "common/scratch_folder.h"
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

// The volume is the file system: /proc is always one of its own, so a track
// path below it seen from a playlist in the temporary folder keeps its
// absolute form, while tracks beside the playlist are relative.
TEST(RelativePathTest, TracksOnAnotherFileSystemKeepTheirAbsolutePath) {
  const std::filesystem::path folder = MakeScratchFolder("tagwell-relative");
  ASSERT_FALSE(folder.empty());
  std::filesystem::create_directories(folder / "lists");
  std::filesystem::create_directories(folder / "music");
  const std::u16string playlist = FromUtf8((folder / "lists" / "my.m3u").string());
  const std::u16string near = FromUtf8((folder / "music" / "a.mp3").string());
  EXPECT_EQ(RelativePath(playlist, near), u"../music/a.mp3");
  EXPECT_EQ(RelativePath(playlist, u"/proc/self/a.mp3"), u"/proc/self/a.mp3");
  EXPECT_EQ(RelativePath(playlist, u"/proc/no/such/folder/a.mp3"), u"/proc/no/such/folder/a.mp3");

  // The writers' form, which looks each folder's volume up once, agrees.
  TrackLines lines(playlist, false);
  for (const std::u16string& track : {near, std::u16string(u"/proc/self/a.mp3"), near}) {
    EXPECT_EQ(lines.For(track), RelativePath(playlist, track)) << ToUtf8(track);
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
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
      // Only a block just like the one before it is skipped: one chosen again
      // after another block is taken again.
      {"a block again after another", {{4, 1, 5, 1}, {6, 1, 7, 1}, {4, 1, 5, 1}},
       {"/m/4.mp3", "/m/5.mp3", "/m/6.mp3", "/m/7.mp3", "/m/4.mp3", "/m/5.mp3"}},
      {"two columns, then the rows again", {{4, 1, 5, 1}, {4, 3, 5, 3}, {8, 1, 8, 1}, {4, 4, 5, 4}},
       {"/m/4.mp3", "/m/5.mp3", "/m/8.mp3", "/m/4.mp3", "/m/5.mp3"}},
      {"the same block three times in a row", {{9, 1, 9, 1}, {9, 2, 9, 2}, {9, 3, 9, 3}}, {"/m/9.mp3"}},
  };
  for (const Case& c : cases) {
    Select(sheet, c.areas);
    EXPECT_EQ(Paths(CollectPlaylistRows(command_)), c.paths) << c.what;
  }
}

TEST_F(CollectTest, HiddenRowsDropOutOfSeveralCellsButNotOfOne) {
  FakeWorksheet& sheet = FullList();
  sheet.SetRowHidden(6, true);
  Select(sheet, {{5, 1, 7, 1}});
  EXPECT_EQ(Paths(CollectPlaylistRows(command_)), (std::vector<std::string>{"/m/5.mp3", "/m/7.mp3"}));
  // Split by the hidden row, the same rows selected in two columns still count
  // once; chosen again after another block, they count again.
  Select(sheet, {{5, 1, 7, 1}, {5, 4, 7, 4}});
  EXPECT_EQ(Paths(CollectPlaylistRows(command_)), (std::vector<std::string>{"/m/5.mp3", "/m/7.mp3"}));
  Select(sheet, {{5, 1, 7, 1}, {9, 1, 9, 1}, {5, 4, 7, 4}});
  EXPECT_EQ(Paths(CollectPlaylistRows(command_)), (std::vector<std::string>{"/m/5.mp3", "/m/7.mp3", "/m/9.mp3",
                                                                    "/m/5.mp3", "/m/7.mp3"}));
  Select(sheet, {{6, 2, 6, 2}});
  EXPECT_EQ(Paths(CollectPlaylistRows(command_)), (std::vector<std::string>{"/m/6.mp3"}));
}

TEST_F(CollectTest, OnlyMp3PathsAreKeptAndTheirEntriesCloseUp) {
  FakeWorksheet& sheet = FullList();
  sheet.Cell(2, 1)->SetValue(HostValue::Text(u"  /m/x.MP3  "));
  sheet.Cell(3, 1)->SetValue(HostValue::Text(u"/m/notes.txt"));
  sheet.Cell(4, 1)->SetValue(HostValue::Text(u"abc"));
  sheet.Cell(5, 1)->SetValue(HostValue::Text(u"mp3"));
  sheet.Cell(6, 1)->SetValue(HostValue::Number(3));
  Select(sheet, {{2, 1, 7, 1}});
  const PlaylistItems items = CollectPlaylistRows(command_);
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
  const PlaylistItems items = CollectPlaylistRows(command_);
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
  const PlaylistItems items = CollectPlaylistRows(command_);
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
  const PlaylistItems items = CollectPlaylistRows(command_);
  EXPECT_EQ(items.paths.size(), 2u);
  EXPECT_EQ(items.durations, std::vector<int32_t>{-1});
  EXPECT_EQ(items.titles, std::vector<std::u16string>{u""});
  EXPECT_EQ(items.totalDuration, 0);

  FakeWorksheet& unnamed = ListSheetWith({u"", u"kzr_FileDuration"});
  unnamed.Cell(2, 1)->SetValue(HostValue::Text(u"/m/a.mp3"));
  Select(unnamed, {{2, 1, 2, 2}});
  EXPECT_EQ(CollectPlaylistRows(command_).paths, std::vector<std::u16string>{u""});
}

class MakePlaylistTest : public CollectTest {
 protected:
  void SetUp() override {
    CollectTest::SetUp();
    FakeWorksheet& sheet = FullList();
    sheet.Cell(2, 4)->SetValue(HostValue::Text(u"Intro"));
    Select(sheet, {{2, 1, 3, 1}});
  }
  // The command as the dispatcher runs it; no playlist is a failed command.
  void Make() { made_ = RunMakePlaylist(); }

  PlaylistOutcome made_;
};

TEST_F(MakePlaylistTest, TheChosenFileTypeDecidesTheWriterAndBecomesTheDefault) {
  app_.saveFileAnswer = SaveFileChoice{Path("list.m3u"), 3};
  Make();
  EXPECT_TRUE(made_.written);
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

  // Format 2 whatever the name: UTF-8 with byte-order mark. The tracks in /m
  // are relative when the temporary folder lies on the root file system.
  struct stat root, scratch;
  ASSERT_EQ(stat("/", &root), 0);
  ASSERT_EQ(stat(folder_.c_str(), &scratch), 0);
  const std::string up = root.st_dev == scratch.st_dev
                             ? std::filesystem::path("/m").lexically_relative(folder_).string()  // "../../m"
                             : "/m";
  EXPECT_EQ(ReadFile("list.m3u"),
            "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:20,Intro\r\n" + up + "/2.mp3\r\n#EXTINF:30,3\r\n" + up + "/3.mp3\r\n");
  const PlaylistOutcome& outcome = made_;
  EXPECT_TRUE(outcome.written);
  EXPECT_EQ(outcome.tracks, 2);
  EXPECT_EQ(outcome.rowsWithoutMp3, 0);
  EXPECT_EQ(State().settings.Int(PLAYLIST_DefaultFormat), 2);
  EXPECT_FALSE(State().settingsSaved);
  const std::string folder = folder_.string() + "/";
  EXPECT_EQ(ToUtf8(State().lastPlaylistFolder), folder);
  EXPECT_EQ(shell_.opened, std::vector<std::string>{folder});
  EXPECT_TRUE(messages_.boxes.empty());
}

TEST_F(MakePlaylistTest, ShiftAsksForAndWritesAbsolutePaths) {
  State().shiftPressed = true;
  State().settings[PLAYLIST_OpenPlayListFolderAfterCreation] = false;
  app_.saveFileAnswer = SaveFileChoice{Path("abs.wpl"), 4};
  Make();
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
  Make();
  EXPECT_EQ(app_.saveRequests.size(), 1u);
  EXPECT_TRUE(std::filesystem::is_empty(folder_));
  EXPECT_TRUE(shell_.opened.empty());
  EXPECT_TRUE(State().settingsSaved);

  // A selection without an mp3 path does not even show the dialog.
  Select(*app_.ActiveSheet(), {{20, 1, 25, 1}});
  app_.saveFileAnswer = SaveFileChoice{Path("x.m3u"), 1};
  Make();
  EXPECT_EQ(app_.saveRequests.size(), 1u);
  EXPECT_TRUE(std::filesystem::is_empty(folder_));
  EXPECT_TRUE(messages_.boxes.empty());
}

TEST_F(MakePlaylistTest, AFileThatCannotBeMadeIsReportedAndLeavesNothingBehind) {
  app_.saveFileAnswer = SaveFileChoice{Path("missing/list.m3u8"), 3};
  Make();
  EXPECT_FALSE(made_.written);
  ASSERT_EQ(messages_.boxes.size(), 1u);
  EXPECT_EQ(ToUtf8(messages_.boxes[0].title), "tagwell - Warning");
  EXPECT_NE(ToUtf8(messages_.boxes[0].text).find("Failed attempt to create new file for writing"), std::string::npos);
  EXPECT_NE(ToUtf8(messages_.boxes[0].text).find("missing/list.m3u8"), std::string::npos);
  EXPECT_EQ(made_.failure, messages_.boxes[0].text);  // the reason travels in the outcome
  EXPECT_TRUE(std::filesystem::is_empty(folder_));
  EXPECT_EQ(State().settings.Int(PLAYLIST_DefaultFormat), 2);  // the choice is still remembered
  EXPECT_TRUE(shell_.opened.empty());
}

// What a format cannot hold is left out and named, one warning per reason;
// the rest make the playlist, and the outcome counts both.
TEST_F(MakePlaylistTest, TracksTheFormatCannotHoldAreLeftOutAndNamed) {
  FakeWorksheet& sheet = *app_.ActiveSheet();
  sheet.Cell(3, 1)->SetValue(HostValue::Text(u"/m/two\nlines.mp3"));
  sheet.Cell(4, 1)->SetValue(HostValue::Text(u"/m/caf\\xE9.mp3"));  // a name that is not UTF-8
  sheet.Cell(5, 1)->SetValue(HostValue::Text(u"/m/notes.txt"));
  sheet.Cell(6, 1)->SetValue(HostValue::Text(std::u16string(u"/m/half") + char16_t{0xD800} + u".mp3"));
  Select(sheet, {{2, 1, 7, 1}});
  State().shiftPressed = true;

  app_.saveFileAnswer = SaveFileChoice{Path("list.wpl"), 4};
  Make();
  EXPECT_TRUE(made_.written);
  ASSERT_EQ(messages_.boxes.size(), 3u);
  EXPECT_EQ(ToUtf8(messages_.boxes[0].text),
            "Not in the playlist: a path with a line break cannot be one line of a playlist:\r\n/m/two\nlines.mp3");
  EXPECT_EQ(ToUtf8(messages_.boxes[1].text),
            "Not in the playlist: a WPL playlist is UTF-8 text and cannot hold a name that is not UTF-8 (make an "
            "M3U playlist, or rename the file):\r\n/m/caf\\xE9.mp3");
  EXPECT_NE(ToUtf8(messages_.boxes[2].text).find("the path holds a character that no file name has"),
            std::string::npos);
  const std::string wpl = ReadFile("list.wpl");
  EXPECT_NE(wpl.find("<meta name=\"ItemCount\" content=\"2\"/>"), std::string::npos) << wpl;
  // The durations of the tracks left out leave the total: rows 2 and 7.
  EXPECT_NE(wpl.find("<meta name=\"TotalDuration\" content=\"90\"/>"), std::string::npos) << wpl;
  PlaylistOutcome outcome = made_;
  EXPECT_EQ(outcome.tracks, 2);
  EXPECT_EQ(outcome.collected, 5);
  EXPECT_EQ(outcome.rowsWithoutMp3, 1);
  EXPECT_EQ(outcome.pathsLeftOut, 3);

  // An M3U playlist holds the name that is not UTF-8, by its byte.
  messages_.boxes.clear();
  app_.saveFileAnswer = SaveFileChoice{Path("list.m3u8"), 3};
  Make();
  EXPECT_EQ(messages_.boxes.size(), 2u);
  EXPECT_EQ(ReadFile("list.m3u8"),
            "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:20,Intro\r\n/m/2.mp3\r\n#EXTINF:40,caf\\xE9\r\n/m/caf\xE9.mp3\r\n"
            "#EXTINF:70,7\r\n/m/7.mp3\r\n");
  EXPECT_EQ(made_.tracks, 3);

  // Nothing left to hold: no playlist at all.
  messages_.boxes.clear();
  Select(sheet, {{3, 1, 3, 1}});
  app_.saveFileAnswer = SaveFileChoice{Path("none.m3u8"), 3};
  Make();
  EXPECT_FALSE(made_.written);
  EXPECT_EQ(messages_.boxes.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "none.m3u8"));
  outcome = made_;
  EXPECT_FALSE(outcome.written);
  EXPECT_EQ(outcome.collected, 1);
  EXPECT_EQ(outcome.pathsLeftOut, 1);
}

// An 8-bit playlist names titles with characters its code page lacks.
TEST_F(MakePlaylistTest, TitlesTheCodePageCannotHoldAreNamed) {
  FakeWorksheet& sheet = *app_.ActiveSheet();
  sheet.Cell(3, 4)->SetValue(HostValue::Text(u"\u041d\u043e\u0447\u044c"));
  State().shiftPressed = true;
  app_.saveFileAnswer = SaveFileChoice{Path("list.m3u"), 1};
  Make();
  EXPECT_TRUE(made_.written);
  EXPECT_EQ(ReadFile("list.m3u"), "#EXTM3U\r\n#EXTINF:20,Intro\r\n/m/2.mp3\r\n#EXTINF:30,????\r\n/m/3.mp3\r\n");
  ASSERT_EQ(messages_.boxes.size(), 1u);
  EXPECT_EQ(ToUtf8(messages_.boxes[0].text),
            "These titles have characters that code page 1252 cannot hold; the playlist has the code page's "
            "default character in their place (an m3u8 playlist keeps every character):\r\n"
            "\u041d\u043e\u0447\u044c: /m/3.mp3");
  EXPECT_EQ(made_.titlesReplaced, 1);
  EXPECT_EQ(made_.tracks, 2);
}

TEST_F(MakePlaylistTest, AnotherHostIsToldTheCommandIsNotImplemented) {
  State().hostKind = kHostAccess;
  app_.saveFileAnswer = SaveFileChoice{Path("x.m3u"), 1};
  Make();
  EXPECT_TRUE(app_.saveRequests.empty());
  ASSERT_EQ(messages_.boxes.size(), 1u);
  EXPECT_EQ(ToUtf8(messages_.boxes[0].text), "Menu action not implemented !");
}

}  // namespace
}  // namespace tagwell::test
