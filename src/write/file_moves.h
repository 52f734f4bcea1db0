// Renaming, moving and copying a list row's file before its tags are written:
// the name cell's text decides the target; a target on another file system is
// copied (the source stays), one on the same file system is renamed or moved.
#pragma once

#include "listsheet/file_scan_record.h"
#include "support/status.h"

namespace tagwell {

// Checks the row's file and decides whether its name cell asks for a change (does
// nothing when result.status is an error). A file that is no regular file gets a detail.
void NewFileName(FileScanRecord& record, StatusDetail& result);
// Renames, moves or copies the file to record.newName (nothing when result.status
// is an error or newName is empty). A failure puts the system's reason into result.detail.
void MoveOrCopyFile(FileScanRecord& record, StatusDetail& result);

}  // namespace tagwell
