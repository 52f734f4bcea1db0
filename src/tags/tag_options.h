// What the caller tells the tag readers and writers (the 8-bit code page, the
// genre names, the write settings as plain values, where rewrites hand their
// exchange over), and what the write of one file's tags came to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/codepages.h"
#include "support/status.h"

namespace tagwell {

class DeferredExchanges;
class GenreTable;

struct TagReadOptions {
  uint32_t codePage = kCodePageAnsi;   // of 8-bit text: 0 ANSI, 1 OEM, 2 Mac, else a code page number
  const GenreTable* genres = nullptr;  // names of the ID3v1 genre codes; without it every name is ""
};

struct TagWriteOptions {
  uint32_t codePage = kCodePageAnsi;  // of 8-bit text, as in TagReadOptions
  size_t codePageMaxCharSize = 1;     // bytes of the code page's widest character
  int32_t defaultEncodingV23 = 0;     // TextEncoding of ID3v2.3 frames that name none
  int32_t defaultEncodingV24 = 0;     // the same for ID3v2.4
  bool compress = false;              // zlib-compress frames where that saves room
  bool preserveFileTimes = false;     // a changed file keeps its access and modification times
  bool keepOtherFrames = false;       // the old tag's frames that the list does not name stay
  int32_t paddingLevel = 4;           // 1..6, a row of the padding table (other values count as 4)
  // When set, a rewrite hands its flush and swap over to these workers and every
  // writer first waits for a pending exchange of its file; when null, all is done at once.
  DeferredExchanges* exchanges = nullptr;
};

// What writing one file's tags came to. `modified`: the file changed and its
// times were not kept, so it was modified now. `size`: the file's new size when
// its length changed, else 0. `detail`: the system's reason for a failed call
// (the row's log line and report show it), or empty.
struct WriteOutcome {
  StatusCode status = status::kOk;
  bool modified = false;
  int64_t size = 0;
  std::u16string detail;
};

}  // namespace tagwell
