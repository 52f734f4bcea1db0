// The process's problem sink, and the text of a problem line shared by the
// terminal sink and its tests.

#include "support/problems.h"

#include <string>

#include "support/service_slot.h"

namespace tagwell {
namespace {

ServiceSlot<ProblemReports> g_problems("problem report");

}  // namespace

ProblemReports& Problems() { return g_problems.Get(); }
void SetProblemReports(ProblemReports* reports) { g_problems.Override(reports); }
void SetDefaultProblemReports(ProblemReports& reports) { g_problems.SetDefault(reports); }

std::u16string ProblemLine(std::u16string_view subject, StatusCode code, std::u16string_view text,
                           std::u16string_view detail) {
  std::u16string line(subject);
  line += u": code ";
  for (char c : std::to_string(StatusNumber(code))) line += static_cast<char16_t>(c);
  if (!text.empty()) {
    line += u": ";
    line += text;
  }
  if (!detail.empty()) {
    line += u": ";
    line += detail;
  }
  return line;
}

}  // namespace tagwell
