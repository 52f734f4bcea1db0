// The status codes' numbers, which the result cells and the operation log show,
// and which of them stop the processing of a file.

#include "support/status.h"

#include <gtest/gtest.h>

namespace tagwell {
namespace {

TEST(Status, NumbersAndKinds) {
  struct Case {
    StatusCode code;
    int32_t number;
    bool error;
  };
  const Case cases[] = {
      {status::kOk, 0, false},
      {status::kWarning, 1, false},
      {status::kFrameReplaced, 2, false},
      {status::kReadCanceled, 3, false},
      {status::kWriteCanceled, 4, false},
      {status::kSystemError, 5, true},
      {status::kInvalidFrameData, 7, true},
      {status::kMoveFailed, 13, true},
      {status::kFileNotFound, 14, true},
      {status::kWriteFailed, 16, true},
      {status::kEmptyTag, 21, true},
      {status::kReadOnlyFile, 28, true},
      {status::kRowsNotFound, 36, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StatusNumber(c.code), c.number);
    EXPECT_EQ(IsError(c.code), c.error) << c.number;
  }
}

}  // namespace
}  // namespace tagwell
