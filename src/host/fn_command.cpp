// `tagwell fn FUNCTION VALUE...`: calls a worksheet function once per value, each
// value read as a cell takes typed input, and prints one result per line.

#include <fmt/format.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/addin.h"
#include "host/host_commands.h"
#include "support/host_values.h"
#include "support/text.h"

namespace tagwell {
namespace {

std::string g_function;
std::vector<std::string> g_values;

// A scalar result as a cell would show it: numbers in their shortest exact
// form, TRUE/FALSE, error literals, texts as they are, empty as an empty line.
std::string ShowValue(const HostValue& value) {
  switch (value.Type()) {
    case ValueType::kNumber:
    case ValueType::kDate: return fmt::format("{}", value.AsNumber());
    case ValueType::kText: return ToUtf8(value.AsText());
    case ValueType::kBoolean: return value.AsBoolean() ? "TRUE" : "FALSE";
    case ValueType::kError: {
      const std::u16string_view literal = ErrorLiteral(value.ErrorCode());
      return literal.empty() ? fmt::format("#ERROR{}", value.ErrorCode()) : ToUtf8(literal);
    }
    default: return {};
  }
}

int RunFn() {
  // The functions as the connected add-in offers them to cell formulas.
  AddIn addIn;
  const bool ansi = g_function == "isstringansi";
  for (const std::string& input : g_values) {
    const HostValue value = ParseCellInput(FromUtf8(input));
    const std::string shown =
        ShowValue(ansi ? addIn.tagwell_IsStringAnsi(value) : addIn.tagwell_v1Genre(value));
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    std::fputc('\n', stdout);
  }
  return std::fflush(stdout) == 0 ? kExitOk : kExitCommandFailed;
}

const RegisterHostCommand kFn{HostCommand{
    "fn", "Call a worksheet function (isstringansi, v1genre) on each value", -1,
    [](CLI::App& sub) {
      sub.add_option("function", g_function, "isstringansi or v1genre")
          ->required()
          ->check(CLI::IsMember({"isstringansi", "v1genre"}, CLI::ignore_case));
      sub.add_option("values", g_values, "values, each read as a cell takes typed input")->required();
    },
    RunFn}};

}  // namespace
}  // namespace tagwell
