// libFuzzer target for the ID3v2 tag reader: arbitrary bytes as the start of a
// file, read once from memory and once through a real file, with every frame
// wanted. Kept frames must have the shape of their kind.
//
// Built by the TAGWELL_FUZZ configuration (clang): scripts/fuzz.sh SECONDS
// builds every target in build-fuzz/ and runs each for that long.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "support/files.h"
#include "support/text.h"
#include "tags/id3v2_reader.h"

namespace {

using namespace tagwell;

const std::u16string& AllFrames() {
  static const std::u16string wanted = [] {
    std::u16string joined;
    for (int32_t column = FrameCatalogue::kFirstColumn; column <= FrameCatalogue::kLastColumn; ++column) {
      joined += Catalogue().ByColumn(column).id;
      joined += u'_';
    }
    return joined;
  }();
  return wanted;
}

void CheckShapes(const Id3v2TagInfo& info) {
  for (const TagFrame& frame : info.frames) {
    if (frame.column < FrameCatalogue::kFirstColumn || frame.column > FrameCatalogue::kLastColumn) std::abort();
    if (frame.frameId.size() != 4 || frame.values.empty()) std::abort();
    const size_t n = frame.values.size();
    switch (frame.kind) {
      case FrameKind::LangDescText: if (n % 3 != 0) std::abort(); break;
      case FrameKind::DescText:
      case FrameKind::DescUrl: if (n % 2 != 0) std::abort(); break;
      case FrameKind::Url: if (n != 1) std::abort(); break;
      case FrameKind::Other: std::abort();
      default: break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TagBuffer buffer;
  static TagBuffer fileBuffer;
  buffer.Start();  // drop what an earlier input made huge
  fileBuffer.Start();
  const TagReadOptions options;

  Id3v2TagInfo info;
  const int64_t fromMemory =
      ReadId3v2TagFromBytes(std::span<const uint8_t>(data, size), AllFrames(), buffer, info, options);
  CheckShapes(info);

  // A fresh file each time: truncating a file in place makes ext4 flush it on close.
  struct TempPath {
    std::string path = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/fuzz_id3v2_tag.") +
                       std::to_string(getpid()) + ".mp3";
    ~TempPath() { unlink(path.c_str()); }
  };
  static const TempPath temp;
  const std::string& path = temp.path;
  unlink(path.c_str());
  FileHandle out;
  if (!out.OpenUtf8(path, FileAccess::CreateNew) || !out.Write(data, size)) return 0;
  out.Close();

  FileHandle file;
  Id3v2TagInfo fromFile;
  const int64_t tagSize = ReadId3v2Tag(FromUtf8(path), AllFrames(), file, fromFile, fileBuffer, options);
  CheckShapes(fromFile);
  // Both ways must agree on everything but the handle.
  if (tagSize != fromMemory || fromFile.version != info.version || fromFile.frames.size() != info.frames.size()) {
    std::abort();
  }
  for (size_t i = 0; i < info.frames.size(); ++i) {
    if (fromFile.frames[i].values != info.frames[i].values) std::abort();
  }
  return 0;
}
