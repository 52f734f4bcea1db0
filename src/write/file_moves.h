// Renaming, moving and copying a list row's file before its tags are written:
// the name cell's text decides the target; a target on another file system is
// copied (the source stays), one on the same file system is renamed or moved.
#pragma once

#include "listsheet/file_scan_record.h"
#include "support/message_table.h"
#include "support/status.h"

namespace tagwell {

// Checks the row's file and decides whether its name cell asks for a change (does nothing when status > 4).
void NewFileName(MessageTable& messages, FileScanRecord& record, StatusCode& status);
// Renames, moves or copies the file to record.newName (nothing when status >= 5 or newName is empty).
// A failure leaves the system's reason in the detail text of `messages`.
void MoveOrCopyFile(MessageTable& messages, FileScanRecord& record, StatusCode& status);

}  // namespace tagwell
