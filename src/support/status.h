// Status codes passed along the read and write pipelines. A status is the number
// of its text in the message table: 0 success, 1..4 warnings that let a file's
// processing go on (3 and 4 are the user's cancel), 5 and above stop the file.
#pragma once

#include <cstdint>

namespace tagwell {

using StatusCode = int32_t;

namespace status {
inline constexpr StatusCode kOk = 0;
inline constexpr StatusCode kWarning = 1;
inline constexpr StatusCode kFrameReplaced = 2;
inline constexpr StatusCode kReadCanceled = 3;
inline constexpr StatusCode kWriteCanceled = 4;
inline constexpr StatusCode kSystemError = 5;  // slot for the last system error text
inline constexpr StatusCode kUnsupportedHost = 11;
inline constexpr StatusCode kReadOnlyFile = 28;
}  // namespace status

// True for codes that stop the processing of a file.
constexpr bool IsError(StatusCode code) { return code > 4; }

}  // namespace tagwell
