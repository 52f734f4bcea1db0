// The writer's system calls, watched with strace: an in-place write touches only
// the bytes of the old tag's extent (one write at offset 0), and a rewrite copies
// the audio in the kernel (copy_file_range) without reading it into the process,
// or, where the file system cannot, in blocks of the shared buffer's size (4 MiB).
// The traced writes run in a child copy of this test program.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "core/addin_state.h"
#include "core/settings.h"
#include "support/text.h"
#include "tags/id3v2_writer.h"
#include "write/write_fixtures.h"

namespace tagwell {
namespace {

using namespace std::string_literals;
using testing::Frame;
using testing::Tag;
using testing::Value;

constexpr int kInPlaceAudioFrames = 2000;   // about 830 KB
constexpr int kRewriteAudioFrames = 15000;  // about 6.2 MB: two 4 MiB blocks

// The traced part: run only as a child of the test below.
TEST(WriterSyscallProbe, DISABLED_Writes) {
  const char* dir = std::getenv("TAGWELL_PROBE_DIR");
  ASSERT_NE(dir, nullptr);
  testing::ResetWriterState();
  for (const char* name : {"inplace.mp3", "rewrite.mp3"}) {
    Id3v2TagInfo info;
    info.version = kTagV2_3;
    info.frames = {Value(u"TIT2", {u"A new title"}), Value(u"COMM", {u"eng", u"", u"a comment"})};
    const WriteOutcome out =
        WriteId3v2(FromUtf8(std::string(dir) + "/" + name), info, testing::WriterOptions(), testing::WriterBuffer());
    EXPECT_EQ(out.status, status::kOk) << name;
  }
}

struct Call {
  std::string name;
  int fd;
  std::string args;
  long long result;
};

TEST(WriterSyscallTest, InPlaceTouchesOnlyTheTagAndRewriteCopiesTheAudioInTheKernel) {
  if (!testing::HaveProgram("strace")) GTEST_SKIP() << "strace is not installed";
  testing::TempFolder folder;
  const std::string inPlaceTag = Tag(3, {Frame(3, "TIT2", "\0old title"s)}, 4096 - 10 - 20);
  testing::WriteBytes(folder / "inplace.mp3", inPlaceTag + testing::MpegAudio(kInPlaceAudioFrames));
  const std::string rewriteAudio = testing::MpegAudio(kRewriteAudioFrames);
  testing::WriteBytes(folder / "rewrite.mp3", Tag(3, {Frame(3, "TIT2", "\0t"s)}) + rewriteAudio);
  const std::string log = (folder / "strace.log").string();
  const auto run = testing::RunShell(
      // A sanitizer build's leak check cannot run under a tracer; it is off for this run.
      "ASAN_OPTIONS=detect_leaks=0 TAGWELL_PROBE_DIR='" + folder.path().string() + "' strace -f -qq -o '" + log +
      "' -e trace=openat,close,read,pread64,write,pwrite64,lseek,ftruncate,copy_file_range,sendfile "
      "/proc/" + std::to_string(::getpid()) + "/exe --gtest_also_run_disabled_tests "
      "--gtest_filter=WriterSyscallProbe.DISABLED_Writes 2>&1");
  ASSERT_EQ(run.status, 0) << run.output;

  // Follow each descriptor to the file it was opened for.
  const std::regex openRe(R"re(^\d+\s+openat\(AT_FDCWD, "([^"]*)".*\) = (\d+)$)re");
  // Calls on a descriptor; close has no arguments after it.
  const std::regex callRe(R"re(^\d+\s+(\w+)\((\d+)(?:, (.*))?\) += (-?\d+).*$)re");
  std::map<int, std::string> open;
  std::map<std::string, std::vector<Call>> calls;  // by file name
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_match(line, m, openRe)) {
      open[std::stoi(m[2])] = testing::fs::path(m[1].str()).filename().string();
    } else if (std::regex_match(line, m, callRe)) {
      const int fd = std::stoi(m[2]);
      if (!open.count(fd)) continue;
      calls[open[fd]].push_back({m[1], fd, m[3], std::stoll(m[4])});
      if (m[1] == "close") open.erase(fd);
    }
  }

  // In place: one write of the old tag's 4096 bytes, at offset 0; nothing else written.
  long long written = 0;
  long long position = -1;
  for (const Call& c : calls["inplace.mp3"]) {
    if (c.name == "lseek") position = c.result;
    if (c.name == "write" || c.name == "pwrite64") {
      EXPECT_EQ(position, 0) << "the tag is written from offset 0";
      written += c.result;
    }
    EXPECT_NE(c.name, "ftruncate");
  }
  EXPECT_EQ(written, 4096) << "only the old tag's extent is written";

  // Rewrite: the audio goes from file to file in the kernel, in a few large
  // requests, and only the tag's and trailer's bytes are read into the process.
  long long kernelCopied = 0, readBytes = 0;
  int copies = 0, bigReads = 0;
  for (const Call& c : calls["rewrite.mp3"]) {
    if (c.name == "copy_file_range" && c.result > 0) {
      kernelCopied += c.result;
      ++copies;
    }
    if ((c.name == "read" || c.name == "pread64") && c.result > 0) {
      readBytes += c.result;
      // read(fd, buffer, count) and pread64(fd, buffer, count, offset)
      const std::string args = c.name == "read" ? c.args : c.args.substr(0, c.args.rfind(", "));
      bigReads += std::stoll(args.substr(args.rfind(", ") + 2)) >= (4 << 20);
    }
  }
  if (kernelCopied > 0) {
    EXPECT_EQ(kernelCopied, static_cast<long long>(rewriteAudio.size())) << "all of the audio, once";
    EXPECT_LE(copies, 4);
    EXPECT_LT(readBytes, 64 << 10) << "the audio did not pass through the process";
  } else {
    EXPECT_EQ(bigReads, 2) << "without a kernel copy the audio is read in 4 MiB blocks";
  }
  int tempWrites = 0;
  for (const Call& c : calls["rewrite.KZR"]) tempWrites += c.name == "write";
  EXPECT_LE(tempWrites, 4) << "the tag, then one write per block";
}

}  // namespace
}  // namespace tagwell
