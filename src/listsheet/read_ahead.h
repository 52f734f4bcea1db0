// Reading the files of a walk ahead of their use: a few threads open and read
// the next files (ReadFileBytes) while the caller decodes and lists the current
// one, so that a slow disk or a network mount waits for many files at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "listsheet/file_scan.h"
#include "listsheet/folder_walk.h"

namespace tagwell {

// How many files a walk reads ahead unless told otherwise.
inline constexpr size_t kDefaultFilesInFlight = 16;
// A file whose reading takes longer than this waited for the disk or the
// network, not the page cache; after kSlowFiles of them in a row the walk
// reads ahead.
inline constexpr std::chrono::microseconds kSlowFile{250};
inline constexpr int kSlowFiles = 4;

class ReadAhead {
 public:
  // What was read of one file: its bytes, and the tag's bytes in `buffer`.
  struct Slot {
    FileBytes bytes;
    TagBuffer buffer;
  };

  // The files of `tree` in walk order (the tree must stay as it is while this
  // lives: the reading threads look into it), read with `readFrames` (see
  // ReadFileBytes). Each file is read by Take, on the caller's thread, until
  // reading proves slow (see kSlowFile), or from the start with `atOnce`; from
  // then on, with `inFlight` above 1, that many files are read at once ahead of
  // the one taken, each by a thread of its own. A warm local disk answers
  // faster than threads can hand files over, so there it stays as it was.
  ReadAhead(const std::vector<ListedFolder>& tree, bool readFrames, size_t inFlight, bool atOnce = false);
  // Stops the reading threads and waits for them: the file each one is
  // reading is finished, no other is begun.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // What was read of file `index`, waiting for it when needed. Files are taken
  // in order, 0, 1, 2 ...; the slot is the caller's until the next Take, which
  // hands it back for reading ahead.
  Slot& Take(size_t index);

 private:
  void Reader();
  void StartReaders(size_t next);

  // The full path of file `index` of the walk in the file system's bytes,
  // into `path` (a buffer each thread reuses).
  void PathOf(size_t index, std::string& path) const;

  const std::vector<ListedFolder>& tree_;
  std::vector<size_t> firstOf_;  // per folder of the tree, the index of its first file
  size_t count_ = 0;
  const bool readFrames_;
  const size_t inFlight_;
  // inFlight_ + 1 slots (one when reading on the caller's thread): file i goes
  // to slot i % slots_.size(), and the slot of the file taken is not read into.
  std::vector<std::unique_ptr<Slot>> slots_;
  std::vector<size_t> slotFile_;  // which file each slot holds once read (SIZE_MAX: none yet)
  FileHandle callerFile_;         // the caller's handle, when reading on its thread
  std::string callerPath_;        // the caller's path buffer, likewise
  int slowFiles_ = 0;             // files in a row read on the caller's thread that proved slow

  std::mutex mutex_;
  std::condition_variable room_;   // a slot came free, or stop
  std::condition_variable filled_; // a file was read
  size_t next_ = 0;                // the next file to be read
  size_t taken_ = 0;               // files handed back: the one taken is file taken_ - 1
  bool stop_ = false;
  std::vector<std::thread> readers_;
};

}  // namespace tagwell
