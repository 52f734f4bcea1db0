// The workbook host contract on live documents of a headless Calc: the test
// starts the office with a private profile, reaches it over a UNO bridge, runs
// the suite on the host over UNO and stops the office (killed if it hangs).
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "calc/calc_host.h"
#include "calc/office_context.h"
#include "common/scratch_folder.h"
#include "hostcontract/host_contract_suite.h"
#include "support/text.h"

namespace tagwell {

css::uno::Reference<css::uno::XComponentContext>& OfficeContext() {
  static css::uno::Reference<css::uno::XComponentContext> context;
  return context;
}

namespace {

using css::uno::Reference;

constexpr auto kStartTime = std::chrono::seconds(120);
constexpr auto kStopTime = std::chrono::seconds(30);

// The host over UNO. Each application sees only its own documents and closes
// them when it goes, as each test makes its own application.
struct CalcHost {
  static std::unique_ptr<HostApplication> Make() {
    return calc::MakeCalcApplication(OfficeContext(), {.hidden = true, .isolated = true, .dialogs = {}});
  }
  static constexpr bool kKeepsFiles = true;
  // The office writes a view's settings into an .xlsx file only from a view
  // on screen, which a headless office does not have; and it offers no way to
  // read a sheet's outline groups back, so those of an opened file are unknown.
  static constexpr const char* kReopenedViewUnknown =
      "a headless office saves no settings of its hidden views (frozen panes), and the office cannot report "
      "the outline groups of a file it opened";
};

class HostNames {
 public:
  template <typename T>
  static std::string GetName(int) {
    return "Calc";
  }
};
INSTANTIATE_TYPED_TEST_SUITE_P(Host, HostContract, ::testing::Types<CalcHost>, HostNames);

// A headless office with a private profile in a scratch folder, accepting
// bridges on a named pipe; in a process group of its own, so that nothing of
// it outlives the test.
class Office {
 public:
  bool Start() {
    profile_ = test::MakeScratchFolder("tagwell-calc-profile");
    if (profile_.empty()) return false;
    pipe_ = "tagwell_" + profile_.filename().string();
    const std::string installation = "-env:UserInstallation=file://" + profile_.string();
    const std::string accept = "--accept=pipe,name=" + pipe_ + ";urp;";
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      setpgid(0, 0);
      std::freopen("/dev/null", "w", stdout);
      std::freopen("/dev/null", "w", stderr);
      execlp("soffice", "soffice", "--headless", "--invisible", "--norestore", "--nologo", "--nodefault",
             installation.c_str(), accept.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    setpgid(pid_, pid_);
    return Connect();
  }

  void Stop() {
    if (pid_ <= 0) return;
    try {
      if (OfficeContext().is()) css::frame::Desktop::create(OfficeContext())->terminate();
    } catch (const css::uno::Exception&) {
      // The bridge goes down as the office ends.
    }
    OfficeContext().clear();
    const auto deadline = std::chrono::steady_clock::now() + kStopTime;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(-pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(-pid_, SIGKILL);  // whatever of the group is left
    pid_ = 0;
    std::error_code ec;
    std::filesystem::remove_all(profile_, ec);
  }

 private:
  bool Connect() {
    try {
      // The local UNO runtime of the office's installation.
      setenv("URE_BOOTSTRAP", "vnd.sun.star.pathname:/usr/lib/libreoffice/program/fundamentalrc", 0);
      Reference<css::uno::XComponentContext> local = cppu::defaultBootstrap_InitialComponentContext();
      Reference<css::bridge::XUnoUrlResolver> resolver = css::bridge::UnoUrlResolver::create(local);
      const rtl::OUString url = rtl::OUString::createFromAscii(
          ("uno:pipe,name=" + pipe_ + ";urp;StarOffice.ComponentContext").c_str());
      const auto deadline = std::chrono::steady_clock::now() + kStartTime;
      for (;;) {
        try {
          OfficeContext().set(resolver->resolve(url), css::uno::UNO_QUERY_THROW);
          return true;
        } catch (const css::uno::Exception&) {
          int status = 0;
          if (waitpid(pid_, &status, WNOHANG) != 0 || std::chrono::steady_clock::now() > deadline) return false;
          std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
      }
    } catch (const css::uno::Exception& error) {
      std::fprintf(stderr, "no local UNO runtime: %s\n",
                   rtl::OUStringToOString(error.Message, RTL_TEXTENCODING_UTF8).getStr());
      return false;
    }
  }

  std::filesystem::path profile_;
  std::string pipe_;
  pid_t pid_ = 0;
};

}  // namespace
}  // namespace tagwell

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (std::system("command -v soffice >/dev/null 2>&1") != 0) {
    std::printf("no soffice: skipped\n");
    return 77;
  }
  tagwell::Office office;
  if (!office.Start()) {
    std::fprintf(stderr, "LibreOffice did not start\n");
    office.Stop();
    return 1;
  }
  const int result = RUN_ALL_TESTS();
  office.Stop();
  return result;
}
