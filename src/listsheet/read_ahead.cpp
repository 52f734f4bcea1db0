// ReadAhead: files read in turn on the caller's thread while that is quick;
// once files prove slow, a fixed set of reading threads that take the next file
// in walk order, read it into a free slot and tell the caller, who takes the
// slots strictly in order. One mutex guards the order; the reading itself runs
// outside it.

#include "listsheet/read_ahead.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace tagwell {

ReadAhead::ReadAhead(const std::vector<ListedFolder>& tree, bool readFrames, size_t inFlight, bool atOnce)
    : tree_(tree), readFrames_(readFrames), inFlight_(inFlight > 1 ? inFlight : 1) {
  firstOf_.reserve(tree.size());
  for (const ListedFolder& folder : tree) {
    firstOf_.push_back(count_);
    count_ += folder.files.size();
  }
  const size_t slots = inFlight_ > 1 ? std::min(inFlight_ + 1, std::max<size_t>(count_, 1)) : 1;
  for (size_t i = 0; i < slots; ++i) slots_.push_back(std::make_unique<Slot>());
  slotFile_.assign(slots, SIZE_MAX);
  if (atOnce) StartReaders(0);
}

void ReadAhead::StartReaders(size_t next) {
  if (inFlight_ < 2 || next + 1 >= count_) return;
  next_ = next;
  taken_ = next;
  const size_t readers = std::min(inFlight_, count_ - next);
  readers_.reserve(readers);
  for (size_t i = 0; i < readers; ++i) readers_.emplace_back([this] { Reader(); });
}

ReadAhead::~ReadAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  room_.notify_all();
  for (std::thread& reader : readers_) reader.join();
}

void ReadAhead::Reader() {
  FileHandle file;
  std::string path;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // File i may be read once the file taken is within inFlight_ before it,
    // so its slot is neither the one taken nor one not yet taken.
    room_.wait(lock, [this] { return stop_ || next_ >= count_ || next_ < taken_ + inFlight_; });
    if (stop_ || next_ >= count_) return;
    const size_t index = next_++;
    Slot& slot = *slots_[index % slots_.size()];
    lock.unlock();
    PathOf(index, path);
    ReadFileBytes(path, readFrames_, file, slot.buffer, slot.bytes);
    lock.lock();
    slotFile_[index % slots_.size()] = index;
    filled_.notify_one();  // only the caller waits here
  }
}

void ReadAhead::PathOf(size_t index, std::string& path) const {
  // The last folder whose first file is at or before `index`: a folder without
  // files shares its first index with the next folder and comes before it.
  const auto after = std::upper_bound(firstOf_.begin(), firstOf_.end(), index);
  const size_t k = static_cast<size_t>(after - firstOf_.begin()) - 1;
  const ListedFolder& folder = tree_[k];
  path.assign(folder.nativePath).append(folder.files[index - firstOf_[k]].nativeName);
}

ReadAhead::Slot& ReadAhead::Take(size_t index) {
  const size_t at = index % slots_.size();
  if (readers_.empty()) {
    // One slot, and so one tag buffer, while the files are read in turn.
    Slot& slot = *slots_[0];
    const auto start = std::chrono::steady_clock::now();
    PathOf(index, callerPath_);
    ReadFileBytes(callerPath_, readFrames_, callerFile_, slot.buffer, slot.bytes);
    // In a row: a file that was slow only because this thread lost its processor
    // for a moment does not count.
    slowFiles_ = std::chrono::steady_clock::now() - start > kSlowFile ? slowFiles_ + 1 : 0;
    if (slowFiles_ == kSlowFiles && inFlight_ > 1) {
      std::swap(slots_[0], slots_[at]);  // the file taken goes where the readers expect it
      StartReaders(index + 1);
    }
    return slot;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  taken_ = index + 1;
  // One slot came free: one reader is enough, and waking all of them for each
  // file would cost more than the reading on a warm disk.
  room_.notify_one();
  filled_.wait(lock, [&] { return slotFile_[at] == index; });
  return *slots_[at];
}

}  // namespace tagwell
