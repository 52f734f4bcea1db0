// Status codes passed along the read and write pipelines. A status is the number
// of its text in the message table: 0 success, 1..4 warnings that let a file's
// processing go on (3 and 4 are the user's cancel), 5 and above stop the file.
// The numbers are written into the list's result cells and the operation log.
#pragma once

#include <cstdint>
#include <string>

namespace tagwell {

enum class StatusCode : int32_t {
  kOk = 0,
  kWarning = 1,
  kFrameReplaced = 2,
  kReadCanceled = 3,
  kWriteCanceled = 4,
  kSystemError = 5,  // a failed call of the system or the host; its reason travels beside the status
  kInvalidFrameData = 7,  // a date or time frame value that is not a date
  kReplacementFailed = 8,  // the equivalent frame of another version cannot take the value
  kFrameNotWritable = 9,  // a frame the target version cannot hold
  kEncodingNotWritable = 10,  // a text encoding the target version lacks
  kUnsupportedHost = 11,
  kDeleteFailed = 12,  // the backup of a rewritten file could not be removed
  kMoveFailed = 13,  // a rename or move failed
  kFileNotFound = 14,
  kFileTooSmall = 15,
  kWriteFailed = 16,
  kOpenReadFailed = 17,  // the row's file cannot be opened to be read (not a regular file)
  kOpenReadWriteFailed = 18,
  kCreateFailed = 19,
  kEmptyTag = 21,
  kVersionChange = 22,
  kTagTooLarge = 23,
  kUnexpectedEnd = 24,
  kUnsupportedVersion = 25,
  kSheetNotWorksheet = 26,  // no active sheet, or it is not a worksheet
  kFolderAsFileName = 27,
  kReadOnlyFile = 28,
  kInvalidFileName = 29,
  kBadGenre = 30,
  kBadTrack = 31,
  kBadYear = 32,
  kCellTooLarge = 33,
  kEmptyColumnName = 34,
  kColumnNamesNotFound = 35,
  kRowsNotFound = 36,
};

// The codes by their short names: status::kOk, status::kWriteFailed, ...
namespace status {
using enum StatusCode;
}  // namespace status

// The number of a code: what the result cells and the log show, and the index
// of its text in the message table.
constexpr int32_t StatusNumber(StatusCode code) { return static_cast<int32_t>(code); }

// True for codes that stop the processing of a file (5 and above).
constexpr bool IsError(StatusCode code) { return StatusNumber(code) > StatusNumber(StatusCode::kWriteCanceled); }

// A status with the particular reason behind it (the system's text for a failed
// call, the host's reason, the cell at fault), or an empty detail.
struct StatusDetail {
  StatusCode status = StatusCode::kOk;
  std::u16string detail;
};

}  // namespace tagwell
