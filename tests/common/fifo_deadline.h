// A guard for calls that must not wait on a FIFO: when the call has not
// returned by the deadline, the FIFO is given a writer (which lets a blocked
// open go on to end of file) and the guard reports it, so a regression fails.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

namespace tagwell::test {

// Runs `call` on a thread; true when it returned within `deadline` on its own.
template <typename Call>
bool ReturnsWithoutWaiting(const std::string& fifo, Call call,
                           std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
  std::future<void> done = std::async(std::launch::async, call);
  if (done.wait_for(deadline) == std::future_status::ready) {
    done.get();
    return true;
  }
  // A reader waiting in open() lets a non-blocking writer in; its close then
  // gives the reader end of file.
  for (;;) {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    if (done.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready) break;
  }
  done.get();
  return false;
}

}  // namespace tagwell::test
