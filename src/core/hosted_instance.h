// The add-in instance object that a host hands the add-in at connection: it
// names the host by its creator code, and setting it disconnected makes the
// host call the add-in's OnDisconnection, as a host does when it unloads it.
#pragma once

#include <cstdint>
#include <string>

#include "core/addin.h"
#include "core/host.h"

namespace tagwell {

class HostedInstance final : public AddInInstance {
 public:
  HostedInstance(AddIn& addIn, OfficeApplication& app, uint32_t creator)
      : addIn_(addIn), app_(app), creator_(creator) {}
  uint32_t CreatorCode() override { return creator_; }
  OfficeApplication* Application() override { return &app_; }
  std::u16string ProgId() override { return u"tagwell.AddIn"; }
  void SetConnected(bool connected) override {
    if (connected || !connected_) return;
    connected_ = false;
    const int32_t custom[] = {1};
    addIn_.OnDisconnection(1, custom);
  }
  bool connected() const { return connected_; }

 private:
  AddIn& addIn_;
  OfficeApplication& app_;
  uint32_t creator_;
  bool connected_ = true;
};

}  // namespace tagwell
