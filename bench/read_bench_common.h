// What the reading benchmarks share: the wanted-frames text that asks for every
// catalogue frame, and the bare system calls a Read makes for one file.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tags/frame_catalogue.h"

namespace tagwell::bench {

inline std::u16string AllFrames() {
  std::u16string wanted;
  for (int32_t col = FrameCatalogue::kFirstColumn; col <= FrameCatalogue::kLastColumn; ++col) {
    if (const FrameDef* def = Catalogue().FindByColumn(col)) {
      if (!wanted.empty()) wanted += u'_';
      wanted += def->id;
    }
  }
  return wanted;
}

// Open, the 10-byte header, the tag, 2048 bytes, the last 128 bytes, close:
// the bytes read, summed into `sum`. `buffer` holds the largest tag read.
inline void BareFileCalls(const char* path, std::vector<uint8_t>& buffer, int64_t& sum) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  fstat(fd, &st);
  uint8_t header[10];
  if (read(fd, header, 10) == 10) {
    const size_t size = ((size_t{header[6]} * 128 + header[7]) * 128 + header[8]) * 128 + header[9];
    if (size <= buffer.size()) sum += read(fd, buffer.data(), size);
  }
  sum += read(fd, buffer.data(), 2048);
  lseek(fd, -128, SEEK_END);
  sum += read(fd, buffer.data(), 128);
  close(fd);
}

}  // namespace tagwell::bench
