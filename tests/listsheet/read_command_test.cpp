// The Read command end to end against the in-memory spreadsheet: which files
// are read, with and without subfolders, the list range, the summaries, and
// that reading the files ahead on other threads changes none of it.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "common/fake_workbook.h"
#include "common/id3_builder.h"
#include "common/id3v1_builder.h"
#include "common/mpeg_builder.h"
#include "common/scratch_folder.h"
#include "core/addin.h"
#include "core/addin_state.h"
#include "core/progress.h"
#include "listsheet/list_sheet.h"
#include "listsheet/read_ahead.h"
#include "listsheet/read_command.h"
#include "listsheet/subtotals.h"
#include "row_output_fixture.h"
#include "support/files.h"
#include "support/problems.h"
#include "support/text.h"

namespace tagwell::test {
namespace {

namespace fs = std::filesystem;

class QuietProgress : public ProgressView {
 public:
  std::vector<std::u16string> summaries;
  std::u16string lines[3];
  bool cancelAtInput = false;
  void Open() override {}
  void Show(std::u16string_view) override {}
  void SetLine(int line, std::u16string_view text) override { lines[line - 1] = text; }
  void SetElapsed(std::u16string_view) override {}
  void SetBar(int32_t width, int32_t full) override {
    bar = width;
    fullBar = full;
  }
  int32_t bar = -1;
  int32_t fullBar = 0;
  void SetPauseEnabled(bool) override {}
  void OfferViewLog() override {}
  void Redraw() override { summaries.push_back(lines[0] + u"|" + lines[1] + u"|" + lines[2]); }
  void Close() override {}
  void ProcessInput() override {
    if (cancelAtInput) ProgressStep(ProgressCancelPressed);
  }
};

class ReadCommandTest : public RowOutputFixture {
 protected:
  void SetUp() override {
    RowOutputFixture::SetUp();
    root = test::MakeScratchFolder("tagwell-read");
    ASSERT_FALSE(root.empty());
    SetProgressView(&progress);
    State().tables.tagVersionLabels = MakeTagVersionLabels();
  }
  void TearDown() override {
    SetProgressView(nullptr);
    fs::remove_all(root);
    RowOutputFixture::TearDown();
  }
  void Mp3(const std::string& rel) {
    fs::create_directories((root / rel).parent_path());
    MpegHeader h;  // MPEG-1 layer III, 128 kbit/s, 44.1 kHz
    const MpegBytes audio = MpegStream(h, 20);
    std::ofstream(root / rel, std::ios::binary).write(reinterpret_cast<const char*>(audio.data()),
                                                      static_cast<std::streamsize>(audio.size()));
  }
  std::set<std::u16string> ListedPaths() {
    std::set<std::u16string> paths;
    FakeWorkbook* book = app_.ActiveWorkbook();
    if (book == nullptr) return paths;
    WorkbookName* list = book->FindName(u"kzr_List");
    EXPECT_NE(list, nullptr);
    if (list == nullptr) return paths;
    auto range = list->RefersToRange();
    WorkbookName* full = book->FindName(u"kzr_FileNameFull");
    EXPECT_NE(full, nullptr);
    const int32_t column = full->RefersToRange()->Column();
    auto& sheet = range->Sheet();
    for (int32_t r = range->Row() + 1; r < range->Row() + range->RowCount(); ++r) {
      paths.insert(sheet.Cell(r, column)->Value().AsText());
    }
    return paths;
  }
  std::u16string Root() const { return FromUtf8(root.string() + "/"); }
  fs::path root;
  QuietProgress progress;
};

TEST_F(ReadCommandTest, ReadsMp3FilesByTheirLastFourCharactersAndWalksSubfolders) {
  Mp3("a.MP3");
  Mp3("b.mp3 ");
  Mp3("c.mp3.bak");
  Mp3("d.mp3");
  fs::create_directories(root / "x.mp3");  // a folder, never a file
  Mp3("x.mp3/e.mp3");
  Mp3("sub/deeper/f.mp3");
  app_.folderAnswer = Root();
  EXPECT_EQ(RunRead().result, status::kOk);
  const std::u16string r = Root();
  EXPECT_EQ(ListedPaths(), (std::set<std::u16string>{r + u"a.MP3", r + u"d.mp3", r + u"x.mp3/e.mp3",
                                                     r + u"sub/deeper/f.mp3"}));
  EXPECT_FALSE(ListSheet().Bound());
  ASSERT_FALSE(progress.summaries.empty());
  EXPECT_NE(progress.summaries.back().find(u"|(with subfolders)|4 mp3 files successfully processed "),
            std::u16string::npos);
}

TEST_F(ReadCommandTest, ShiftReadsTheChosenFolderOnly) {
  Mp3("top.mp3");
  Mp3("sub/below.mp3");
  app_.folderAnswer = Root();
  State().shiftPressed = true;
  RunRead();
  EXPECT_EQ(ListedPaths(), (std::set<std::u16string>{Root() + u"top.mp3"}));
  EXPECT_NE(progress.summaries.back().find(u"(without subfolders)"), std::u16string::npos);
}

TEST_F(ReadCommandTest, EmptyFolderAndCancelledPickerWriteNothing) {
  app_.folderAnswer = Root();
  RunRead();
  ASSERT_FALSE(progress.summaries.empty());
  EXPECT_NE(progress.summaries.back().find(u"mp3 files not found "), std::u16string::npos);
  EXPECT_EQ(app_.ActiveWorkbook(), nullptr);

  progress.summaries.clear();
  app_.folderAnswer.reset();
  const ReadTally tally = RunRead();
  EXPECT_TRUE(progress.summaries.empty());
  EXPECT_EQ(tally.result, status::kReadCanceled);
}

TEST_F(ReadCommandTest, CancelDuringCountingMakesNoListSheet) {
  Mp3("one.mp3");
  app_.folderAnswer = Root();
  progress.cancelAtInput = true;
  EXPECT_EQ(RunRead().result, status::kReadCanceled);
  EXPECT_EQ(app_.ActiveWorkbook(), nullptr);
}

TEST_F(ReadCommandTest, ProgressIsUpdatedAtTheCountingAndWalkingPoints) {
  for (int i = 0; i < 45; ++i) Mp3("f" + std::to_string(100 + i) + ".mp3");
  uint32_t now = 0;
  SetProgressClock([&now] { return now += 1000; });  // every update may draw
  app_.folderAnswer = Root();
  RunRead();
  SetProgressClock(nullptr);
  std::vector<std::u16string> counting, walking;
  for (const auto& s : progress.summaries) {
    if (s.find(u"total size: ") != std::u16string::npos) walking.push_back(s);
    else if (s.find(u"subfolders found ") != std::u16string::npos) counting.push_back(s);
  }
  // Every 20 files from the first, then the total before the walk starts.
  ASSERT_EQ(counting.size(), 4u);
  EXPECT_NE(counting[0].find(u"found 1 mp3 files"), std::u16string::npos);
  EXPECT_NE(counting[1].find(u"found 21 mp3 files"), std::u16string::npos);
  EXPECT_NE(counting[2].find(u"found 41 mp3 files"), std::u16string::npos);
  EXPECT_NE(counting[3].find(u"found 45 mp3 files"), std::u16string::npos);
  ASSERT_EQ(walking.size(), 2u);
  EXPECT_NE(walking[0].find(u"found 20 mp3 files"), std::u16string::npos);
  EXPECT_NE(walking[1].find(u"found 40 mp3 files"), std::u16string::npos);
}

TEST_F(ReadCommandTest, AFastReadShowsTheRealCountAndEndsWithAFullBar) {
  // The clock stands still: only the first update of each phase and the
  // always-drawn ones appear, as in a read that takes less than 500 ms.
  for (int i = 0; i < 45; ++i) Mp3("f" + std::to_string(100 + i) + ".mp3");
  SetProgressClock([] { return 5000u; });
  app_.folderAnswer = Root();
  RunRead();
  SetProgressClock(nullptr);
  std::vector<std::u16string> counting;
  for (const auto& s : progress.summaries) {
    if (s.find(u"total size: ") == std::u16string::npos && s.find(u"subfolders found ") != std::u16string::npos) {
      counting.push_back(s);
    }
  }
  ASSERT_FALSE(counting.empty());
  EXPECT_NE(counting.back().find(u"with subfolders found 45 mp3 files"), std::u16string::npos) << ToUtf8(counting.back());
  EXPECT_NE(progress.summaries.back().find(u"45 mp3 files successfully processed"), std::u16string::npos);
  EXPECT_EQ(progress.bar, progress.fullBar) << "the bar ends full";
  EXPECT_GT(progress.fullBar, 0);
}

TEST_F(ReadCommandTest, SizesBeyondFourGibibytesAreExact) {
  for (const auto& [name, size] : {std::pair{"big.mp3", 4294967296ull}, std::pair{"large.mp3", 3000000000ull}}) {
    std::ofstream(root / name).put('\0');
    fs::resize_file(root / name, size);  // sparse: no disk space taken
  }
  app_.folderAnswer = Root();
  RunRead();
  FakeWorkbook* book = app_.ActiveWorkbook();
  ASSERT_NE(book, nullptr);
  auto list = book->FindName(u"kzr_List")->RefersToRange();
  const int32_t nameColumn = book->FindName(u"kzr_FileNameOnly")->RefersToRange()->Column();
  const int32_t sizeColumn = book->FindName(u"kzr_FileSize")->RefersToRange()->Column();
  std::map<std::u16string, double> sizes;
  for (int32_t r = list->Row() + 1; r < list->Row() + list->RowCount(); ++r) {
    sizes[list->Sheet().Cell(r, nameColumn)->Value().AsText()] = list->Sheet().Cell(r, sizeColumn)->Value().AsNumber();
  }
  EXPECT_EQ(sizes[u"big"], 4294967296.0);
  EXPECT_EQ(sizes[u"large"], 3000000000.0);
}

// The problem lines of a run, as the terminal would print them.
class ProblemLines : public ProblemReports {
 public:
  void Report(std::u16string_view subject, StatusCode code, std::u16string_view text,
              std::u16string_view detail) override {
    lines.push_back(std::u16string(subject) + u"|" + FromUtf8(std::to_string(static_cast<int>(code))) + u"|" +
                    std::u16string(text) + u"|" + std::u16string(detail));
  }
  std::vector<std::u16string> lines;
};

// Everything a Read leaves behind that a user sees: every cell of the list,
// the problem lines, the walk's notes, the progress texts and the outcome.
struct ReadOutcome {
  std::vector<std::vector<HostValue>> rows;
  std::vector<std::u16string> problems;
  std::vector<std::u16string> notes;
  std::vector<std::u16string> progress;
  StatusCode result = status::kOk;
  int32_t listed = 0;
  int64_t failures = 0;
};

class ReadAheadTest : public ReadCommandTest {
 protected:
  void TearDown() override {
    SetFileEventHook(nullptr);
    SetFilesReadAhead(kDefaultFilesInFlight);
    SetProgressClock(nullptr);
    SetProblemReports(nullptr);
    ReadCommandTest::TearDown();
  }
  void Write(const std::string& rel, const Bytes& bytes) {
    fs::create_directories((root / rel).parent_path());
    std::ofstream(root / rel, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  static Bytes Audio(size_t frames = 12) {
    const MpegBytes audio = MpegStream(MpegHeader{}, frames);
    return Bytes(audio.begin(), audio.end());
  }
  // Tagged files in a few folders, and files that are damaged in their own ways.
  void MakeCollection() {
    for (int i = 0; i < 30; ++i) {
      const std::string n = std::to_string(i);
      const Bytes tag = Id3Builder(i % 2 == 0 ? 3 : 4)
                            .Frame("TIT2", Latin1Text("Title " + n))
                            .Frame("TPE1", Latin1Text("Artist " + n))
                            .Frame("COMM", Comment8("eng", "", "note " + n))
                            .Padding(static_cast<size_t>(i) * 37)
                            .Build();
      const std::string folder = i < 10 ? "" : i < 20 ? "b/" : "b/c" + std::to_string(i % 3) + "/";
      Write(folder + "song" + n + ".mp3",
            Cat({tag, Audio(), Id3v1Trailer({.title = "v1 " + n, .artist = "x", .track = i})}));
    }
    Write("plain.mp3", Audio());                                       // no tags at all
    Write("text.mp3", Str("this is not music, only words in a file"));  // not an mp3
    Write("short.mp3", Str("ID3"));                                    // shorter than a header
    Write("empty.mp3", {});
    Write("b/cut.mp3", Id3Builder(3).Frame("TIT2", Latin1Text("cut")).DeclaredSize(100000).Build());  // tag cut off
    Write("b/odd.mp3", Cat({Id3Builder(7).Frame("TIT2", Latin1Text("?")).Build(), Audio(2)}));        // unknown version
    Write("b/c1/gone.mp3", Audio());  // moved away just before it is opened
    ASSERT_EQ(mkfifo((root / "b/c2/pipe.mp3").c_str(), 0644), 0);  // left out, noted
  }
  ReadOutcome Run(size_t inFlight, const FileEventHook& hook = nullptr, bool atOnce = true) {
    const std::string gone = (root / "b/c1/gone.mp3").string();
    SetFileEventHook([&](FileEvent event, std::string_view path) {
      // Moved away and back: its directory facts stay the same for the next run.
      if (event == FileEvent::Open && path == gone) fs::rename(gone, gone + ".away");
      if (hook) hook(event, path);
    });
    SetFilesReadAhead(inFlight, atOnce);
    ProblemLines problems;
    SetProblemReports(&problems);
    uint32_t now = 0;
    SetProgressClock([&now] { return now += 1000; });  // every update is drawn
    progress.summaries.clear();
    for (std::u16string& line : progress.lines) line.clear();
    app_.folderAnswer = Root();
    const ReadTally tally = RunRead();
    SetProgressClock(nullptr);
    SetProblemReports(nullptr);
    SetFileEventHook(nullptr);
    if (fs::exists(gone + ".away")) fs::rename(gone + ".away", gone);

    ReadOutcome outcome;
    outcome.result = tally.result;
    outcome.listed = tally.listed;
    outcome.failures = tally.failures;
    for (const WalkNote& note : tally.notes) outcome.notes.push_back(note.path + u"|" + note.text);
    outcome.problems = problems.lines;
    outcome.progress = progress.summaries;
    FakeWorkbook* book = app_.ActiveWorkbook();
    if (book != nullptr) {
      if (WorkbookName* name = book->FindName(u"kzr_List")) {
        auto list = name->RefersToRange();
        auto& sheet = list->Sheet();
        for (int32_t r = list->Row(); r < list->Row() + list->RowCount(); ++r) {
          std::vector<HostValue> row;
          for (int32_t c = list->Column(); c < list->Column() + list->ColumnCount(); ++c) {
            row.push_back(sheet.Cell(r, c)->Value());
          }
          outcome.rows.push_back(std::move(row));
        }
      }
    }
    return outcome;
  }
};

TEST_F(ReadAheadTest, ReadingAheadListsTheSameRowsProblemsAndNotesAsReadingInTurn) {
  MakeCollection();
  const ReadOutcome inTurn = Run(1);
  ResetListSheet();
  SubtotalFolders() = FolderStack{};
  const ReadOutcome ahead = Run(16);
  ResetListSheet();
  SubtotalFolders() = FolderStack{};
  // Slow opens: the walk starts in turn and reads ahead from the fifth file on.
  const ReadOutcome switched = Run(
      kDefaultFilesInFlight,
      [](FileEvent event, std::string_view) {
        if (event == FileEvent::Open) std::this_thread::sleep_for(2 * kSlowFile);
      },
      false);

  // The run in turn is the reference: it read everything, with its faults.
  EXPECT_EQ(inTurn.result, status::kOk);
  EXPECT_EQ(inTurn.listed, 37);
  EXPECT_EQ(inTurn.failures, 1);
  ASSERT_EQ(inTurn.problems.size(), 1u);
  EXPECT_NE(inTurn.problems[0].find(u"/b/c1/gone.mp3|"), std::u16string::npos) << ToUtf8(inTurn.problems[0]);
  ASSERT_EQ(inTurn.notes.size(), 1u);
  EXPECT_NE(inTurn.notes[0].find(u"/b/c2/pipe.mp3|left out"), std::u16string::npos);
  ASSERT_EQ(inTurn.rows.size(), 38u);  // the header and a row per file
  bool titled = false;
  for (const auto& row : inTurn.rows) {
    for (const HostValue& cell : row) titled = titled || cell.AsText() == u"Title 17";
  }
  EXPECT_TRUE(titled) << "the tags were read";

  for (const ReadOutcome* other : {&ahead, &switched}) {
    EXPECT_EQ(other->result, inTurn.result);
    EXPECT_EQ(other->listed, inTurn.listed);
    EXPECT_EQ(other->failures, inTurn.failures);
    EXPECT_EQ(other->problems, inTurn.problems);
    EXPECT_EQ(other->notes, inTurn.notes);
    ASSERT_EQ(other->rows.size(), inTurn.rows.size());
    for (size_t r = 0; r < other->rows.size(); ++r) {
      EXPECT_TRUE(other->rows[r] == inTurn.rows[r]) << "row " << r;
    }
    // The same progress texts, but for the clock in the summary's last line.
    ASSERT_EQ(other->progress.size(), inTurn.progress.size());
    for (size_t i = 0; i + 1 < other->progress.size(); ++i) EXPECT_EQ(other->progress[i], inTurn.progress[i]) << i;
  }
}

// Stops the walk at the progress update after `after` files, once, and tells
// when it did.
class CancelAfter : public QuietProgress {
 public:
  explicit CancelAfter(std::u16string after) : after_(std::move(after)) {}
  void ProcessInput() override {
    if (!done_ && lines[1].find(after_) != std::u16string::npos && lines[2].starts_with(u"total size: ")) {
      done_ = true;
      ProgressStep(ProgressCancelPressed);
    }
  }

 private:
  std::u16string after_;
  bool done_ = false;
};

size_t ThreadsOfProcess() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) ++count;
  return count;
}

TEST_F(ReadAheadTest, CancelStopsTheWalkWhereItWasAndLeavesNoThreadBehind) {
  MakeCollection();
  // A slow mount: the readers are busy when the cancel comes.
  const auto slow = [](FileEvent event, std::string_view) {
    if (event != FileEvent::Close) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  CancelAfter cancel(u"found 20 mp3 files");
  SetProgressView(&cancel);
  const size_t threads = ThreadsOfProcess();
  const ReadOutcome inTurn = Run(1, slow);
  ResetListSheet();
  SubtotalFolders() = FolderStack{};
  CancelAfter cancelAgain(u"found 20 mp3 files");
  SetProgressView(&cancelAgain);
  const ReadOutcome ahead = Run(16, slow);
  SetProgressView(&progress);
  EXPECT_EQ(ThreadsOfProcess(), threads) << "the reading threads ended with the command";

  for (const ReadOutcome* outcome : {&inTurn, &ahead}) {
    EXPECT_EQ(outcome->result, status::kReadCanceled);
    EXPECT_EQ(outcome->listed, 20);
    EXPECT_EQ(outcome->rows.size(), 21u);  // the header and the 20 files done
    // The walk stopped in b/ (folders are listed ahead): the notes of folders it
    // never reached are not reported.
    EXPECT_TRUE(outcome->notes.empty());
    EXPECT_TRUE(outcome->problems.empty());
  }
  for (size_t r = 0; r < ahead.rows.size() && r < inTurn.rows.size(); ++r) {
    EXPECT_TRUE(ahead.rows[r] == inTurn.rows[r]) << "row " << r;
  }
}

TEST_F(ReadAheadTest, ASlowMountHasManyFilesOpenAtOnce) {
  for (int i = 0; i < 40; ++i) Write("f" + std::to_string(100 + i) + ".mp3", Audio());
  // The first files are slow to open, so that the walk starts reading ahead, as
  // it does by default. From then on each open waits, up to a generous limit,
  // for a second file to be opened meanwhile: a walk that reads one file after
  // another never has two.
  std::mutex mutex;
  std::condition_variable changed;
  int opens = 0;
  int open = 0;
  int most = 0;
  const auto count = [&](FileEvent event, std::string_view) {
    std::unique_lock<std::mutex> lock(mutex);
    if (event == FileEvent::Open) {
      most = std::max(most, ++open);
      changed.notify_all();
      if (++opens <= kSlowFiles) {
        lock.unlock();
        std::this_thread::sleep_for(2 * kSlowFile);
      } else {
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return most > 1; });
      }
    } else if (event == FileEvent::Close) {
      --open;
    }
  };
  const ReadOutcome outcome = Run(kDefaultFilesInFlight, count, false);
  EXPECT_EQ(outcome.result, status::kOk);
  EXPECT_EQ(outcome.listed, 40);
  EXPECT_GT(most, 1);
  EXPECT_LE(most, static_cast<int>(kDefaultFilesInFlight)) << "no more files are in flight than asked for";
  EXPECT_EQ(open, 0) << "every file opened was closed";
}

TEST(ReadFormats, Durations) {
  EXPECT_EQ(FormatHms(97265.0 / 86400), u"27:01:05");
  EXPECT_EQ(FormatHms(-61.0 / 86400), u"0:01:01");
  EXPECT_EQ(FormatHms(0), u"0:00:00");
}

}  // namespace
}  // namespace tagwell::test
