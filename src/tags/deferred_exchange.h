// The last steps of a tag rewrite: copying the audio behind the new tag, flushing
// the temporary file to disk and putting it in the MP3 file's place in one step, so
// that the MP3 name never goes missing. Done at once, or handed to worker threads so
// that the copies and flushes of many files overlap while the next files are prepared.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "support/status.h"
#include "tags/id3v1_writer.h"
#include "tags/write_io.h"

namespace tagwell {

// A rewritten file waiting to be completed and to take the place of the MP3 file.
// The temporary file holds the new tag; the audio and the new ID3v1 trailer go in
// when the exchange runs, so that a worker thread does the copying too.
// Both files stay open and locked until the exchange is over, so that no other
// writer changes the MP3 file meanwhile and a recovery of the folder (crash_recovery.h)
// does not take the temporary file for a leftover.
struct PendingExchange {
  uint64_t ticket = 0;   // the caller's label for this file (see DeferredExchanges::Label)
  FileHandle temp;       // the new file, open and locked, written up to the end of its tag
  FileHandle source;     // the MP3 file as it was read, open and locked
  std::string path;      // the MP3 file
  std::string tempPath;  // the temporary file (.KZR)
  int64_t newSize = 0;
  int64_t copyFrom = 0;    // the audio: copyLength bytes of source from copyFrom
  int64_t copyLength = 0;
  bool appendTrailer = false;  // then `trailer` after them
  std::array<uint8_t, kId3v1Size> trailer{};
  bool keepTimes = false;  // and last the MP3 file's times, when they were read
  FileTimes times;
};

// How an exchange ended: status 0 with `size` the new size; 16 when the copy
// or the flush failed (the temporary file is removed, the MP3 file unchanged); 13 when the
// new file could not be put in place (the MP3 file unchanged, the temporary file
// left whole beside it); 12 when the old file, swapped out under the temporary
// name, could not be removed (the new file is in place).
struct ExchangeResult {
  uint64_t ticket = 0;
  std::string path;
  StatusCode status = status::kOk;
  int error = 0;  // the errno of the call that failed, 0 when none did
  int64_t size = 0;  // the new file's size when it is in place, else 0
};

// Copies the audio and the trailer into job.temp (`scratch` serves when the
// kernel cannot copy between the two files), flushes it to the disk, then swaps it
// with the MP3 file in one step (ReplaceContent) and removes the old file, which
// the swap left under the temporary name. No name points at the new content
// before it is on the disk, and the MP3 name holds the old or the new content at
// every moment: a process killed at any point leaves at most the temporary file
// beside a whole MP3 file.
ExchangeResult CompleteExchange(PendingExchange& job, std::span<uint8_t> scratch);

// Exchanges completed by worker threads. While a writer is given one
// (TagWriteOptions::exchanges), a rewrite hands its exchange over instead of
// waiting for the flush, and every writer first waits for a pending exchange that shares a name
// with the file it is about to touch (Settle). Results come back in the order the
// exchanges finish. Destroying the object completes every pending exchange.
// Submit, Settle, Label and the result calls belong to one thread (the writer's).
class DeferredExchanges {
 public:
  // `workers` flushes at once; Submit waits while `depth` exchanges are pending.
  explicit DeferredExchanges(int workers = DefaultWorkers(), size_t depth = DefaultDepth());
  ~DeferredExchanges();
  DeferredExchanges(const DeferredExchanges&) = delete;
  DeferredExchanges& operator=(const DeferredExchanges&) = delete;

  // The exchanges in flight at once by default. A worker spends most of an
  // exchange waiting for the disk (the flush, and the freeing of the old file's
  // blocks when it is closed), so many per processor overlap those waits: on a
  // 2-processor machine 8 workers kept the writer waiting for free slots, 32 did
  // not. Larger machines, whose disks take more at once, get up to 64.
  static int DefaultWorkers();
  static size_t DefaultDepth();

  // The ticket that the exchanges submitted from now on carry. A new ticket
  // starts a new file: the names worked out for the last one are forgotten.
  void Label(uint64_t ticket);
  uint64_t CurrentLabel() const { return label_; }
  // Queues an exchange (its ticket is the current label).
  void Submit(PendingExchange job);
  // Waits until no pending exchange uses `path`, or the temporary name that a
  // rewrite of `path` would use, as one of its names.
  void Settle(const std::string& path);
  // True while the exchange of `ticket` is pending or its result not yet taken.
  bool Has(uint64_t ticket);
  // The results finished since the last call, without waiting.
  std::vector<ExchangeResult> TakeFinished();
  // Waits until every submitted exchange has finished.
  void WaitAll();
  // WaitAll, then the results not yet taken.
  std::vector<ExchangeResult> Finish();

 private:
  // The names an exchange uses: the file and its temporary name.
  struct Names {
    std::string path, tempPath;
  };
  struct Active {
    uint64_t serial;
    uint64_t ticket;
    Names names;
  };
  static Names CanonicalNames(const std::string& path);
  // CanonicalNames, remembered for the current ticket: one row's file is named
  // the same way by its baseline read, its writers and its exchange.
  const Names& NamesOf(const std::string& path);
  static bool Shares(const Names& a, const Names& b);
  // Waits (the lock held) until `done` holds; woken by finished exchanges only.
  template <typename Done>
  void AwaitFinished(std::unique_lock<std::mutex>& lock, Done done);
  void Work();

  const int workerCount_;
  const size_t depth_;
  uint64_t label_ = 0;
  uint64_t serial_ = 0;
  std::vector<std::pair<std::string, Names>> named_;  // NamesOf's answers for the current ticket
  std::mutex mutex_;
  std::condition_variable workQueued_;  // workers wait here for a job (or the end)
  std::condition_variable finished_;    // the writer waits here for an exchange to finish
  int awaiting_ = 0;                    // threads waiting on finished_
  std::deque<std::pair<uint64_t, PendingExchange>> queue_;  // submitted, not yet taken by a worker
  std::vector<Active> active_;                              // submitted and not finished
  std::vector<ExchangeResult> results_;
  std::vector<std::thread> workers_;
  bool stopping_ = false;
};

// Waits for a pending exchange of `exchanges` that shares a name with `path`;
// nothing when `exchanges` is null.
void SettleExchange(DeferredExchanges* exchanges, const std::string& path);

}  // namespace tagwell
