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
inline constexpr StatusCode kInvalidFrameData = 7;  // a date or time frame value that is not a date
inline constexpr StatusCode kReplacementFailed = 8;  // the equivalent frame of another version cannot take the value
inline constexpr StatusCode kFrameNotWritable = 9;  // a frame the target version cannot hold
inline constexpr StatusCode kEncodingNotWritable = 10;  // a text encoding the target version lacks
inline constexpr StatusCode kUnsupportedHost = 11;
inline constexpr StatusCode kDeleteFailed = 12;  // the backup of a rewritten file could not be removed
inline constexpr StatusCode kMoveFailed = 13;  // a rename or move failed
inline constexpr StatusCode kFileNotFound = 14;
inline constexpr StatusCode kFileTooSmall = 15;
inline constexpr StatusCode kWriteFailed = 16;
inline constexpr StatusCode kOpenReadFailed = 17;  // the row's file cannot be opened to be read (not a regular file)
inline constexpr StatusCode kOpenReadWriteFailed = 18;
inline constexpr StatusCode kCreateFailed = 19;
inline constexpr StatusCode kEmptyTag = 21;
inline constexpr StatusCode kVersionChange = 22;
inline constexpr StatusCode kTagTooLarge = 23;
inline constexpr StatusCode kUnexpectedEnd = 24;
inline constexpr StatusCode kUnsupportedVersion = 25;
inline constexpr StatusCode kSheetNotWorksheet = 26;  // no active sheet, or it is not a worksheet
inline constexpr StatusCode kFolderAsFileName = 27;
inline constexpr StatusCode kReadOnlyFile = 28;
inline constexpr StatusCode kInvalidFileName = 29;
inline constexpr StatusCode kBadGenre = 30;
inline constexpr StatusCode kBadTrack = 31;
inline constexpr StatusCode kBadYear = 32;
inline constexpr StatusCode kCellTooLarge = 33;
inline constexpr StatusCode kEmptyColumnName = 34;
inline constexpr StatusCode kColumnNamesNotFound = 35;
inline constexpr StatusCode kRowsNotFound = 36;
}  // namespace status

// True for codes that stop the processing of a file.
constexpr bool IsError(StatusCode code) { return code > 4; }

}  // namespace tagwell
