// Fakes of the host side for tests of the add-in core: an application object,
// an add-in instance that disconnects like a host does, system services with a
// scripted SHIFT key, and sinks that capture messages, screens and shell calls.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/scratch_folder.h"
#include "core/addin.h"
#include "core/addin_state.h"
#include "support/dialogs.h"
#include "core/host.h"
#include "core/shell.h"
#include "platform/registry_file.h"
#include "support/packed_resource.h"

namespace tagwell::testing {

// A control whose enabled state a test can flip; FakeApplication hands it out as the probe.
class FakeControl : public CommandBarControl {
 public:
  bool enabled = true;
  bool Enabled() const override { return enabled; }
};

class FakeApplication : public OfficeApplication {
 public:
  std::u16string version = u"16.0";
  int32_t window = 4242;
  FakeControl* probe = nullptr;
  int findControlCalls = 0;
  std::u16string Version() override { return version; }
  // Only SysCmd(7) answers, with the same version string as Version; every other number gives an
  // empty string.
  std::u16string SysCmd(int32_t n) override { return n == 7 ? version : u""; }
  int32_t MainWindow() override { return window; }
  // Counts every lookup so a test can check how often the probe was sought; only kProbeControlId
  // finds anything, and only once probe is set.
  CommandBarControl* FindControl(int32_t id) override {
    ++findControlCalls;
    return id == kProbeControlId ? probe : nullptr;
  }
  HostApplication* Workbooks() override { return nullptr; }
};

class FakeInstance : public AddInInstance {
 public:
  FakeInstance(AddIn& addIn, FakeApplication& app, uint32_t creator) : addIn_(addIn), app_(app), creator_(creator) {}
  uint32_t CreatorCode() override { return creator_; }
  OfficeApplication* Application() override { return &app_; }
  std::u16string ProgId() override { return u"tagwell.AddIn"; }
  // Ignores connecting and any repeated disconnect; the first false marks the instance
  // disconnected, counts it and calls OnDisconnection with mode 1 as a host does. connected_ is
  // cleared before that call, so a nested SetConnected(false) from inside it returns at once.
  void SetConnected(bool connected) override {
    if (connected || !connected_) return;
    connected_ = false;
    ++disconnects;
    const int32_t custom[] = {1};
    addIn_.OnDisconnection(1, custom);
  }
  bool connected_ = true;
  int disconnects = 0;

 private:
  AddIn& addIn_;
  FakeApplication& app_;
  uint32_t creator_;
};

class FakeSystem : public SystemServices {
 public:
  std::vector<bool> shiftSequence;  // answers of successive ShiftHeld calls (last one repeats)
  int shiftCalls = 0;
  int beeps = 0;
  int32_t foregroundWindow = 0;
  std::u16string foregroundClass;
  bool IsLegacyPlatform() override { return false; }
  // Answers from shiftSequence in order and then repeats the last answer: with {true, false}
  // successive calls give true, false, false and so on; an empty sequence gives false every time.
  // shiftCalls counts every call either way.
  bool ShiftHeld() override {
    const size_t i = static_cast<size_t>(shiftCalls++);
    if (shiftSequence.empty()) return false;
    return i < shiftSequence.size() ? shiftSequence[i] : shiftSequence.back();
  }
  int32_t ForegroundWindow(std::u16string* className) override {
    if (className) *className = foregroundClass;
    return foregroundWindow;
  }
  void Beep() override { ++beeps; }
};

struct ShownMessage {
  std::u16string text, title;
  MessageIcon icon;
};

class CapturedMessages : public MessageBoxes {
 public:
  std::vector<ShownMessage> shown;
  void Show(std::u16string_view text, std::u16string_view title, MessageIcon icon) override {
    shown.push_back({std::u16string(text), std::u16string(title), icon});
  }
};

class CapturedScreen : public Console {
 public:
  std::u16string printed;
  void Print(std::u16string_view text) override { printed += text; }
};

class CapturedShell : public ShellLauncher {
 public:
  std::vector<std::string> opened;
  ShellResult Launch(const std::string& path) override {
    opened.push_back(path);
    // Every launch records its path and succeeds with a default ShellResult.
    return {};
  }
};

// Installs every fake for one test and restores the defaults afterwards; the
// settings file lives in a fresh temporary folder.
class CoreEnvironment {
 public:
  // ResetState runs before the fakes are installed, so the test's first load starts clean and
  // reads its settings from a new registry.reg in the scratch folder.
  CoreEnvironment() {
    folder = test::MakeScratchFolder("tagwell-core");
    registry = std::make_unique<RegistryFile>((folder / "registry.reg").string());
    ResetState();
    SetUserRegistry(registry.get());
    SetSystemServices(&system);
    SetMessageBoxes(&messages);
    SetConsole(&screen);
    SetShellLauncher(&shell);
  }
  // Uninstalls every fake and the configuration error handler, drops the overrides of the four
  // packed resources, resets the state, and only then deletes the scratch folder with the settings
  // file.
  ~CoreEnvironment() {
    SetUserRegistry(nullptr);
    SetSystemServices(nullptr);
    SetMessageBoxes(nullptr);
    SetConsole(nullptr);
    SetShellLauncher(nullptr);
    SetConfigurationErrorHandler(nullptr);
    for (auto id : {ResourceId::Messages, ResourceId::Genres, ResourceId::Catalogue, ResourceId::Ribbon}) {
      OverridePackedResource(id, {});
    }
    ResetState();
    std::filesystem::remove_all(folder);
  }
  std::filesystem::path folder;
  std::unique_ptr<RegistryFile> registry;
  FakeSystem system;
  CapturedMessages messages;
  CapturedScreen screen;
  CapturedShell shell;
};

}  // namespace tagwell::testing
