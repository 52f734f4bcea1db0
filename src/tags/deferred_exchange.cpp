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

ExchangeResult CompleteExchange(PendingExchange& job) {
  ExchangeResult result;
  result.ticket = job.ticket;
  result.path = job.path;
  // The new content must be on the disk before any name points at it.
  if (!job.temp.Sync()) {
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

DeferredExchanges::DeferredExchanges(int workers, size_t depth)
    : workerCount_(std::max(workers, 1)), depth_(std::max<size_t>(depth, 1)) {}

DeferredExchanges::~DeferredExchanges() {
  WaitAll();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void DeferredExchanges::Label(uint64_t ticket) { label_ = ticket; }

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

bool DeferredExchanges::Shares(const Names& a, const Names& b) {
  for (const std::string* x : {&a.path, &a.tempPath}) {
    for (const std::string* y : {&b.path, &b.tempPath}) {
      if (*x == *y) return true;
    }
  }
  return false;
}

void DeferredExchanges::Submit(PendingExchange job) {
  job.ticket = label_;
  Names names = CanonicalNames(job.path);
  std::unique_lock<std::mutex> lock(mutex_);
  if (workers_.empty()) {
    for (int i = 0; i < workerCount_; ++i) workers_.emplace_back([this] { Work(); });
  }
  changed_.wait(lock, [this] { return active_.size() < depth_; });
  const uint64_t serial = ++serial_;
  active_.push_back({serial, job.ticket, std::move(names)});
  queue_.emplace_back(serial, std::move(job));
  changed_.notify_all();
}

void DeferredExchanges::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;
    auto [serial, job] = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    ExchangeResult result = CompleteExchange(job);
    lock.lock();
    // A copy of the binding in the capture: older compilers cannot capture a structured binding.
    active_.erase(std::find_if(active_.begin(), active_.end(),
                               [serial = serial](const Active& a) { return a.serial == serial; }));
    finished_.push_back(std::move(result));
    changed_.notify_all();
  }
}

void DeferredExchanges::Settle(const std::string& path) {
  const Names names = CanonicalNames(path);
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] {
    return std::none_of(active_.begin(), active_.end(), [&](const Active& a) { return Shares(a.names, names); });
  });
}

bool DeferredExchanges::Has(uint64_t ticket) {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::any_of(active_.begin(), active_.end(), [&](const Active& a) { return a.ticket == ticket; }) ||
         std::any_of(finished_.begin(), finished_.end(), [&](const ExchangeResult& r) { return r.ticket == ticket; });
}

std::vector<ExchangeResult> DeferredExchanges::TakeFinished() {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::exchange(finished_, {});
}

void DeferredExchanges::WaitAll() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return active_.empty(); });
}

std::vector<ExchangeResult> DeferredExchanges::Finish() {
  WaitAll();
  return TakeFinished();
}

void SettleExchange(DeferredExchanges* exchanges, const std::string& path) {
  if (exchanges != nullptr) exchanges->Settle(path);
}

}  // namespace tagwell
