// `tagwell info FILE...`: reads each file as the Read command would, with every
// catalogue frame wanted, and prints its record as one line of JSON (JSON Lines).

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/startup_tables.h"
#include "core/tag_options_from_state.h"
#include "host/codepage_option.h"
#include "host/host_commands.h"
#include "listsheet/file_scan.h"
#include "support/host_date.h"
#include "support/path_bytes.h"
#include "support/problems.h"
#include "support/text.h"
#include "tags/frame_catalogue.h"

namespace tagwell {
namespace {

std::vector<std::string> g_files;

// A JSON string literal (RFC 8259) of UTF-8 text.
void AppendJsonString(std::string& out, std::string_view utf8) {
  out += '"';
  for (const char ch : utf8) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) out += fmt::format("\\u{:04x}", c);
        else out += ch;
    }
  }
  out += '"';
}

void AppendJsonString(std::string& out, std::u16string_view text) { AppendJsonString(out, ToUtf8(text)); }

void AppendKey(std::string& out, const char* key) {
  out += '"';
  out += key;
  out += "\":";
}

// A host date number as ISO 8601 local date and time to the second
// ("2024-05-01T13:45:07").
std::string IsoLocalTime(double serial) {
  if (!std::isfinite(serial)) return {};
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
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", date.year, date.month, date.day, seconds / 3600,
                     seconds / 60 % 60, seconds % 60);
}

std::string RecordJson(const FileScanRecord& record) {
  const StartupTables& tables = Tables();
  std::string out = "{";
  AppendKey(out, "path");
  AppendJsonString(out, record.fullPath);
  out += ',';
  AppendKey(out, "name");
  AppendJsonString(out, record.nameOnly);
  out += fmt::format(",\"size\":{},\"result\":{},", record.size, StatusNumber(record.resultCode));
  AppendKey(out, "created");
  AppendJsonString(out, IsoLocalTime(record.timeCreated));
  out += ',';
  AppendKey(out, "modified");
  AppendJsonString(out, IsoLocalTime(record.timeModified));

  out += ",\"audio\":";
  const AudioProperties& audio = record.audio;
  if (audio.bitRate == 0) {
    out += "null";
  } else {
    out += fmt::format("{{\"bitrate\":{},\"sample_rate\":{},\"mode\":", audio.bitRate,
                       tables.sampleRates[audio.sampleRateCode & 15]);
    AppendJsonString(out, audio.modeCode < tables.channelModes.size()
                              ? std::u16string_view(tables.channelModes[audio.modeCode].shortName)
                              : std::u16string_view());
    out += fmt::format(",\"duration\":{}}}", audio.duration * kSecondsPerDay);
  }

  out += ",\"id3v1\":";
  const Id3v1Tag& v1 = record.id3v1;
  if (v1.version != kTagV1_0 && v1.version != kTagV1_1) {
    out += "null";
  } else {
    out += "{";
    AppendKey(out, "version");
    AppendJsonString(out, tables.tagVersionLabels[v1.version]);
    const std::pair<const char*, const std::u16string*> texts[] = {
        {"title", &v1.title}, {"artist", &v1.artist}, {"album", &v1.album}};
    for (const auto& [key, text] : texts) {
      out += ',';
      AppendKey(out, key);
      AppendJsonString(out, *text);
    }
    out += fmt::format(",\"year\":{},", v1.year);
    AppendKey(out, "comment");
    AppendJsonString(out, v1.comment);
    out += fmt::format(",\"track\":{},\"genre\":{},", v1.track, v1.genre);
    AppendKey(out, "genre_text");
    AppendJsonString(out, v1.genreText);
    out += '}';
  }

  out += ",\"id3v2\":";
  const Id3v2TagInfo& v2 = record.id3v2;
  if (v2.version == kTagUnknown || v2.version == kTagNone) {
    out += "null";
  } else {
    out += "{";
    AppendKey(out, "version");
    AppendJsonString(out, v2.version >= 0 && v2.version < static_cast<int32_t>(tables.tagVersionLabels.size())
                              ? std::u16string_view(tables.tagVersionLabels[v2.version])
                              : std::u16string_view());
    out += fmt::format(",\"header_flags\":{},\"size\":{},\"frames\":[", v2.headerFlags, record.id3v2TagSize);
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
  return out;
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

int RunInfo() {
  const std::u16string wanted = AllCatalogueFrames();
  const TagReadOptions readOptions = TagReadOptionsFromState();
  std::string cwd;
  if (char* dir = getcwd(nullptr, 0)) {
    cwd = dir;
    std::free(dir);
  }
  int status = kExitOk;
  FileHandle file;
  FileScanRecord record;
  TagBuffer scratch;
  for (const std::string& given : g_files) {
    std::string path = given;
    if (path.empty() || path[0] != '/') path = cwd + (cwd.ends_with('/') ? "" : "/") + path;
    FileEntryFacts facts;
    if (!ReadFileEntryFacts(path, facts)) {
      // As Write would find it: missing (14), or not to be opened for reading (17).
      const int error = errno;
      const StatusCode code = error == ENOENT ? status::kFileNotFound : status::kOpenReadFailed;
      Problems().Report(FromNativePath(given), code, Tables().messages.Text(code), EntryFactsProblem(error));
      status = kExitCommandFailed;
      continue;
    }
    const size_t slash = path.rfind('/');
    ScanFile(FromNativePath(std::string_view(path).substr(0, slash + 1)),
             FromNativePath(std::string_view(path).substr(slash + 1)), facts, wanted, file, record, scratch,
             readOptions);
    const std::string line = RecordJson(record);
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  if (std::fflush(stdout) != 0) status = kExitCommandFailed;
  return status;
}

const RegisterHostCommand kInfo{HostCommand{
    "info", "Print each file's record (file facts, audio, ID3v1, ID3v2) as one line of JSON", -1,
    [](CLI::App& sub) {
      sub.add_option("files", g_files, "mp3 files to read")->required();
      DefineCodePageOption(sub);
    },
    RunInfo}};

}  // namespace
}  // namespace tagwell
