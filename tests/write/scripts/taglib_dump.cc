// Prints the ID3v2 frames of an MP3 file as TagLib reads them, in the line form
// of mutagen_dump.py, for the tag writer tests. Built by the tests themselves
// when TagLib's development files are installed.
#include <taglib/commentsframe.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/urllinkframe.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

namespace {
// to8Bit(true) gives the text as UTF-8 bytes, so non-Latin text prints the same on every locale.
std::string U(const TagLib::String& s) { return s.to8Bit(true); }
// Joins the values with "|", e.g. {"a", "b"} gives "a|b"; an empty list gives "".
std::string Join(const TagLib::StringList& list) {
  std::string out;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it != list.begin()) out += "|";
    out += U(*it);
  }
  return out;
}
}  // namespace

int main(int argc, char** argv) {
  // Exit code 2 means a wrong argument count; 1 means TagLib could not open the file as MPEG.
  if (argc != 2) return 2;
  // false: audio properties are not read, only the tags.
  TagLib::MPEG::File file(argv[1], false);
  if (!file.isValid()) return 1;
  std::vector<std::string> lines;
  // false: an absent tag is not created, so a file without ID3v2 prints no version line.
  if (TagLib::ID3v2::Tag* tag = file.ID3v2Tag(false)) {
    lines.push_back("version=2." + std::to_string(tag->header()->majorVersion()));
    for (TagLib::ID3v2::Frame* frame : tag->frameList()) {
      // Frame IDs are four bytes; they are copied by length, not as a terminated string.
      const std::string id(frame->frameID().data(), 4);
      // The subclasses are tested first: UserTextIdentificationFrame and UserUrlLinkFrame derive
      // from the text and URL frame types below.
      if (auto* c = dynamic_cast<TagLib::ID3v2::CommentsFrame*>(frame)) {
        lines.push_back(id + "[" + std::string(c->language().data(), c->language().size()) + ":" + U(c->description()) + "]=" + U(c->text()));
      } else if (auto* l = dynamic_cast<TagLib::ID3v2::UnsynchronizedLyricsFrame*>(frame)) {
        lines.push_back(id + "[" + std::string(l->language().data(), l->language().size()) + ":" + U(l->description()) + "]=" + U(l->text()));
      } else if (auto* x = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame)) {
        // The first field of a TXXX frame is its description, printed in brackets instead.
        TagLib::StringList values = x->fieldList();
        values.erase(values.begin());  // the description
        lines.push_back("TXXX[" + U(x->description()) + "]=" + Join(values));
      } else if (auto* w = dynamic_cast<TagLib::ID3v2::UserUrlLinkFrame*>(frame)) {
        lines.push_back("WXXX[" + U(w->description()) + "]=" + U(w->url()));
      } else if (auto* u = dynamic_cast<TagLib::ID3v2::UrlLinkFrame*>(frame)) {
        lines.push_back(id + "=" + U(u->url()));
      } else if (auto* t = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame*>(frame)) {
        lines.push_back(id + "=" + Join(t->fieldList()));
      } else {
        // For any other frame, only its ID and size are printed.
        lines.push_back(id + ":" + std::to_string(frame->size()));
      }
    }
  }
  if (TagLib::ID3v1::Tag* v1 = file.ID3v1Tag(false)) {
    lines.push_back("v1 TIT2=" + U(v1->title()));
    lines.push_back("v1 TPE1=" + U(v1->artist()));
    lines.push_back("v1 TALB=" + U(v1->album()));
    lines.push_back("v1 TRCK=" + std::to_string(v1->track()));
  }
  // Sorting makes the output independent of frame order, so it compares line by line with
  // mutagen's dump.
  std::sort(lines.begin(), lines.end());
  for (const std::string& line : lines) std::cout << line << "\n";
  return 0;
}
