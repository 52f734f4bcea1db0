// The TagLib side of bench_write_corpus: for every file named in the list file,
// replace TIT2 and add a COMM frame, keeping the tag's version, then print the
// seconds the loop took. Built by the benchmark when TagLib is installed.
#include <taglib/commentsframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::vector<std::string> paths;
  std::ifstream list(argv[1]);
  for (std::string line; std::getline(list, line);) {
    if (!line.empty()) paths.push_back(line);
  }
  const auto start = std::chrono::steady_clock::now();
  for (const std::string& path : paths) {
    TagLib::MPEG::File file(path.c_str(), false);
    TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
    const int version = tag->header()->majorVersion() == 3 ? 3 : 4;
    tag->setTitle(TagLib::String("A new title", TagLib::String::UTF8));
    auto* comment = new TagLib::ID3v2::CommentsFrame(TagLib::String::UTF16);
    comment->setLanguage("eng");
    comment->setDescription("bench");
    comment->setText("Written by the benchmark");
    tag->addFrame(comment);
    file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone,
              version == 3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4, TagLib::File::DoNotDuplicate);
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%.6f\n", took.count());
  return 0;
}
