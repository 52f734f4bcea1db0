// One process-wide service (code pages, message boxes, problem reports...): the
// interface lives in a low layer, the implementation in the platform layer,
// which installs its default when it is linked in; tests override it.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace tagwell {

template <class Service>
class ServiceSlot {
 public:
  explicit constexpr ServiceSlot(const char* name) : name_(name) {}

  Service& Get() const {
    if (override_ != nullptr) return *override_;
    if (default_ == nullptr) {
      // A program linked without the platform layer: nothing can stand in.
      std::fprintf(stderr, "tagwell: no %s service is installed\n", name_);
      std::abort();
    }
    return *default_;
  }
  // nullptr goes back to the default.
  void Override(Service* service) { override_ = service; }
  void SetDefault(Service& service) { default_ = &service; }

 private:
  const char* name_;
  Service* default_ = nullptr;
  Service* override_ = nullptr;
};

}  // namespace tagwell
