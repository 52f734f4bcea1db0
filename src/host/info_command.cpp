// `tagwell info FILE|DIR...`: reads each file as the Read command would, with
// every catalogue frame wanted, and prints its record as one line of JSON (JSON
// Lines); a folder is walked as Read walks it and each of its files printed.

#include <fmt/compile.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "core/startup_tables.h"
#include "core/tag_options_from_state.h"
#include "host/codepage_option.h"
#include "host/host_commands.h"
#include "listsheet/file_scan.h"
#include "listsheet/folder_walk.h"
#include "listsheet/read_ahead.h"
#include "support/host_date.h"
#include "support/path_bytes.h"
#include "support/paths.h"
#include "support/problems.h"
#include "support/text.h"
#include "tags/frame_catalogue.h"

namespace tagwell {
namespace {

std::vector<std::string> g_files;
bool g_noSubfolders = false;

// A JSON string literal of the text in UTF-8 (RFC 8259), written in one pass:
// room for the longest form (six bytes for an escaped unit) is made at once and
// cut to what was written. Control codes, DEL, '"' and '\\' are escaped.
void AppendJsonString(std::string& out, std::u16string_view text) {
  constexpr char kHex[] = "0123456789abcdef";
  const size_t start = out.size();
  out.resize(start + 2 + 6 * text.size());
  char* p = out.data() + start;
  *p++ = '"';
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0x20 && c < 0x7F && c != u'"' && c != u'\\') {
      *p++ = static_cast<char>(c);
    } else if (c >= 0x80) {
      // The run of non-ASCII units as UTF-8 (a pair of surrogates stays whole).
      size_t end = i + 1;
      while (end < text.size() && text[end] >= 0x80) ++end;
      p = WriteUtf8(p, text.substr(i, end - i));
      i = end - 1;
    } else {
      *p++ = '\\';
      switch (c) {
        case u'"': *p++ = '"'; break;
        case u'\\': *p++ = '\\'; break;
        case u'\b': *p++ = 'b'; break;
        case u'\f': *p++ = 'f'; break;
        case u'\n': *p++ = 'n'; break;
        case u'\r': *p++ = 'r'; break;
        case u'\t': *p++ = 't'; break;
        default:
          p = std::copy_n("u00", 3, p);
          *p++ = kHex[(c >> 4) & 15];
          *p++ = kHex[c & 15];
      }
    }
  }
  *p++ = '"';
  out.resize(static_cast<size_t>(p - out.data()));
}

void AppendKey(std::string& out, const char* key) {
  out += '"';
  out += key;
  out += "\":";
}

// A host date number as a JSON string of the ISO 8601 local date and time to
// the second ("2024-05-01T13:45:07"); "" when it is no number.
void AppendIsoLocalTime(std::string& out, double serial) {
  if (!std::isfinite(serial)) {
    out += "\"\"";
    return;
  }
  constexpr int64_t kMsPerDay = kSecondsPerDay * 1000;
  const int64_t ms = std::llround(serial * kMsPerDay);
  int64_t days = ms / kMsPerDay;
  int64_t msOfDay = ms % kMsPerDay;
  if (msOfDay < 0) {
    msOfDay += kMsPerDay;
    --days;
  }
  const CivilDate date = CivilFromDays(days + kHostDateEpoch);
  const int64_t seconds = msOfDay / 1000;
  fmt::format_to(std::back_inserter(out), FMT_COMPILE("\"{:04}-{:02}-{:02}T{:02}:{:02}:{:02}\""), date.year, date.month, date.day,
                 seconds / 3600, seconds / 60 % 60, seconds % 60);
}

// The record as one JSON line, appended to `out`.
void AppendRecordJson(std::string& out, const FileScanRecord& record) {
  const StartupTables& tables = Tables();
  const auto to = std::back_inserter(out);
  out += '{';
  AppendKey(out, "path");
  AppendJsonString(out, record.fullPath);
  out += ',';
  AppendKey(out, "name");
  AppendJsonString(out, record.nameOnly);
  fmt::format_to(to, FMT_COMPILE(",\"size\":{},\"result\":{},"), record.size, StatusNumber(record.resultCode));
  AppendKey(out, "created");
  AppendIsoLocalTime(out, record.timeCreated);
  out += ',';
  AppendKey(out, "modified");
  AppendIsoLocalTime(out, record.timeModified);

  out += ",\"audio\":";
  const AudioProperties& audio = record.audio;
  if (audio.bitRate == 0) {
    out += "null";
  } else {
    fmt::format_to(to, FMT_COMPILE("{{\"bitrate\":{},\"sample_rate\":{},\"mode\":"), audio.bitRate,
                       tables.sampleRates[audio.sampleRateCode & 15]);
    AppendJsonString(out, audio.modeCode < tables.channelModes.size()
                              ? std::u16string_view(tables.channelModes[audio.modeCode].shortName)
                              : std::u16string_view());
    fmt::format_to(to, FMT_COMPILE(",\"duration\":{}}}"), audio.duration * kSecondsPerDay);
  }

  out += ",\"id3v1\":";
  const Id3v1Tag& v1 = record.id3v1;
  if (v1.version != kTagV1_0 && v1.version != kTagV1_1) {
    out += "null";
  } else {
    out += '{';
    AppendKey(out, "version");
    AppendJsonString(out, tables.tagVersionLabels[v1.version]);
    const std::pair<const char*, const std::u16string*> texts[] = {
        {"title", &v1.title}, {"artist", &v1.artist}, {"album", &v1.album}};
    for (const auto& [key, text] : texts) {
      out += ',';
      AppendKey(out, key);
      AppendJsonString(out, *text);
    }
    fmt::format_to(to, FMT_COMPILE(",\"year\":{},"), v1.year);
    AppendKey(out, "comment");
    AppendJsonString(out, v1.comment);
    fmt::format_to(to, FMT_COMPILE(",\"track\":{},\"genre\":{},"), v1.track, v1.genre);
    AppendKey(out, "genre_text");
    AppendJsonString(out, v1.genreText);
    out += '}';
  }

  out += ",\"id3v2\":";
  const Id3v2TagInfo& v2 = record.id3v2;
  if (v2.version == kTagUnknown || v2.version == kTagNone) {
    out += "null";
  } else {
    out += '{';
    AppendKey(out, "version");
    AppendJsonString(out, v2.version >= 0 && v2.version < static_cast<int32_t>(tables.tagVersionLabels.size())
                              ? std::u16string_view(tables.tagVersionLabels[v2.version])
                              : std::u16string_view());
    fmt::format_to(to, FMT_COMPILE(",\"header_flags\":{},\"size\":{},\"frames\":["), v2.headerFlags, record.id3v2TagSize);
    bool firstFrame = true;
    for (const TagFrame& frame : v2.frames) {
      if (!firstFrame) out += ',';
      firstFrame = false;
      out += '{';
      AppendKey(out, "id");
      AppendJsonString(out, frame.frameId);
      out += ",\"values\":[";
      for (size_t k = 0; k < frame.values.size(); ++k) {
        if (k > 0) out += ',';
        AppendJsonString(out, frame.values[k]);
      }
      out += "]}";
    }
    out += "]}";
  }
  out += "}\n";
}

// The frame IDs of the whole catalogue joined by "_": every frame is wanted.
std::u16string AllCatalogueFrames() {
  std::u16string wanted;
  for (int32_t column = FrameCatalogue::kFirstColumn; column <= FrameCatalogue::kLastColumn; ++column) {
    const FrameDef* def = Catalogue().FindByColumn(column);
    if (def == nullptr) continue;
    if (!wanted.empty()) wanted += u'_';
    wanted += def->id;
  }
  return wanted;
}

// What one run reads with and writes to: the JSON lines gather in one buffer,
// reused for the whole run, that goes to stdout whenever it holds a good piece.
struct InfoRun {
  static constexpr size_t kOutputPiece = 64 * 1024;

  std::u16string wanted = AllCatalogueFrames();
  TagReadOptions readOptions = TagReadOptionsFromState();
  FileHandle file;
  FileScanRecord record;
  TagBuffer scratch;
  std::string out;
  int status = kExitOk;

  InfoRun() { out.reserve(kOutputPiece + 16 * 1024); }

  // A file that cannot be opened still gets its line (the directory facts),
  // and is a problem that fails the run, as in Read.
  void Print(std::u16string_view folder, std::u16string_view name, const FileEntryFacts& facts) {
    Print(ScanFile(folder, name, facts, wanted, file, record, scratch, readOptions));
  }

  // The line of `record`, read with the outcome `error` (ScanFile's).
  void Print(int error) {
    if (error != 0) {
      Problems().Report(record.fullPath, status::kOpenReadFailed, Tables().messages.Text(status::kOpenReadFailed),
                        EntryFactsProblem(error));
      status = kExitCommandFailed;
    }
    AppendRecordJson(out, record);
    if (out.size() >= kOutputPiece) Drain();
  }

  void Drain() {
    std::fwrite(out.data(), 1, out.size(), stdout);
    out.clear();
  }
};

// Prints the walk's notes from `shown` up to `end` (files left out, names that
// are not UTF-8) as Read prints them; a file or folder left out fails the run.
void ShowWalkNotes(const FolderWalk& walk, size_t& shown, size_t end, InfoRun& run) {
  const std::vector<WalkNote>& notes = walk.Notes();
  for (; shown < end; ++shown) {
    std::fprintf(stderr, "tagwell: %s: %s\n", ToUtf8(notes[shown].path).c_str(), ToUtf8(notes[shown].text).c_str());
    if (notes[shown].skipped) run.status = kExitCommandFailed;
  }
}

// A folder given: walked from its full path in Read's order (a folder's own
// files, then each subfolder's walk), its files read ahead as Read reads them.
// One that cannot be read is a problem of its own, as a file would be.
void PrintGivenFolder(const std::string& given, InfoRun& run) {
  std::u16string root = FromNativePath(given);
  PathFull(root);
  if (!root.ends_with(u'/')) root += u'/';
  FolderWalk walk(root);
  const std::vector<ListedFolder> tree = ListTree(walk, root, !g_noSubfolders);
  if (tree.front().error != 0) {
    Problems().Report(FromNativePath(given), status::kOpenReadFailed, Tables().messages.Text(status::kOpenReadFailed),
                      SystemErrorText(tree.front().error));
    run.status = kExitCommandFailed;
    return;
  }
  ReadAhead ahead(tree, true, kDefaultFilesInFlight);
  size_t shown = 0;
  size_t index = 0;
  for (const ListedFolder& folder : tree) {
    ShowWalkNotes(walk, shown, folder.notesEnd, run);
    for (const WalkFile& file : folder.files) {
      SetRecordFacts(folder.path, file.name, file.facts, run.record);
      ReadAhead::Slot& read = ahead.Take(index++);
      run.Print(DecodeFileBytes(read.bytes, run.wanted, read.buffer, run.record, run.readOptions));
    }
  }
}

int RunInfo() {
  std::string cwd;
  if (char* dir = getcwd(nullptr, 0)) {
    cwd = dir;
    std::free(dir);
  }
  InfoRun run;
  for (const std::string& given : g_files) {
    std::string path = given;
    if (path.empty() || path[0] != '/') path = cwd + (cwd.ends_with('/') ? "" : "/") + path;
    FileEntryFacts facts;
    if (!ReadFileEntryFacts(path, facts)) {
      const int error = errno;
      if (error == EISDIR) {
        PrintGivenFolder(given, run);
        continue;
      }
      // As Write would find it: missing (14), or not to be opened for reading (17).
      const StatusCode code = error == ENOENT ? status::kFileNotFound : status::kOpenReadFailed;
      Problems().Report(FromNativePath(given), code, Tables().messages.Text(code), EntryFactsProblem(error));
      run.status = kExitCommandFailed;
      continue;
    }
    const size_t slash = path.rfind('/');
    run.Print(FromNativePath(std::string_view(path).substr(0, slash + 1)),
              FromNativePath(std::string_view(path).substr(slash + 1)), facts);
  }
  run.Drain();
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) run.status = kExitCommandFailed;
  return run.status;
}

const RegisterHostCommand kInfo{HostCommand{
    "info",
    "Print each file's record (file facts, audio, ID3v1, ID3v2) as one line of JSON; a folder's mp3 files "
    "as Read lists them",
    -1,
    [](CLI::App& sub) {
      sub.add_option("files", g_files, "mp3 files, and folders to walk as Read does")->required();
      sub.add_flag("--no-subfolders", g_noSubfolders, "Walk the folders given only, not their subfolders");
      DefineCodePageOption(sub);
    },
    RunInfo}};

}  // namespace
}  // namespace tagwell
