// libFuzzer target for the whole per-file read: arbitrary bytes as an mp3 file,
// through the directory facts, the ID3v2 reader with every frame wanted, the
// audio analysis and the ID3v1 reader. The record must stay within its ranges
// and the file must be closed at the end.
//
// Built by the TAGWELL_FUZZ configuration (clang): scripts/fuzz.sh SECONDS.

#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "input_file.h"
#include "listsheet/file_scan.h"
#include "support/text.h"
#include "tags/frame_catalogue.h"
#include "tags/genres.h"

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

const std::string& Folder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/tagwell-fuzz-scan-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) std::abort();
    return std::string(made) + "/";
  }();
  return folder;
}

// The genre names that the scan gives the ID3v1 genre codes.
GenreTable& Genres() {
  static GenreTable genres;
  return genres;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The scratch folder goes at the end of the run (made first, so that its
  // name outlives the handler).
  Folder();
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(Folder(), ignored);
  });
  Genres().Load();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = Folder() + "f.mp3";
  fuzz::WriteInputFile(path, data, size);

  FileEntryFacts facts;
  if (!ReadFileEntryFacts(path, facts) || facts.size != size) std::abort();
  FileHandle file;
  FileScanRecord record;
  static TagBuffer buffer;
  const TagReadOptions options{.codePage = 1252, .genres = &Genres()};
  ScanFile(FromUtf8(Folder()), u"f.mp3", facts, AllFrames(), file, record, buffer, options);

  if (file.Valid()) std::abort();
  const AudioProperties& a = record.audio;
  if (a.sampleRateCode > 15 || a.modeCode > 13 || a.bitRate < 0 || !std::isfinite(a.duration)) std::abort();
  if (a.bitRate == 0 && a.duration != 0) std::abort();
  if (record.id3v1.version < kTagUnknown || record.id3v1.version > kTagV1_1) std::abort();
  if (record.id3v1.title.size() > 30 || record.id3v1.comment.size() > 30) std::abort();
  if (record.id3v2TagSize < 0) std::abort();
  return 0;
}
