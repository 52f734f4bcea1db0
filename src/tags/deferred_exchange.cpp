// Flush-then-swap exchange of a rewritten MP3 file, and the worker threads that
// run many of them at once: concurrent flushes share the file system's journal
// commits, so a run of rewrites does not wait for the disk once per file.

#include "tags/deferred_exchange.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "support/path_bytes.h"
#include "support/text.h"
#include "tags/id3v2_writer.h"

namespace tagwell {
namespace {

constexpr size_t kCopyScratch = 64 * 1024;

}  // namespace

ExchangeResult CompleteExchange(PendingExchange& job, std::span<uint8_t> scratch) {
  ExchangeResult result;
  result.ticket = job.ticket;
  result.path = job.path;
  bool written = job.source.Seek(job.copyFrom) == job.copyFrom &&
                 job.temp.CopyFrom(job.source, job.copyLength, scratch) == job.copyLength;
  if (written && job.appendTrailer) written = job.temp.Write(job.trailer.data(), job.trailer.size());
  if (written && job.keepTimes) job.temp.SetTimes(job.times);
  // The new content must be on the disk before any name points at it.
  if (!written || !job.temp.Sync()) {
    result.error = errno;
    job.temp.Close();
    job.source.Close();
    RemoveFile(job.tempPath);
    result.status = status::kWriteFailed;
    return result;
  }
  const Replaced how = ReplaceContent(job.tempPath, job.path);
  if (how == Replaced::Failed) {
    result.error = errno;
    job.temp.Close();
    job.source.Close();
    result.status = status::kMoveFailed;
    return result;
  }
  // After a swap the old file lies under the temporary name, still locked by
  // job.source: it is the backup until the new file is in place, and goes now.
  const bool removed = how != Replaced::Exchanged || RemoveFile(job.tempPath);
  if (!removed) result.error = errno;
  job.temp.Close();
  job.source.Close();
  if (!removed) {
    result.status = status::kDeleteFailed;
    return result;
  }
  result.size = job.newSize;
  return result;
}

int DeferredExchanges::DefaultWorkers() {
  const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<int>(std::clamp(16u * processors, 16u, 64u));
}

// Each pending exchange holds two open files.
size_t DeferredExchanges::DefaultDepth() { return 2 * static_cast<size_t>(DefaultWorkers()); }

DeferredExchanges::DeferredExchanges(int workers, size_t depth)
    : workerCount_(std::max(workers, 1)), depth_(std::max<size_t>(depth, 1)) {}

DeferredExchanges::~DeferredExchanges() {
  WaitAll();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  workQueued_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void DeferredExchanges::Label(uint64_t ticket) {
  label_ = ticket;
  named_.clear();
}

// Spelled from the file's canonical path, so that two spellings of one file
// (symbolic links, "..", doubled slashes) compare equal.
DeferredExchanges::Names DeferredExchanges::CanonicalNames(const std::string& path) {
  std::string canonical = path;
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    canonical = real;
    std::free(real);
  }
  const std::u16string wide = FromNativePath(canonical);
  return Names{canonical, SideFileName(wide, u"KZR")};
}

// Within one ticket nothing renames a folder or turns one into a link, so a
// spelling resolves the same way each time it is asked; the writer asks three
// times per file, and each resolution reads every folder of the path as a link.
const DeferredExchanges::Names& DeferredExchanges::NamesOf(const std::string& path) {
  for (const auto& [spelling, names] : named_) {
    if (spelling == path) return names;
  }
  return named_.emplace_back(path, CanonicalNames(path)).second;
}

bool DeferredExchanges::Shares(const Names& a, const Names& b) {
  for (const std::string* x : {&a.path, &a.tempPath}) {
    for (const std::string* y : {&b.path, &b.tempPath}) {
      if (*x == *y) return true;
    }
  }
  return false;
}

template <typename Done>
void DeferredExchanges::AwaitFinished(std::unique_lock<std::mutex>& lock, Done done) {
  if (done()) return;
  ++awaiting_;
  finished_.wait(lock, done);
  --awaiting_;
}

void DeferredExchanges::Submit(PendingExchange job) {
  job.ticket = label_;
  Names names = NamesOf(job.path);
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (workers_.empty()) {
      for (int i = 0; i < workerCount_; ++i) workers_.emplace_back([this] { Work(); });
    }
    AwaitFinished(lock, [this] { return active_.size() < depth_; });
    const uint64_t serial = ++serial_;
    active_.push_back({serial, job.ticket, std::move(names)});
    queue_.emplace_back(serial, std::move(job));
  }
  // One job wakes one worker; a worker that is busy takes the next job when it is done.
  workQueued_.notify_one();
}

void DeferredExchanges::Work() {
  // Only used for files that the kernel cannot copy between.
  std::vector<uint8_t> scratch(kCopyScratch);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    workQueued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;
    auto [serial, job] = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    ExchangeResult result = CompleteExchange(job, scratch);
    lock.lock();
    // A copy of the binding in the capture: older compilers cannot capture a structured binding.
    active_.erase(std::find_if(active_.begin(), active_.end(),
                               [serial = serial](const Active& a) { return a.serial == serial; }));
    results_.push_back(std::move(result));
    // Only a waiting writer is woken, and only by a finished exchange.
    if (awaiting_ > 0) finished_.notify_all();
  }
}

void DeferredExchanges::Settle(const std::string& path) {
  const Names& names = NamesOf(path);
  std::unique_lock<std::mutex> lock(mutex_);
  AwaitFinished(lock, [&] {
    return std::none_of(active_.begin(), active_.end(), [&](const Active& a) { return Shares(a.names, names); });
  });
}

bool DeferredExchanges::Has(uint64_t ticket) {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::any_of(active_.begin(), active_.end(), [&](const Active& a) { return a.ticket == ticket; }) ||
         std::any_of(results_.begin(), results_.end(), [&](const ExchangeResult& r) { return r.ticket == ticket; });
}

std::vector<ExchangeResult> DeferredExchanges::TakeFinished() {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::exchange(results_, {});
}

void DeferredExchanges::WaitAll() {
  std::unique_lock<std::mutex> lock(mutex_);
  AwaitFinished(lock, [this] { return active_.empty(); });
}

std::vector<ExchangeResult> DeferredExchanges::Finish() {
  WaitAll();
  return TakeFinished();
}

void SettleExchange(DeferredExchanges* exchanges, const std::string& path) {
  if (exchanges != nullptr) exchanges->Settle(path);
}

}  // namespace tagwell
