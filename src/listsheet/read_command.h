// The Read command: asks for a folder, counts its mp3 files (with or without
// subfolders), reads each into a FileScanRecord and writes one list row per
// file, with progress, cancel, the summary and the named list range.
#pragma once

#include <functional>
#include <string>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "listsheet/folder_walk.h"
#include "support/status.h"

namespace tagwell {

// What a Read did, for its caller to tell the user.
struct ReadTally {
  int32_t found = 0;   // mp3 files the counting pass found
  int32_t listed = 0;  // files the walk reached (each has its row unless a fatal error stopped it)
  bool cancelled = false;
};

// Runs the Read command (CommandId 0).
ReadTally ReadCommand();

// Called with each folder (its file-system path) before the walk lists it. The
// host installs the repair of what an interrupted write left in a folder, which
// belongs to the write layer above this one.
void SetFolderPreparation(std::function<void(const std::string&)> prepare);

// H:MM:SS of a duration in days; hours are not limited to 23.
std::u16string FormatHms(double days);

// The outcome of the last Read: 0 success, 3 cancelled, 5 or more fatal.
StatusCode LastReadResult();

// Files of the last Read that could not be opened to be read; each was reported
// (Problems) and still got its row of directory facts.
int64_t LastReadFailures();

// What the last Read's walk reported, in walk order: the files it left out
// (not regular files, or gone) and the names it listed that are not UTF-8.
const std::vector<WalkNote>& LastReadNotes();

}  // namespace tagwell
