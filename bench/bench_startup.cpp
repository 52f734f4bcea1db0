// Start-up cost: connecting the add-in and running all fourteen start-up
// stages, as every run of the tagwell executable does before its command.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "core/addin.h"
#include "core/addin_state.h"
#include "platform/registry_file.h"

namespace tagwell {
namespace {

class BenchApplication final : public OfficeApplication {
 public:
  std::u16string Version() override { return u"16.0"; }
  std::u16string SysCmd(int32_t) override { return u"16.0"; }
  int32_t MainWindow() override { return 1; }
  CommandBarControl* FindControl(int32_t) override { return nullptr; }
  HostApplication* Workbooks() override { return nullptr; }
};

class BenchInstance final : public AddInInstance {
 public:
  explicit BenchInstance(OfficeApplication& app) : app_(app) {}
  uint32_t CreatorCode() override { return kCreatorSpreadsheet; }
  OfficeApplication* Application() override { return &app_; }
  std::u16string ProgId() override { return u"tagwell.AddIn"; }
  void SetConnected(bool) override {}

 private:
  OfficeApplication& app_;
};

struct SettingsFolder {
  SettingsFolder() {
    path = std::filesystem::temp_directory_path() / ("tagwell-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(path);
    registry = std::make_unique<RegistryFile>((path / "registry.reg").string());
    SetUserRegistry(registry.get());
  }
  ~SettingsFolder() {
    SetUserRegistry(nullptr);
    std::filesystem::remove_all(path);
  }
  std::filesystem::path path;
  std::unique_ptr<RegistryFile> registry;
};

void ConnectAndStart() {
  static BenchApplication app;
  static BenchInstance instance(app);
  const int32_t custom[] = {1};
  AddIn addIn;
  addIn.OnConnection(&app, 1, &instance, custom);
  addIn.OnStartupComplete(custom);
  addIn.OnDisconnection(0, custom);
}

// The first start of a process: loads the code page tables and the catalogue.
void BM_FirstStartup(benchmark::State& state) {
  SettingsFolder folder;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    ResetState();
    ConnectAndStart();
    const auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
}
BENCHMARK(BM_FirstStartup)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Every later start: all fourteen stages with the settings file present.
void BM_Startup(benchmark::State& state) {
  SettingsFolder folder;
  ResetState();
  ConnectAndStart();  // creates the settings file once
  for (auto _ : state) {
    ResetState();
    ConnectAndStart();
    benchmark::DoNotOptimize(State().initStage);
  }
}
BENCHMARK(BM_Startup)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tagwell
