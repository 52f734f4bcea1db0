// ProgressStep: throttling, texts, elapsed time, the bar and Cancel, against a
// recording view and a scripted clock.

#include <gtest/gtest.h>

#include <csignal>

#include "core/progress.h"
#include "fake_host.h"

namespace tagwell::testing {
namespace {

class RecordingView : public ProgressView {
 public:
  int opens = 0, shows = 0, draws = 0, closes = 0, barSets = 0;
  std::u16string lines[3];
  std::u16string elapsed;
  int32_t bar = -1;
  bool pressCancelOnInput = false;
  void Open() override { ++opens; }
  void Show(std::u16string_view) override { ++shows; }
  void SetLine(int line, std::u16string_view text) override { lines[line - 1] = text; }
  void SetElapsed(std::u16string_view text) override { elapsed = text; }
  void SetBar(int32_t width, int32_t) override {
    bar = width;
    ++barSets;
  }
  void SetPauseEnabled(bool) override {}
  void OfferViewLog() override {}
  void Redraw() override { ++draws; }
  void Close() override { ++closes; }
  void ProcessInput() override {
    if (pressCancelOnInput) {
      pressCancelOnInput = false;
      ProgressStep(ProgressCancelPressed);
    }
  }
};

class ProgressTest : public ::testing::Test {
 protected:
  ProgressTest() {
    SetProgressView(&view);
    SetProgressClock([this] { return now; });
  }
  ~ProgressTest() override {
    ProgressStep(CloseProgress);
    SetProgressView(nullptr);
    SetProgressClock(nullptr);
  }
  CoreEnvironment env;
  RecordingView view;
  uint32_t now = 1000000;
};

TEST_F(ProgressTest, UpdatesAreThrottledAndLostTextsAreNotQueued) {
  ProgressStep(OpenProgress, {}, {}, {}, 10);
  ProgressStep(UpdateProgress, u"first", {}, {}, 1);  // drawn at once
  EXPECT_EQ(view.draws, 1);
  EXPECT_EQ(view.shows, 1);
  now += 100;
  ProgressStep(UpdateProgress, u"second", {}, {}, 2);
  EXPECT_EQ(view.draws, 1);
  EXPECT_EQ(view.lines[0], u"first");
  now += 450;
  ProgressStep(UpdateProgress, {}, u"line 2", {}, 3);
  EXPECT_EQ(view.draws, 2);
  EXPECT_EQ(view.lines[0], u"first");  // an empty text leaves its line
  EXPECT_EQ(view.lines[1], u"line 2");
  now += 10;
  ProgressStep(ShowProgressNow, {}, {}, u"summary");  // always drawn
  EXPECT_EQ(view.draws, 3);
  EXPECT_EQ(view.lines[2], u"summary");
  EXPECT_EQ(view.shows, 1);
}

TEST_F(ProgressTest, ElapsedTimeCountsDrawIntervalsOnly) {
  EXPECT_EQ(ElapsedText(59990), u"59.99 sec");
  EXPECT_EQ(ElapsedText(0), u"0.00 sec");
  EXPECT_EQ(ElapsedText(61000), u"00:01:01");
  EXPECT_EQ(ElapsedText(25 * 3600 * 1000 + 5000), u"01:00:05");

  // The first update is drawn at once and shows the real time since the start.
  ProgressStep(OpenProgress, {}, {}, {}, -1);
  now += 150;
  ProgressStep(UpdateProgress);
  EXPECT_EQ(view.elapsed, u"0.15 sec");
  EXPECT_EQ(view.draws, 1);
  now += 100;
  ProgressStep(UpdateProgress);  // throttled: not drawn, not counted yet
  EXPECT_EQ(view.draws, 1);
  now += 60900;
  ProgressStep(UpdateProgress);
  EXPECT_EQ(view.elapsed, u"00:01:01");
}

TEST_F(ProgressTest, BarFollowsPositionWithinItsBounds) {
  struct Case {
    int32_t maximum, position, bar;
  } cases[] = {
      {10, 5, 20}, {10, 10, 40}, {10, 25, 40}, {-1, 5, 0}, {3, 1, 13},
  };
  for (const auto& c : cases) {
    view.bar = -1;
    ProgressStep(OpenProgress, {}, {}, {}, c.maximum);
    ProgressStep(ShowProgressNow, {}, {}, {}, c.position);
    EXPECT_EQ(view.bar, c.bar) << c.maximum << " " << c.position;
  }
  // Position 0 or negative leaves the bar as it was, and an unchanged width is not set again.
  ProgressStep(OpenProgress, {}, {}, {}, 10);
  ProgressStep(ShowProgressNow, {}, {}, {}, 5);
  const int sets = view.barSets;
  ProgressStep(ShowProgressNow, {}, {}, {}, 0);
  ProgressStep(ShowProgressNow, {}, {}, {}, -3);
  ProgressStep(ShowProgressNow, {}, {}, {}, 5);
  EXPECT_EQ(view.barSets, sets);
  EXPECT_EQ(view.bar, 20);
}

TEST_F(ProgressTest, CancelIsReportedUntilTheNextStart) {
  ProgressStep(OpenProgress, {}, {}, {}, 10);
  view.pressCancelOnInput = true;  // Cancel arrives while an update lets input in
  EXPECT_TRUE(ProgressStep(UpdateProgress, u"a"));
  const int draws = view.draws;
  now += 1000;
  EXPECT_TRUE(ProgressStep(UpdateProgress, u"b"));
  EXPECT_EQ(view.draws, draws);  // nothing drawn after Cancel
  EXPECT_TRUE(ProgressStep(ProgressCancelled));
  EXPECT_FALSE(ProgressStep(OpenProgress, {}, {}, {}, 10));
  EXPECT_FALSE(ProgressStep(ProgressCancelled));
}

TEST_F(ProgressTest, PauseShowsTheBoxAndDoesNotCountAsElapsedTime) {
  ProgressStep(OpenProgress, {}, {}, {}, 10);
  ProgressStep(UpdateProgress);
  now += 100000;  // the box stays up for 100 s
  ProgressStep(ProgressPausePressed);
  ASSERT_EQ(env.messages.shown.size(), 1u);
  EXPECT_EQ(env.messages.shown[0].text, u"Click OK to continue");
  EXPECT_EQ(env.messages.shown[0].title, u"tagwell paused by user");
  now += 600;
  ProgressStep(UpdateProgress);
  EXPECT_EQ(view.elapsed, u"0.60 sec");
}

TEST_F(ProgressTest, ViewLogOfAMissingFileWarnsWithThePath) {
  SetProgressLogPath(u"/nonexistent/tagwell.log");
  ProgressStep(OpenProgress, {}, {}, {}, 1);
  ProgressStep(ProgressViewLogPressed);
  ASSERT_EQ(env.messages.shown.size(), 1u);
  EXPECT_EQ(env.messages.shown[0].title, u"tagwell: view log error");
  EXPECT_EQ(env.messages.shown[0].text,
            u"Error message:\r\nThe specified path was not found\r\nfor file\r\n/nonexistent/tagwell.log");
  SetProgressLogPath(u"");
}

TEST(ProgressInterruptTest, CtrlCCancelsAndASecondOneDoesNotEndTheCommand) {
  // The terminal view: Ctrl-C is its Cancel button.
  CoreEnvironment env;
  SetProgressView(nullptr);
  ProgressStep(OpenProgress, {}, {}, {}, 10);
  std::raise(SIGINT);
  EXPECT_TRUE(InterruptPending());
  EXPECT_TRUE(ProgressStep(ShowProgressNow, u"file", {}, {}, 1)) << "the press is taken as Cancel";
  ProgressStep(CloseProgress);
  // A second press while the command saves what it did must not end the process.
  std::raise(SIGINT);
  EXPECT_TRUE(ProgressStep(ProgressCancelled));
  std::signal(SIGINT, SIG_DFL);
}

}  // namespace
}  // namespace tagwell::testing
