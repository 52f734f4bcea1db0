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
#include "listsheet/list_context.h"
#include "support/status.h"

namespace tagwell {

// What a Read did, for its caller to tell the user.
struct ReadTally {
  StatusCode result = status::kOk;  // 0 success, 3 cancelled, 5 or more fatal
  int32_t found = 0;   // mp3 files the counting pass found
  int32_t listed = 0;  // files the walk reached (each has its row unless a fatal error stopped it)
  // Files that could not be opened to be read; each was reported (problems)
  // and still got its row of directory facts.
  int64_t failures = 0;
  bool cancelled = false;
  // What the walk reported, in walk order: the files it left out (not regular
  // files, or gone) and the names it listed that are not UTF-8.
  std::vector<WalkNote> notes;
};

// Runs the Read command (CommandId 0).
ReadTally ReadCommand(ListContext& list);

// Called with each folder (its file-system path) before the walk lists it. The
// host installs the repair of what an interrupted write left in a folder, which
// belongs to the write layer above this one.
void SetFolderPreparation(std::function<void(const std::string&)> prepare);

// How many files the walk reads ahead of the one it lists once reading proves
// slow (1: none; each file is read when its turn comes), and whether it reads
// ahead from the first file on (see ReadAhead). For tests and benchmarks; the
// default (16, once slow) suits both a warm local disk and a slow mount.
void SetFilesReadAhead(size_t inFlight, bool atOnce = false);

// H:MM:SS of a duration in days; hours are not limited to 23.
std::u16string FormatHms(double days);


}  // namespace tagwell
