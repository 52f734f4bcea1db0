// The settings store kept in a Windows .reg export file: tolerant parsing of the
// file, its canonical text form, and the atomic replacement of the file when an
// open key is closed with changes.

#include "platform/registry_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "support/atomic_file.h"
#include "support/text.h"

namespace tagwell {

namespace {

constexpr std::string_view kHeader5 = "Windows Registry Editor Version 5.00";
constexpr std::string_view kHeader4 = "REGEDIT4";
constexpr std::u16string_view kCurrentUser = u"HKEY_CURRENT_USER";
// A settings file is a few hundred bytes; anything beyond this is not one.
constexpr size_t kMaxFileSize = 64u << 20;

// ---------------------------------------------------------------- small text helpers

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (IsBlank(s.front()) || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (AsciiLower(static_cast<unsigned char>(s[i])) != AsciiLower(static_cast<unsigned char>(prefix[i]))) return false;
  }
  return true;
}

// Parses 1..max_digits hex digits from the start of s and tells how many were
// used; nothing when there are none or more than max_digits.
std::optional<uint32_t> ParseHexNumber(std::string_view s, size_t max_digits, size_t* used) {
  size_t i = 0;
  uint32_t v = 0;
  while (i < s.size() && HexDigit(s[i]) >= 0) {
    if (i == max_digits) return std::nullopt;
    v = (v << 4) | static_cast<uint32_t>(HexDigit(s[i]));
    ++i;
  }
  if (i == 0) return std::nullopt;
  *used = i;
  return v;
}

void AppendUtf16Le(std::vector<uint8_t>& out, std::u16string_view text) {
  for (char16_t c : text) {
    out.push_back(static_cast<uint8_t>(c & 0xFF));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
}

// Bytes taken as ISO 8859-1, as UTF-8 (text of REGEDIT4 files, which are 8-bit).
std::string Latin1ToUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out.push_back(ch);
    } else {
      out.push_back(static_cast<char>(0xC0 | (b >> 6)));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return out;
}

// Collapses repeated separators and drops leading and trailing ones.
std::u16string NormalizeKeyPath(std::u16string_view path) {
  std::u16string out;
  out.reserve(path.size());
  for (char16_t c : path) {
    if (c == u'\\' && (out.empty() || out.back() == u'\\')) continue;
    out.push_back(c);
  }
  if (!out.empty() && out.back() == u'\\') out.pop_back();
  return out;
}

bool HasControlChar(std::u16string_view s) {
  for (char16_t c : s) {
    if (c < 0x20) return true;
  }
  return false;
}

// ---------------------------------------------------------------- parsing

// Reads a quoted string starting at s[pos] == '"'. Inside, \\ and \" stand for
// \ and "; any other backslash is taken literally. Leaves pos after the closing
// quote; nothing when the string is not terminated.
std::optional<std::string> ParseQuoted(std::string_view s, size_t& pos) {
  std::string out;
  size_t i = pos + 1;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '"') {
      pos = i + 1;
      return out;
    }
    if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) {
      out.push_back(s[i + 1]);
      i += 2;
      continue;
    }
    out.push_back(c);
    ++i;
  }
  return std::nullopt;
}

// Comma-separated bytes of one or two hex digits; blanks and a trailing comma allowed.
std::optional<std::vector<uint8_t>> ParseHexBytes(std::string_view s) {
  std::vector<uint8_t> out;
  size_t i = 0;
  auto skip_blanks = [&] {
    while (i < s.size() && IsBlank(s[i])) ++i;
  };
  skip_blanks();
  while (i < s.size()) {
    size_t used = 0;
    const auto v = ParseHexNumber(s.substr(i), 2, &used);
    if (!v) return std::nullopt;
    out.push_back(static_cast<uint8_t>(*v));
    i += used;
    skip_blanks();
    if (i == s.size()) break;
    if (s[i] != ',') return std::nullopt;
    ++i;
    skip_blanks();
  }
  return out;
}

// Data of a REGEDIT4 string value (8-bit text with a one-byte terminator) as
// the UTF-16LE form every other file holds.
std::vector<uint8_t> WidenAnsiString(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    out.push_back(b);
    out.push_back(0);
  }
  return out;
}

// The data after "name"=; nothing when it is not understood (or is a deletion).
std::optional<RegData> ParseData(std::string_view data, bool ansi) {
  if (data.empty()) return std::nullopt;
  if (data.front() == '"') {
    size_t pos = 0;
    auto text = ParseQuoted(data, pos);
    if (!text || !Trim(data.substr(pos)).empty()) return std::nullopt;
    RegData out{RegType::Sz, {}};
    AppendUtf16Le(out.bytes, FromUtf8(*text));
    out.bytes.push_back(0);
    out.bytes.push_back(0);
    return out;
  }
  if (StartsWithNoCase(data, "dword:")) {
    const std::string_view digits = data.substr(6);
    size_t used = 0;
    const auto v = ParseHexNumber(digits, 8, &used);
    if (!v || !Trim(digits.substr(used)).empty()) return std::nullopt;
    return RegData{RegType::Dword,
                   {static_cast<uint8_t>(*v), static_cast<uint8_t>(*v >> 8), static_cast<uint8_t>(*v >> 16),
                    static_cast<uint8_t>(*v >> 24)}};
  }
  if (!StartsWithNoCase(data, "hex")) return std::nullopt;
  std::string_view rest = data.substr(3);
  auto type = RegType::Binary;
  if (!rest.empty() && rest.front() == '(') {
    size_t used = 0;
    const auto n = ParseHexNumber(rest.substr(1), 8, &used);
    if (!n || rest.size() < used + 2 || rest[1 + used] != ')') return std::nullopt;
    type = static_cast<RegType>(*n);
    rest.remove_prefix(used + 2);
  }
  if (rest.empty() || rest.front() != ':') return std::nullopt;
  auto bytes = ParseHexBytes(rest.substr(1));
  if (!bytes) return std::nullopt;
  if (ansi && (type == RegType::Sz || type == RegType::ExpandSz || type == RegType::MultiSz)) {
    *bytes = WidenAnsiString(*bytes);
  }
  return RegData{type, std::move(*bytes)};
}

// The name and the text after '=' of a value line; nothing when it has neither.
std::optional<std::pair<std::u16string, std::string_view>> SplitValueLine(std::string_view line) {
  std::u16string name;
  size_t pos = 0;
  if (line.front() == '@') {
    pos = 1;
  } else {
    auto quoted = ParseQuoted(line, pos);
    if (!quoted) return std::nullopt;
    name = FromUtf8(*quoted);
  }
  while (pos < line.size() && IsBlank(line[pos])) ++pos;
  if (pos == line.size() || line[pos] != '=') return std::nullopt;
  ++pos;
  while (pos < line.size() && IsBlank(line[pos])) ++pos;
  return std::make_pair(std::move(name), line.substr(pos));
}

RegFileValue* FindValue(std::vector<RegFileValue>& values, std::u16string_view name) {
  for (auto& v : values) {
    if (EqualsNoCase(v.name, name)) return &v;
  }
  return nullptr;
}

RegFileKey* FindKey(std::vector<RegFileKey>& keys, std::u16string_view path) {
  for (auto& k : keys) {
    if (EqualsNoCase(k.path, path)) return &k;
  }
  return nullptr;
}

void SetValue(std::vector<RegFileValue>& values, std::u16string_view name, const RegData& data) {
  if (RegFileValue* v = FindValue(values, name)) {
    v->data = data;
  } else {
    values.push_back({std::u16string(name), data});
  }
}

// The file's bytes as UTF-8 text without BOM; ansi tells a REGEDIT4 file.
std::string DecodeFile(std::string_view bytes, bool* ansi) {
  *ansi = false;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    std::u16string text;
    text.reserve(bytes.size() / 2);
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                           (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return ToUtf8(text);
  }
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  const size_t eol = bytes.find('\n');
  if (Trim(bytes.substr(0, eol)) == kHeader4) {
    *ansi = true;
    return Latin1ToUtf8(bytes);
  }
  return std::string(bytes);
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// ---------------------------------------------------------------- formatting

void AppendQuoted(std::string& out, std::u16string_view text) {
  out.push_back('"');
  for (char ch : ToUtf8(text)) {
    if (ch == '\\' || ch == '"') out.push_back('\\');
    out.push_back(ch);
  }
  out.push_back('"');
}

// The text of REG_SZ data that can be written as "text": UTF-16LE code units
// ending in one NUL, with no other NUL, no control character (a line break
// would split the line) and no unpaired surrogate.
std::optional<std::u16string> QuotableText(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 2 || bytes.size() % 2 != 0) return std::nullopt;
  if (bytes[bytes.size() - 2] != 0 || bytes[bytes.size() - 1] != 0) return std::nullopt;
  std::u16string text;
  text.reserve(bytes.size() / 2 - 1);
  for (size_t i = 0; i + 2 < bytes.size(); i += 2) text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < 0x20) return std::nullopt;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return std::nullopt;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return std::nullopt;
    }
  }
  return text;
}

void AppendHex(std::string& out, RegType type, const std::vector<uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  char prefix[24];
  if (type == RegType::Binary) {
    out += "hex:";
  } else {
    std::snprintf(prefix, sizeof prefix, "hex(%x):", static_cast<unsigned>(type));
    out += prefix;
  }
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out.push_back(',');
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 0x0F]);
  }
}

void AppendValue(std::string& out, const RegFileValue& value) {
  if (value.name.empty()) {
    out.push_back('@');
  } else {
    AppendQuoted(out, value.name);
  }
  out.push_back('=');
  const RegData& d = value.data;
  if (d.type == RegType::Dword && d.bytes.size() == 4) {
    const uint32_t v = d.bytes[0] | (d.bytes[1] << 8) | (d.bytes[2] << 16) | (static_cast<uint32_t>(d.bytes[3]) << 24);
    char digits[16];
    std::snprintf(digits, sizeof digits, "dword:%08x", v);
    out += digits;
  } else if (d.type == RegType::Sz) {
    if (auto text = QuotableText(d.bytes)) {
      AppendQuoted(out, *text);
    } else {
      AppendHex(out, d.type, d.bytes);
    }
  } else {
    AppendHex(out, d.type, d.bytes);
  }
  out.push_back('\n');
}

// ---------------------------------------------------------------- file access

enum class ReadStatus { kOk, kMissing, kFailed };

ReadStatus ReadWholeFile(const std::string& path, std::string& out) {
  out.clear();
  if (path.empty()) return ReadStatus::kFailed;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return (errno == ENOENT || errno == ENOTDIR) ? ReadStatus::kMissing : ReadStatus::kFailed;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > kMaxFileSize) {
    ::close(fd);
    return ReadStatus::kFailed;
  }
  out.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  for (;;) {
    if (got == out.size()) {
      if (out.size() >= kMaxFileSize) {
        ::close(fd);
        return ReadStatus::kFailed;
      }
      out.resize(out.size() + 4096);  // the file grew since fstat
    }
    const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return ReadStatus::kFailed;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  out.resize(got);
  return ReadStatus::kOk;
}

// Makes the folder and its missing parents, each with mode 0700.
void MakeFolders(const std::string& folder) {
  for (size_t pos = 1; pos <= folder.size(); ++pos) {
    if (pos == folder.size() || folder[pos] == '/') {
      const std::string part = folder.substr(0, pos);
      struct stat st {};
      // chmod as well: mkdir leaves out the bits the umask masks.
      if (::stat(part.c_str(), &st) != 0 && ::mkdir(part.c_str(), 0700) == 0) ::chmod(part.c_str(), 0700);
    }
  }
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Writes text to a temporary file beside path and renames it over path, so a
// reader sees the old file or the new one, never a part.
bool ReplaceFile(const std::string& path, std::string_view text) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  if (slash != std::string::npos && slash > 0) MakeFolders(folder);
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  if (::fchmod(fd, 0600) != 0 || !WriteAll(fd, text)) {
    ::close(fd);
    ::unlink(temp.c_str());
    return false;
  }
  return AtomicReplace(fd, temp, path, Durability::Flush) == ReplaceOutcome::Done;
}

// ---------------------------------------------------------------- the open key

class RegistryFileKey final : public RegistryKey {
 public:
  RegistryFileKey(std::string file_path, std::u16string key_path, std::vector<RegFileValue> values, bool writable)
      : file_path_(std::move(file_path)), key_path_(std::move(key_path)), values_(std::move(values)),
        writable_(writable) {}
  ~RegistryFileKey() override { Close(); }

  std::optional<RegData> Query(std::u16string_view name) override {
    if (RegFileValue* v = FindValue(values_, name)) return v->data;
    return std::nullopt;
  }

  bool Set(std::u16string_view name, const RegData& data) override {
    if (!writable_ || closed_ || HasControlChar(name)) return false;
    SetValue(values_, name, data);
    SetValue(changes_, name, data);
    return true;
  }

  bool Close() override {
    if (closed_) return stored_;
    closed_ = true;
    if (changes_.empty()) return stored_ = true;
    std::string bytes;
    const ReadStatus status = ReadWholeFile(file_path_, bytes);
    if (status == ReadStatus::kFailed) return stored_ = false;
    std::vector<RegFileKey> keys = ParseRegFile(bytes);
    RegFileKey* key = FindKey(keys, key_path_);
    if (key == nullptr) {
      keys.push_back({key_path_, {}});
      key = &keys.back();
    }
    for (const auto& change : changes_) SetValue(key->values, change.name, change.data);
    return stored_ = ReplaceFile(file_path_, FormatRegFile(keys));
  }

 private:
  std::string file_path_;
  std::u16string key_path_;  // with its root
  std::vector<RegFileValue> values_;   // as the program sees them
  std::vector<RegFileValue> changes_;  // what Set changed, for Close to apply
  bool writable_;
  bool closed_ = false;
  bool stored_ = false;
};


}  // namespace

// ---------------------------------------------------------------- public functions

std::vector<RegFileKey> ParseRegFile(std::string_view bytes) {
  bool ansi = false;
  const std::string text = DecodeFile(bytes, &ansi);
  const std::vector<std::string_view> lines = SplitLines(text);
  std::vector<RegFileKey> keys;
  size_t current = SIZE_MAX;  // index of the key that value lines belong to
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = Trim(lines[i]);
    if (line.empty() || line.front() == ';' || line == kHeader5 || line == kHeader4) continue;
    if (line.front() == '[') {
      current = SIZE_MAX;
      if (line.size() < 3 || line.back() != ']') continue;  // damaged
      const std::u16string path = NormalizeKeyPath(FromUtf8(line.substr(1, line.size() - 2)));
      if (path.empty() || path.front() == u'-') continue;  // nameless, or a deletion
      if (RegFileKey* key = FindKey(keys, path)) {
        current = static_cast<size_t>(key - keys.data());
      } else {
        keys.push_back({path, {}});
        current = keys.size() - 1;
      }
      continue;
    }
    if (line.front() != '"' && line.front() != '@') continue;
    auto split = SplitValueLine(line);
    if (!split) continue;
    std::string joined;
    std::string_view data = split->second;
    if (StartsWithNoCase(data, "hex")) {
      // regedit wraps long hex data: a line ending in a backslash goes on in the next one.
      while (!data.empty() && data.back() == '\\' && i + 1 < lines.size()) {
        const std::string_view next = Trim(lines[i + 1]);
        if (next.empty() || HexDigit(next.front()) < 0) break;
        joined.assign(data.substr(0, data.size() - 1));
        joined += next;
        data = joined;
        ++i;
      }
      if (!data.empty() && data.back() == '\\') data.remove_suffix(1);
    }
    auto value = ParseData(data, ansi);
    if (!value || current == SIZE_MAX) continue;
    SetValue(keys[current].values, split->first, *value);
  }
  return keys;
}

std::string FormatRegFile(const std::vector<RegFileKey>& keys) {
  std::string out;
  out += kHeader5;
  out += "\n\n";
  for (const auto& key : keys) {
    out.push_back('[');
    out += ToUtf8(key.path);
    out += "]\n";
    for (const auto& value : key.values) AppendValue(out, value);
    out.push_back('\n');
  }
  return out;
}

RegistryFile::RegistryFile(std::string file_path) : file_path_(std::move(file_path)) {}

std::unique_ptr<RegistryKey> RegistryFile::Open(RegRoot root, std::u16string_view path, bool create) {
  if (root != RegRoot::CurrentUser || HasControlChar(path)) return nullptr;
  std::u16string full(kCurrentUser);
  full += u'\\';
  full += path;
  full = NormalizeKeyPath(full);
  std::string bytes;
  const ReadStatus status = ReadWholeFile(file_path_, bytes);
  if (status == ReadStatus::kFailed) return nullptr;
  std::vector<RegFileKey> keys;
  if (status == ReadStatus::kOk) keys = ParseRegFile(bytes);
  if (RegFileKey* key = FindKey(keys, full)) {
    return std::make_unique<RegistryFileKey>(file_path_, std::move(key->path), std::move(key->values), create);
  }
  if (!create) return nullptr;
  return std::make_unique<RegistryFileKey>(file_path_, std::move(full), std::vector<RegFileValue>{}, true);
}

std::string UserRegistryPath() {
  if (const char* dir = std::getenv("TAGWELL_CONFIG_DIR"); dir != nullptr && *dir != '\0') {
    std::string path(dir);
    if (path.back() != '/') path.push_back('/');
    return path + "registry.reg";
  }
  // The XDG Base Directory Specification ignores a relative XDG_CONFIG_HOME.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    std::string path(xdg);
    if (path.back() != '/') path.push_back('/');
    return path + "tagwell/registry.reg";
  }
  std::string home;
  if (const char* h = std::getenv("HOME"); h != nullptr && *h != '\0') {
    home = h;
  } else {
    struct passwd pw {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] != '\0') {
      home = found->pw_dir;
    }
  }
  if (home.empty()) return "";
  if (home.back() != '/') home.push_back('/');
  return home + ".config/tagwell/registry.reg";
}

namespace {

// The per-user store, made on first use so that it names the file of the
// environment as it is then.
class DefaultUserRegistry final : public Registry {
 public:
  std::unique_ptr<RegistryKey> Open(RegRoot root, std::u16string_view path, bool create) override {
    return File().Open(root, path, create);
  }
  std::string Location() const override { return File().Location(); }

 private:
  static RegistryFile& File() {
    static RegistryFile file(UserRegistryPath());
    return file;
  }
};

DefaultUserRegistry g_defaultUserRegistry;

// Loading the library makes the .reg file the process's settings store.
const bool g_installed = [] {
  SetDefaultUserRegistry(g_defaultUserRegistry);
  return true;
}();

}  // namespace

}  // namespace tagwell
