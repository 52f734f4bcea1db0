// TagLib reading a folder tree as a whole program: every .mp3 file opened as an
// MPEG file with its audio properties, ID3v2 and ID3v1 tags. The peer of
// `tagwell info DIR` and `tagwell read`. Usage: taglib_walk DIR... (prints the count)
#include <taglib/audioproperties.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  long files = 0;
  long long sum = 0;
  for (int i = 1; i < argc; ++i) {
    std::vector<fs::path> paths;
    for (const auto& entry : fs::recursive_directory_iterator(argv[i])) {
      std::string ext = entry.path().extension().string();
      std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
      if (entry.is_regular_file() && ext == ".mp3") paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    for (const fs::path& path : paths) {
      TagLib::MPEG::File file(path.c_str(), true, TagLib::AudioProperties::Average);
      if (!file.isValid()) continue;
      ++files;
      if (TagLib::ID3v2::Tag* tag = file.ID3v2Tag()) sum += static_cast<long long>(tag->frameList().size());
      if (TagLib::ID3v1::Tag* tag = file.ID3v1Tag()) sum += tag->title().size();
      if (const auto* audio = file.audioProperties()) sum += audio->bitrate() + audio->lengthInMilliseconds();
    }
  }
  std::printf("%ld files (%lld)\n", files, sum);
  return 0;
}
