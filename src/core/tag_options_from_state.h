// The tag readers' and writers' options filled from the add-in's state (code
// page, genre table, write settings), for the callers that do not yet receive
// them from the command that runs them.
#pragma once

#include "tags/tag_options.h"

namespace tagwell {

// The code page in force and the loaded genre table.
TagReadOptions TagReadOptionsFromState();

// The code page in force and the write settings; no deferred exchanges.
TagWriteOptions TagWriteOptionsFromState();

}  // namespace tagwell
