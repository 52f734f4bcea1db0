// The workbook host contract run on the in-memory test host and on the .xlsx
// host.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "common/fake_workbook.h"
#include "hostcontract/host_contract_suite.h"
#include "platform/xlsx/xlsx_host.h"
#include "support/text.h"
#include "support/workbook.h"

namespace tagwell {
namespace {


// The test host: nothing it saves can be opened again.
struct FakeHost {
  static std::unique_ptr<HostApplication> Make() { return std::make_unique<FakeApplication>(); }
  static constexpr bool kKeepsFiles = false;
};

// The .xlsx host, saving into a scratch folder.
struct XlsxHost {
  static std::unique_ptr<HostApplication> Make() { return MakeXlsxApplication({.userName = u"Tester"}); }
  static constexpr bool kKeepsFiles = true;
};

class HostNames {
 public:
  template <typename T>
  static std::string GetName(int) {
    return std::is_same_v<T, FakeHost> ? "Fake" : "Xlsx";
  }
};
using Hosts = ::testing::Types<FakeHost, XlsxHost>;
INSTANTIATE_TYPED_TEST_SUITE_P(Host, HostContract, Hosts, HostNames);

}  // namespace
}  // namespace tagwell
