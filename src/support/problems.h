// Per-file problems told to the user as they happen: a file that a command could
// not read or write, or a workbook it could not work on. The terminal front-end
// prints each as one line on stderr; tests capture them.
#pragma once

#include <string>
#include <string_view>

#include "support/status.h"

namespace tagwell {

class ProblemReports {
 public:
  virtual ~ProblemReports() = default;
  // `subject` is the file (or workbook) concerned, `code` its status and `text`
  // that status's message; `detail` says more where something does (the system's
  // reason for a failed call, the cell at fault), else it is empty.
  virtual void Report(std::u16string_view subject, StatusCode code, std::u16string_view text,
                      std::u16string_view detail) = 0;
};

ProblemReports& Problems();
// Replaces the problem sink (tests); nullptr restores the default one.
void SetProblemReports(ProblemReports* reports);
// The default sink, which the platform layer installs when it is linked in.
void SetDefaultProblemReports(ProblemReports& reports);

// "SUBJECT: code N: TEXT", then ": DETAIL" when there is one: the line the
// terminal prints for a problem.
std::u16string ProblemLine(std::u16string_view subject, StatusCode code, std::u16string_view text,
                           std::u16string_view detail);

}  // namespace tagwell
