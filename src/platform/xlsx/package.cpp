// The OOXML package: the zip container's entries kept as stored, a part
// inflated when it is read (with caps on the inflated sizes), the markup scan
// that bounds what the part parsers build, the content-type table, and
// writing a package atomically (temporary file beside the target, flushed,
// then renamed), unchanged parts copied as they were stored.
#include "platform/xlsx/package.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <sstream>

#include "support/atomic_file.h"

namespace tagwell::xlsx {
namespace {

std::string ZipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// The deflate level of the streamed parts (the cells and the shared strings
// of a list): the fastest level, as for other large parts.
constexpr int kStreamedLevel = 1;

struct ZipCloser {
  void operator()(zip_t* zip) const { zip_discard(zip); }
};
struct FileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

std::string MiB(uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// The bytes a part may inflate to: its cap, and its compressed size times the ratio.
uint64_t Allowance(const PackageLimits& limits, uint64_t compressed) {
  const uint64_t byRatio = compressed > limits.maxPartBytes / std::max<uint64_t>(limits.maxRatio, 1)
                               ? limits.maxPartBytes
                               : compressed * limits.maxRatio;
  return std::min(limits.maxPartBytes, std::max(limits.ratioFreeBytes, byRatio));
}

std::string TooLarge(const PackageLimits& limits, const std::string& name, uint64_t compressed) {
  return Allowance(limits, compressed) < limits.maxPartBytes
             ? "part " + name + " inflates to more than " + std::to_string(limits.maxRatio) +
                   " times its compressed size: refused as a zip bomb"
             : "part " + name + " is larger than " + MiB(limits.maxPartBytes) + " inflated";
}

}  // namespace

bool Package::Open(const std::string& path, std::string& error, const PackageLimits& limits) {
  order_.clear();
  parts_.clear();
  writers_.clear();
  limits_ = limits;
  inflatedTotal_ = 0;
  int code = 0;
  std::unique_ptr<zip_t, ZipCloser> zip(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
  if (!zip) {
    error = code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS ? "not a valid zip package (" + ZipErrorText(code) + ")"
                                                          : ZipErrorText(code);
    return false;
  }
  const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  if (count < 0 || static_cast<uint64_t>(count) > limits.maxEntries) {
    error = "too many entries in the zip package";
    return false;
  }
  // No entry can hold more compressed bytes than the file has.
  struct stat fileStat;
  const uint64_t fileBytes = stat(path.c_str(), &fileStat) == 0 ? static_cast<uint64_t>(fileStat.st_size) : UINT64_MAX;
  struct Entry {
    zip_uint64_t index;
    std::string name;
    std::unique_ptr<Stored> stored;
    uint64_t compressed;  // at most the file's size
    bool encrypted;
  };
  std::vector<Entry> entries;
  // The recorded sizes are checked first: an honest bomb is refused unread.
  uint64_t declaredTotal = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    constexpr zip_uint64_t kNeeded =
        ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
    if (zip_stat_index(zip.get(), i, 0, &st) != 0 || (st.valid & kNeeded) != kNeeded) {
      error = "damaged zip entry " + std::to_string(i);
      return false;
    }
    std::string name = st.name;
    if (!name.empty() && name.back() == '/') continue;  // folder entry
    Entry entry{static_cast<zip_uint64_t>(i), std::move(name), std::make_unique<Stored>(), fileBytes,
                (st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method != ZIP_EM_NONE};
    entry.stored->method = st.comp_method;
    entry.stored->crc = st.crc;
    if (st.valid & ZIP_STAT_MTIME) entry.stored->mtime = st.mtime;
    entry.compressed = std::min<uint64_t>(st.comp_size, fileBytes);
    entry.stored->size = st.size;
    if (st.size > Allowance(limits, entry.compressed)) {
      error = TooLarge(limits, entry.name, entry.compressed);
      return false;
    }
    declaredTotal += st.size;
    if (declaredTotal > limits.maxPackageBytes) {
      error = "the package is larger than " + MiB(limits.maxPackageBytes) + " inflated";
      return false;
    }
    entries.push_back(std::move(entry));
  }
  // Each entry's bytes as stored: a part is inflated when it is read, and one
  // never replaced is written back as it was stored.
  for (Entry& entry : entries) {
    // An encrypted entry is nothing we can read or copy: opening it as a
    // part fails with libzip's reason.
    std::unique_ptr<zip_file_t, FileCloser> file(
        zip_fopen_index(zip.get(), entry.index, entry.encrypted ? 0 : ZIP_FL_COMPRESSED));
    if (!file || entry.encrypted) {
      error = "cannot read part " + entry.name + ": " + (file ? "encrypted" : zip_strerror(zip.get()));
      return false;
    }
    std::string& bytes = entry.stored->bytes;
    bytes.resize(static_cast<size_t>(entry.compressed));
    size_t got = 0;
    while (got < bytes.size()) {
      const zip_int64_t n = zip_fread(file.get(), bytes.data() + got, bytes.size() - got);
      if (n < 0) {
        error = "cannot read part " + entry.name + ": " + zip_file_strerror(file.get());
        return false;
      }
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    if (got != bytes.size()) {
      error = "cannot read part " + entry.name + ": its stored bytes end before the size its zip entry records";
      return false;
    }
    if (parts_.count(entry.name) == 0) order_.push_back(entry.name);
    Part& part = parts_[entry.name];
    part = Part{};
    part.stored = std::move(entry.stored);
  }
  return true;
}

struct PartPieces::Inflater {
  z_stream z{};
  ~Inflater() { inflateEnd(&z); }
};

PartPieces::~PartPieces() = default;

bool PartPieces::Fail(std::string why, std::string& error) {
  done_ = true;
  error = std::move(why);
  return false;
}

bool PartPieces::Next(std::string& out, size_t limit, std::string& error) {
  if (done_) return false;
  const auto& stored = *static_cast<const Package::Stored*>(stored_);
  const PackageLimits& limits = package_->limits_;
  const size_t at = out.size();
  if (stored.method == ZIP_CM_STORE) {
    const size_t n = std::min(limit, stored.bytes.size() - storedAt_);
    out.append(stored.bytes, storedAt_, n);
    storedAt_ += n;
  } else {
    z_stream& z = inflater_->z;
    out.resize(at + limit);
    z.next_out = reinterpret_cast<Bytef*>(out.data() + at);
    z.avail_out = static_cast<uInt>(limit);
    const int status = inflate(&z, Z_NO_FLUSH);
    out.resize(at + limit - z.avail_out);
    if (status != Z_OK && status != Z_STREAM_END) {
      return Fail("cannot inflate part " + name_ + ": damaged compressed data", error);
    }
    if (status == Z_STREAM_END) storedAt_ = stored.bytes.size();
  }
  // The recorded sizes are not trusted: the inflated bytes are counted as
  // they come, and the CRC taken while they are in the cache.
  const size_t n = out.size() - at;
  produced_ += n;
  total_ += n;
  crc_ = crc32_z(crc_, reinterpret_cast<const Bytef*>(out.data() + at), n);
  if (produced_ > stored.size) {
    return Fail("part " + name_ + " inflates to more than the " + std::to_string(stored.size) +
                    " bytes its zip entry records: the package is damaged or forged",
                error);
  }
  if (produced_ > allowed_) return Fail(TooLarge(limits, name_, stored.bytes.size()), error);
  if (!stored.counted && total_ > limits.maxPackageBytes) {
    return Fail("the package is larger than " + MiB(limits.maxPackageBytes) + " inflated", error);
  }
  if (storedAt_ < stored.bytes.size() || (n > 0 && stored.method != ZIP_CM_STORE)) {
    if (n == 0) return Fail("cannot inflate part " + name_ + ": damaged compressed data", error);
    return true;
  }
  // The end of the stored bytes: the whole part is in.
  done_ = true;
  if (produced_ != stored.size) {
    return Fail("cannot inflate part " + name_ + ": " + std::to_string(produced_) +
                    " bytes where its zip entry records " + std::to_string(stored.size),
                error);
  }
  if (crc_ != stored.crc) return Fail("cannot inflate part " + name_ + ": CRC error", error);
  if (!stored.counted) {
    package_->inflatedTotal_ = total_;
    const_cast<Package::Stored&>(stored).counted = true;
  }
  return n > 0;
}

std::unique_ptr<PartPieces> Package::ReadInPieces(std::string_view name, std::string& error) {
  const auto it = parts_.find(name);
  if (it == parts_.end() || !it->second.stored || writers_.count(name) != 0) return nullptr;
  const Stored& stored = *it->second.stored;
  std::unique_ptr<PartPieces> pieces(new PartPieces);
  pieces->package_ = this;
  pieces->name_ = it->first;
  pieces->stored_ = &stored;
  pieces->allowed_ = Allowance(limits_, stored.bytes.size());
  pieces->total_ = stored.counted ? 0 : inflatedTotal_;
  pieces->crc_ = crc32_z(0, nullptr, 0);
  if (stored.method == ZIP_CM_DEFLATE) {
    pieces->inflater_ = std::make_unique<PartPieces::Inflater>();
    z_stream& z = pieces->inflater_->z;
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
      error = "cannot inflate part " + it->first + ": out of memory";
      return nullptr;
    }
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stored.bytes.data()));
    z.avail_in = static_cast<uInt>(stored.bytes.size());
  } else if (stored.method != ZIP_CM_STORE) {
    error = "cannot inflate part " + it->first + ": compression method " + std::to_string(stored.method) +
            " not supported";
    return nullptr;
  }
  return pieces;
}

bool Package::Inflate(const std::string& name, Part& part, std::string& error) {
  std::unique_ptr<PartPieces> pieces = ReadInPieces(name, error);
  if (!pieces) return false;
  const Stored& stored = *part.stored;
  constexpr size_t kPiece = size_t{1} << 16;  // inflated at a time
  // Room for what the entry records and one piece more (which tells a part
  // that inflates beyond it), so the text never doubles its buffer.
  std::string().swap(part.bytes);
  part.bytes.reserve(static_cast<size_t>(std::min(stored.size, pieces->allowed_)) + kPiece);
  error.clear();
  while (pieces->Next(part.bytes, kPiece, error)) {
  }
  if (!error.empty()) {
    std::string().swap(part.bytes);
    return false;
  }
  part.inflated = true;
  return true;
}

bool Package::Has(std::string_view name) const { return parts_.find(name) != parts_.end(); }

const std::string* Package::Read(std::string_view name, std::string& error) {
  const auto it = parts_.find(name);
  if (it == parts_.end() || writers_.count(name) != 0) return nullptr;
  Part& part = it->second;
  if (!part.inflated && part.stored && !Inflate(it->first, part, error)) return nullptr;
  return &part.bytes;
}

const std::string* Package::Get(std::string_view name) {
  std::string error;
  return Read(name, error);
}

void Package::Release(std::string_view name) {
  const auto it = parts_.find(name);
  if (it == parts_.end() || !it->second.stored) return;
  // Swapped, not assigned: assigning an empty string keeps the buffer.
  std::string().swap(it->second.bytes);
  it->second.inflated = false;
}

void Package::Put(const std::string& name, std::string bytes) {
  auto [it, inserted] = parts_.try_emplace(name);
  if (inserted) order_.push_back(name);
  it->second.bytes = std::move(bytes);
  it->second.inflated = true;
  it->second.stored.reset();
  if (const auto w = writers_.find(name); w != writers_.end()) writers_.erase(w);
}

void Package::PutStreamed(const std::string& name, std::unique_ptr<PartWriter> writer) {
  Put(name, std::string());
  writers_[name] = std::move(writer);
}

void Package::Remove(const std::string& name) {
  writers_.erase(name);
  if (parts_.erase(name) != 0) order_.erase(std::find(order_.begin(), order_.end(), name));
}

uint64_t PartWriter::Size() {
  std::string piece;
  uint64_t total = 0;
  Start();
  for (bool more = true; more;) {
    piece.clear();
    more = Next(piece);
    total += piece.size();
  }
  return total;
}

std::string WriteAll(PartWriter& writer) {
  std::string out;
  writer.Start();
  while (writer.Next(out)) {
  }
  return out;
}

namespace {

// What the sources below answer alike: their error, their freeing (the
// state is theirs), and the commands they support.
template <typename State>
zip_int64_t OtherCommand(State* source, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  switch (command) {
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&source->error, data, length);
    case ZIP_SOURCE_FREE:
      zip_error_fini(&source->error);
      delete source;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      // The bits by hand: libzip's variadic helper cannot be forwarded when
      // libzip is loaded on first use.
      return ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_OPEN) | ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_READ) |
             ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_CLOSE) | ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_STAT) |
             ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_ERROR) | ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_FREE) |
             ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_SUPPORTS);
    default:
      zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

// A libzip source that pulls a part from its PartWriter as the entry is
// deflated: one piece is buffered at a time.
struct StreamedSource {
  PartWriter* writer = nullptr;
  std::string piece;
  size_t at = 0;
  bool done = false;
  uint64_t size = UINT64_MAX;  // counted on the first request
  uint64_t produced = 0;
  zip_error_t error;
};



zip_int64_t StreamedCallback(void* userdata, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* source = static_cast<StreamedSource*>(userdata);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      source->writer->Start();
      source->piece.clear();
      source->at = 0;
      source->done = false;
      source->produced = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      auto* out = static_cast<char*>(data);
      zip_uint64_t given = 0;
      while (given < length) {
        if (source->at == source->piece.size()) {
          if (source->done) break;
          source->piece.clear();
          source->at = 0;
          source->done = !source->writer->Next(source->piece);
          continue;
        }
        const size_t n = static_cast<size_t>(std::min<zip_uint64_t>(length - given, source->piece.size() - source->at));
        std::memcpy(out + given, source->piece.data() + source->at, n);
        source->at += n;
        given += n;
      }
      source->produced += given;
      // The entry's header was written with the counted size: a writer that
      // then produces another amount is a fault, and the save fails.
      if (given == 0 && source->size != UINT64_MAX && source->produced != source->size) {
        zip_error_set(&source->error, ZIP_ER_INCONS, 0);
        return -1;
      }
      return static_cast<zip_int64_t>(given);
    }
    case ZIP_SOURCE_CLOSE:
      source->piece.clear();
      source->piece.shrink_to_fit();
      return 0;
    case ZIP_SOURCE_STAT: {
      if (length < sizeof(zip_stat_t)) return -1;
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->mtime = time(nullptr);
      st->valid |= ZIP_STAT_MTIME;
      // Without the size libzip marks the entry for zip64, which some readers
      // then offer to repair; the writer counts the size first.
      if (source->size == UINT64_MAX) source->size = source->writer->Size();
      st->size = source->size;
      st->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    default:
      return OtherCommand(source, data, length, command);
  }
}

// A libzip source that gives a part's bytes as the opened file stored them,
// with their compression method, sizes and CRC, so that libzip copies them
// into the new package without inflating or deflating them.
struct StoredSource {
  const std::string* bytes = nullptr;
  int32_t method = 0;
  uint32_t crc = 0;
  uint64_t size = 0;
  time_t mtime = 0;
  size_t at = 0;
  zip_error_t error;
};

zip_int64_t StoredCallback(void* userdata, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* source = static_cast<StoredSource*>(userdata);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      source->at = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      const size_t n = static_cast<size_t>(std::min<zip_uint64_t>(length, source->bytes->size() - source->at));
      std::memcpy(data, source->bytes->data() + source->at, n);
      source->at += n;
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      if (length < sizeof(zip_stat_t)) return -1;
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->size = source->size;
      st->comp_size = source->bytes->size();
      st->comp_method = static_cast<zip_uint16_t>(source->method);
      st->crc = source->crc;
      st->mtime = source->mtime;
      st->encryption_method = ZIP_EM_NONE;
      st->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_MTIME |
                   ZIP_STAT_ENCRYPTION_METHOD;
      return sizeof(zip_stat_t);
    }
    default:
      return OtherCommand(source, data, length, command);
  }
}

// A libzip source calling `callback` with `state` (which it then owns and
// frees); nullptr when libzip cannot make one.
template <typename State>
zip_source_t* MakeSource(zip_t* zip, zip_source_callback callback, State* state) {
  zip_error_init(&state->error);
  zip_source_t* source = zip_source_function(zip, callback, state);
  if (source == nullptr) {
    zip_error_fini(&state->error);
    delete state;
  }
  return source;
}

}  // namespace

bool Package::Save(const std::string& path, std::string& error) const {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp = folder + "/." + base + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    error = "cannot create a temporary file in " + folder;
    return false;
  }
  close(fd);
  auto fail = [&](std::string why) {
    unlink(temp.c_str());
    error = std::move(why);
    return false;
  };
  int code = 0;
  zip_t* zip = zip_open(temp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (zip == nullptr) return fail("cannot write " + path + ": " + ZipErrorText(code));
  // [Content_Types].xml goes first, as readers that stream the zip expect.
  std::vector<const std::string*> names;
  if (Has("[Content_Types].xml")) names.push_back(&parts_.find("[Content_Types].xml")->first);
  for (const auto& name : order_) {
    if (name != "[Content_Types].xml") names.push_back(&name);
  }
  for (const std::string* name : names) {
    const Part& part = parts_.find(*name)->second;
    const auto streamed = writers_.find(*name);
    zip_source_t* source = nullptr;
    if (streamed != writers_.end()) {
      auto* state = new StreamedSource;
      state->writer = streamed->second.get();
      source = MakeSource(zip, StreamedCallback, state);
    } else if (part.stored) {
      const Stored& stored = *part.stored;
      source = MakeSource(zip, StoredCallback,
                          new StoredSource{&stored.bytes, stored.method, stored.crc, stored.size, stored.mtime, 0, {}});
    } else {
      source = zip_source_buffer(zip, part.bytes.data(), part.bytes.size(), 0);
    }
    if (source == nullptr) {
      zip_discard(zip);
      return fail("cannot write " + path + ": out of memory");
    }
    const zip_int64_t index = zip_file_add(zip, name->c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
      zip_source_free(source);
      std::string why = zip_strerror(zip);
      zip_discard(zip);
      return fail("cannot write " + path + ": " + why);
    }
    if (part.stored) {
      // Copied as stored: a stored (uncompressed) entry stays so; a compressed
      // one keeps its method because the source reports it.
      if (part.stored->method == ZIP_CM_STORE) zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
      continue;
    }
    // Large parts (the cells of a big list) favour speed over size.
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                             streamed != writers_.end() ? kStreamedLevel : part.bytes.size() > (size_t{4} << 20) ? 1 : 6);
  }
  if (zip_close(zip) != 0) {
    std::string why = zip_strerror(zip);
    zip_discard(zip);
    return fail("cannot write " + path + ": " + why);
  }
  // The file keeps the mode it had; a new file gets the usual mode under the umask.
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    chmod(temp.c_str(), st.st_mode & 07777);
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    chmod(temp.c_str(), 0666 & ~mask);
  }
  // The new package reaches the disk before it replaces the old one, and the
  // folder's entry after: a crash never leaves an empty or partial workbook.
  // libzip wrote the package under the temporary name itself, so no descriptor
  // of it is open here.
  switch (AtomicReplace(-1, temp, path, Durability::Flush)) {
    case ReplaceOutcome::Done:
      return true;
    case ReplaceOutcome::FlushFailed:
      error = "cannot write " + path + ": " + std::strerror(errno);
      return false;
    case ReplaceOutcome::RenameFailed:
      break;
  }
  error = "cannot replace " + path;
  return false;
}

// ---- content types ----

bool ContentTypes::Parse(const std::string& xml, std::string& error) {
  pugi::xml_document doc;
  if (!ParseXml(doc, xml, "[Content_Types].xml", error)) return false;
  const pugi::xml_node types = doc.document_element();
  if (LocalName(types) != "Types") {
    error = "[Content_Types].xml has no Types element";
    return false;
  }
  for (pugi::xml_node n : types.children()) {
    if (LocalName(n) == "Default") {
      defaults_.emplace_back(n.attribute("Extension").value(), n.attribute("ContentType").value());
    } else if (LocalName(n) == "Override") {
      overrides_.emplace_back(n.attribute("PartName").value(), n.attribute("ContentType").value());
    }
  }
  return true;
}

void ContentTypes::InitDefaults() {
  defaults_ = {{"rels", "application/vnd.openxmlformats-package.relationships+xml"}, {"xml", "application/xml"}};
  dirty_ = true;
}

std::string ContentTypes::TypeOf(const std::string& partName) const {
  const std::string key = "/" + partName;
  for (const auto& [name, type] : overrides_) {
    if (name.size() == key.size() && std::equal(name.begin(), name.end(), key.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        })) {
      return type;
    }
  }
  const size_t dot = partName.rfind('.');
  if (dot == std::string::npos) return "";
  std::string ext = partName.substr(dot + 1);
  for (const auto& [e, type] : defaults_) {
    if (e.size() == ext.size() && std::equal(e.begin(), e.end(), ext.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        })) {
      return type;
    }
  }
  return "";
}

void ContentTypes::SetOverride(const std::string& partName, const std::string& type) {
  const std::string key = "/" + partName;
  for (auto& [name, t] : overrides_) {
    if (name == key) {
      if (t != type) dirty_ = true;
      t = type;
      return;
    }
  }
  overrides_.emplace_back(key, type);
  dirty_ = true;
}

void ContentTypes::SetDefault(const std::string& extension, const std::string& type) {
  for (auto& [e, t] : defaults_) {
    if (e == extension) return;
  }
  defaults_.emplace_back(extension, type);
  dirty_ = true;
}

void ContentTypes::RemoveOverride(const std::string& partName) {
  const std::string key = "/" + partName;
  const auto it = std::remove_if(overrides_.begin(), overrides_.end(), [&](const auto& o) { return o.first == key; });
  if (it != overrides_.end()) {
    overrides_.erase(it, overrides_.end());
    dirty_ = true;
  }
}

std::string ContentTypes::Serialize() const {
  std::string out(kXmlDeclaration);
  out += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">";
  for (const auto& [ext, type] : defaults_) {
    out += "<Default Extension=\"";
    AppendEscaped(out, ext);
    out += "\" ContentType=\"";
    AppendEscaped(out, type);
    out += "\"/>";
  }
  for (const auto& [name, type] : overrides_) {
    out += "<Override PartName=\"";
    AppendEscaped(out, name);
    out += "\" ContentType=\"";
    AppendEscaped(out, type);
    out += "\"/>";
  }
  out += "</Types>";
  return out;
}

// ---- XML helpers ----

bool ParseXml(pugi::xml_document& doc, const std::string& bytes, const std::string& partName, std::string& error) {
  if (!CheckTreeSize(bytes, partName, error)) return false;
  const pugi::xml_parse_result result =
      doc.load_buffer(bytes.data(), bytes.size(),
                      pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single);
  if (!result) {
    error = "malformed XML in " + partName + " at byte " + std::to_string(result.offset) + ": " +
            result.description();
    return false;
  }
  if (!doc.document_element()) {
    error = "part " + partName + " has no root element";
    return false;
  }
  return true;
}

std::string SaveXml(const pugi::xml_document& doc) {
  std::ostringstream out;
  bool hasDeclaration = doc.first_child().type() == pugi::node_declaration;
  if (!hasDeclaration) out << kXmlDeclaration;
  doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return std::move(out).str();
}

namespace {

bool IsNameEnd(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>'; }

// The longest namespace prefix FindElementSpan looks back over.
constexpr size_t kMaxPrefix = 64;

thread_local ElementBudget* t_budget = nullptr;

// One piece of markup in a part's text.
struct Markup {
  enum Kind { kStart, kEnd, kEmpty, kOther } kind = kOther;  // kOther: comment, PI, CDATA, declaration
  size_t begin = 0, end = 0;  // the markup's bytes
  std::string_view name;      // the qualified name of a start, end or empty-element tag
  uint64_t attributes = 0;
};

enum class Scan { kFound, kEnd, kBroken };

// The next markup at or after `from`. Attribute values are skipped by their
// quotes, so a ">" inside one does not end the tag; text between tags is not
// looked at. kBroken for markup that never ends.
Scan NextMarkup(std::string_view xml, size_t from, Markup& m) {
  const size_t lt = xml.find('<', from);
  if (lt == std::string_view::npos) return Scan::kEnd;
  m = Markup{};
  m.begin = lt;
  const std::string_view rest = xml.substr(lt);
  auto endAfter = [&](std::string_view terminator, size_t skip) {
    const size_t at = xml.find(terminator, lt + skip);
    if (at == std::string_view::npos) return Scan::kBroken;
    m.end = at + terminator.size();
    return Scan::kFound;
  };
  if (rest.starts_with("<!--")) return endAfter("-->", 4);
  if (rest.starts_with("<![CDATA[")) return endAfter("]]>", 9);
  if (rest.starts_with("<?")) return endAfter("?>", 2);
  if (rest.starts_with("<!")) return endAfter(">", 2);
  const bool closing = rest.starts_with("</");
  size_t at = lt + (closing ? 2 : 1);
  const size_t nameBegin = at;
  while (at < xml.size() && !IsNameEnd(xml[at])) ++at;
  m.name = xml.substr(nameBegin, at - nameBegin);
  char last = 0;
  while (at < xml.size()) {
    const char c = xml[at];
    if (c == '>') {
      m.end = at + 1;
      m.kind = closing ? Markup::kEnd : last == '/' ? Markup::kEmpty : Markup::kStart;
      return Scan::kFound;
    }
    if (c == '"' || c == '\'') {
      const size_t close = xml.find(c, at + 1);
      if (close == std::string_view::npos) return Scan::kBroken;
      ++m.attributes;
      at = close + 1;
      last = c;
      continue;
    }
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') last = c;
    ++at;
  }
  return Scan::kBroken;
}

// The end of the element whose start tag is `start` (the position after its
// end tag), counting the elements and attributes inside; npos when it never ends.
size_t SubtreeEnd(std::string_view xml, const Markup& start, MarkupCount* count) {
  if (start.kind != Markup::kStart) return start.end;
  size_t depth = 1;
  Markup m;
  for (size_t at = start.end;;) {
    if (NextMarkup(xml, at, m) != Scan::kFound) return std::string_view::npos;
    at = m.end;
    if (m.kind == Markup::kStart || m.kind == Markup::kEmpty) {
      if (count != nullptr) {
        ++count->elements;
        count->attributes += m.attributes;
      }
      if (m.kind == Markup::kStart) ++depth;
    } else if (m.kind == Markup::kEnd && --depth == 0) {
      return at;
    }
  }
}

std::string_view LocalPart(std::string_view qualified) {
  const size_t colon = qualified.find(':');
  return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

}  // namespace

MarkupCount CountMarkup(std::string_view xml) {
  MarkupCount count;
  Markup m;
  for (size_t at = 0; NextMarkup(xml, at, m) == Scan::kFound; at = m.end) {
    if (m.kind == Markup::kStart || m.kind == Markup::kEmpty) {
      ++count.elements;
      count.attributes += m.attributes;
    }
  }
  return count;
}

bool ElementBudget::Take(uint64_t elements, const std::string& partName, std::string& error) {
  if (elements > left_) {
    error = "the workbook holds more than " + std::to_string(limit_) + " XML elements (" + partName +
            " goes beyond them): refused";
    return false;
  }
  left_ -= elements;
  return true;
}

ElementBudgetScope::ElementBudgetScope(ElementBudget& budget) : previous_(t_budget) { t_budget = &budget; }
ElementBudgetScope::~ElementBudgetScope() { t_budget = previous_; }

bool CheckTreeSize(std::string_view xml, const std::string& partName, std::string& error) {
  const MarkupCount count = CountMarkup(xml);
  if (count.Nodes() > kMaxTreeNodes) {
    error = "part " + partName + " holds more than " + std::to_string(kMaxTreeNodes) +
            " XML elements and attributes: refused";
    return false;
  }
  return t_budget == nullptr || t_budget->Take(count.elements, partName, error);
}

StartTag FindStartTag(std::string_view xml, std::string_view localName, size_t from, ElementSpan& span) {
  for (size_t at = xml.find(localName, from); at != std::string_view::npos; at = xml.find(localName, at + 1)) {
    const size_t after = at + localName.size();
    if (after >= xml.size()) return StartTag::kCut;
    if (!IsNameEnd(xml[after])) continue;
    // "<name" or "<prefix:name".
    size_t begin = at;
    if (begin > 0 && xml[begin - 1] == ':') {
      --begin;
      const size_t stop = begin > kMaxPrefix ? begin - kMaxPrefix : 0;
      while (begin > stop && xml[begin - 1] != '<' && xml[begin - 1] != ' ' && xml[begin - 1] != '>') --begin;
    }
    if (begin == 0 || xml[begin - 1] != '<') continue;
    span.start = begin - 1;
    span.qualifiedName = std::string(xml.substr(begin, after - begin));
    const size_t close = xml.find('>', after);
    if (close == std::string_view::npos) return StartTag::kCut;
    span.contentBegin = close + 1;
    span.end = xml[close - 1] == '/' ? close + 1 : std::string_view::npos;
    span.contentEnd = xml[close - 1] == '/' ? close + 1 : 0;
    return StartTag::kFound;
  }
  return StartTag::kNone;
}

bool FindElementSpan(std::string_view xml, std::string_view localName, ElementSpan& span) {
  if (FindStartTag(xml, localName, 0, span) != StartTag::kFound) return false;
  if (span.end != std::string_view::npos) return true;  // <name/>
  const std::string endTag = "</" + span.qualifiedName;
  const size_t endAt = xml.rfind(endTag);
  if (endAt == std::string_view::npos || endAt < span.contentBegin) return false;
  const size_t endClose = xml.find('>', endAt);
  if (endClose == std::string_view::npos) return false;
  span.contentEnd = endAt;
  span.end = endClose + 1;
  return true;
}

namespace {

// The content being parsed in chunks: all of it, or the part of it in hand
// when it comes piece by piece.
struct ChunkWindow {
  std::string_view text;  // the bytes in hand
  std::string own;        // their storage when they come in pieces
  uint64_t base = 0;      // where text[0] is in the content
  const std::function<bool(std::string&)>* more = nullptr;
  // Drops the bytes before `keep` and adds the next piece; false when none comes.
  bool Grow(size_t keep) {
    if (more == nullptr) return false;
    own.erase(0, keep);
    base += keep;
    const bool got = (*more)(own);
    text = own;
    return got;
  }
};

enum class Step { kDone, kMore, kFailed };

// What ParseInChunks does over a window: `endName`, when not empty, is the
// end tag that closes the content (the content ends before it and `*endAt`
// says where in the window); an item, or a skipped element, that runs past
// the bytes in hand is begun again once the window has grown.
bool ParseWindowInChunks(ChunkWindow& window, std::string_view itemName, std::string_view endName, size_t* endAt,
                         const std::string& partName, size_t chunkBytes,
                         const std::function<bool(pugi::xml_node wrapper)>& visit, std::string& error,
                         std::span<const std::string_view> keepInItem) {
  auto malformed = [&](uint64_t at, std::string_view why) {
    error = "malformed XML in " + partName + " near byte " + std::to_string(at) + ": " + std::string(why);
    return false;
  };
  auto kept = [&](std::string_view name) {
    if (keepInItem.empty()) return true;
    const std::string_view local = LocalPart(name);
    return std::find(keepInItem.begin(), keepInItem.end(), local) != keepInItem.end();
  };
  std::string buffer;
  MarkupCount chunk;
  uint64_t chunkStart = 0;  // where the piece's first item is, for messages
  auto flush = [&]() {
    if (chunk.elements == 0) return true;
    if (t_budget != nullptr && !t_budget->Take(chunk.elements, partName, error)) return false;
    buffer.append("</w>");
    pugi::xml_document doc;
    const pugi::xml_parse_result result =
        doc.load_buffer_inplace(buffer.data(), buffer.size(),
                                pugi::parse_minimal | pugi::parse_escapes | pugi::parse_ws_pcdata_single);
    if (!result) return malformed(chunkStart, result.description());
    if (!visit(doc.first_child())) return false;
    buffer.clear();
    chunk = {};
    return true;
  };
  const std::string_view& content = window.text;
  Markup m;
  size_t at = 0;
  uint64_t failAt = 0;  // where an unterminated item or element began
  // Copies one item (its start tag in `m`) into the buffer, but for the
  // children that are skipped; kMore when it runs past the bytes in hand.
  auto copyItem = [&](MarkupCount& item) {
    if (m.kind == Markup::kEmpty) {
      buffer.append(content.substr(m.begin, m.end - m.begin));
      at = m.end;
      return Step::kDone;
    }
    // The item's children are copied, but for those skipped; what lies
    // deeper is copied and counted.
    size_t copyFrom = m.begin;
    size_t depth = 1;
    failAt = window.base + m.begin;
    at = m.end;
    while (depth > 0) {
      if (NextMarkup(content, at, m) != Scan::kFound) return Step::kMore;
      if (m.kind == Markup::kStart || m.kind == Markup::kEmpty) {
        if (depth == 1 && !kept(m.name)) {
          buffer.append(content.substr(copyFrom, m.begin - copyFrom));
          const size_t skipped = SubtreeEnd(content, m, nullptr);
          if (skipped == std::string_view::npos) {
            failAt = window.base + m.begin;
            return Step::kMore;
          }
          at = copyFrom = skipped;
          continue;
        }
        ++item.elements;
        item.attributes += m.attributes;
        if (m.kind == Markup::kStart) ++depth;
      } else if (m.kind == Markup::kEnd) {
        --depth;
      }
      at = m.end;
      if (item.Nodes() > kMaxChunkNodes) {
        error = "an element <" + std::string(itemName) + "> of " + partName + " holds more than " +
                std::to_string(kMaxChunkNodes) + " XML elements and attributes: refused";
        return Step::kFailed;
      }
    }
    buffer.append(content.substr(copyFrom, at - copyFrom));
    return Step::kDone;
  };
  for (;;) {
    // Where the markup begins, and the buffer before it: what a retry with
    // more bytes in hand starts again from.
    const size_t markupStart = at;
    const size_t bufferBefore = buffer.size();
    auto retry = [&]() {
      if (!window.Grow(markupStart)) return false;
      at = 0;
      buffer.resize(bufferBefore);
      return true;
    };
    const Scan scan = NextMarkup(content, at, m);
    if (scan == Scan::kEnd) {
      if (retry()) continue;
      if (!endName.empty()) return malformed(window.base + content.size(), "unterminated element");
      break;
    }
    if (scan == Scan::kBroken) {
      if (retry()) continue;
      return malformed(window.base + m.begin, "unterminated markup");
    }
    if (m.kind == Markup::kOther) {
      at = m.end;
      continue;
    }
    if (m.kind == Markup::kEnd) {
      if (!endName.empty() && m.name == endName) {
        *endAt = m.begin;
        break;
      }
      return malformed(window.base + m.begin, "end tag without a start tag");
    }
    if (LocalPart(m.name) != LocalPart(itemName)) {
      // Not an item: skipped unparsed, however large.
      const size_t skipped = SubtreeEnd(content, m, nullptr);
      if (skipped == std::string_view::npos) {
        const uint64_t begin = window.base + m.begin;
        if (retry()) continue;
        return malformed(begin, "unterminated element");
      }
      at = skipped;
      continue;
    }
    if (chunk.elements == 0) {
      buffer.assign("<w>");
      chunkStart = window.base + m.begin;
    }
    MarkupCount item{1, m.attributes};
    const Step step = copyItem(item);
    if (step == Step::kFailed) return false;
    if (step == Step::kMore) {
      const uint64_t begin = failAt;
      if (retry()) continue;
      return malformed(begin, "unterminated element");
    }
    chunk.elements += item.elements;
    chunk.attributes += item.attributes;
    if (buffer.size() >= chunkBytes || chunk.Nodes() >= kMaxChunkNodes) {
      if (!flush()) return false;
    }
  }
  return flush();
}

}  // namespace

bool ParseInChunks(std::string_view content, std::string_view itemName, const std::string& partName,
                   size_t chunkBytes, const std::function<bool(pugi::xml_node wrapper)>& visit, std::string& error,
                   std::span<const std::string_view> keepInItem) {
  ChunkWindow window;
  window.text = content;
  return ParseWindowInChunks(window, itemName, {}, nullptr, partName, chunkBytes, visit, error, keepInItem);
}

bool ParseInChunks(std::string begun, const std::function<bool(std::string&)>& more, std::string_view endName,
                   std::string& rest, std::string_view itemName, const std::string& partName, size_t chunkBytes,
                   const std::function<bool(pugi::xml_node wrapper)>& visit, std::string& error,
                   std::span<const std::string_view> keepInItem) {
  ChunkWindow window;
  window.own = std::move(begun);
  window.text = window.own;
  window.more = &more;
  size_t endAt = 0;
  if (!ParseWindowInChunks(window, itemName, endName, &endAt, partName, chunkBytes, visit, error, keepInItem)) {
    return false;
  }
  rest.assign(window.text.substr(endAt));
  while (more(rest)) {
  }
  return true;
}

std::string NodeXml(const pugi::xml_node& node) {
  struct Writer : pugi::xml_writer {
    std::string text;
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
  } writer;
  node.print(writer, "", pugi::format_raw);
  return std::move(writer.text);
}

void AppendEscaped(std::string& out, std::string_view text, EscapeFor where) {
  const bool attribute = where == EscapeFor::kAttribute;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char* rep = nullptr;
    char numeric[8];
    switch (c) {
      case '&': rep = "&amp;"; break;
      case '<': rep = "&lt;"; break;
      case '>': rep = "&gt;"; break;
      case '"': rep = "&quot;"; break;
      case '\r': rep = "&#13;"; break;
      default:
        if (!attribute || static_cast<unsigned char>(c) >= 0x20) continue;
        std::snprintf(numeric, sizeof numeric, "&#%d;", c);
        rep = numeric;
        break;
    }
    out.append(text.substr(start, i - start));
    out += rep;
    start = i + 1;
  }
  out.append(text.substr(start));
}

void AppendAttribute(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  AppendEscaped(out, value, EscapeFor::kAttribute);
  out += '"';
}

std::string_view LocalName(const pugi::xml_node& node) {
  std::string_view name = node.name();
  const size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

pugi::xml_node Child(const pugi::xml_node& node, std::string_view localName) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element && LocalName(c) == localName) return c;
  }
  return {};
}

std::string PrefixOf(const pugi::xml_node& node) {
  std::string_view name = node.name();
  const size_t colon = name.find(':');
  return colon == std::string_view::npos ? std::string() : std::string(name.substr(0, colon + 1));
}

pugi::xml_node EnsureChild(pugi::xml_node parent, std::string_view localName,
                           std::span<const std::string_view> order) {
  if (pugi::xml_node existing = Child(parent, localName)) return existing;
  const std::string name = PrefixOf(parent) + std::string(localName);
  // Position of the new element in the schema's order.
  size_t rank = 0;
  for (std::string_view n : order) {
    if (n == localName) break;
    ++rank;
  }
  for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    size_t r = 0;
    for (std::string_view n : order) {
      if (n == LocalName(c)) break;
      ++r;
    }
    if (r > rank) return parent.insert_child_before(name.c_str(), c);
  }
  return parent.append_child(name.c_str());
}

std::string PartFolder(std::string_view partName) {
  const size_t slash = partName.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(partName.substr(0, slash + 1));
}

std::string ResolveTarget(std::string_view sourcePart, std::string_view target) {
  std::string path;
  if (!target.empty() && target.front() == '/') {
    path = std::string(target.substr(1));
  } else {
    path = PartFolder(sourcePart) + std::string(target);
  }
  // Normalise "." and ".." segments.
  std::vector<std::string> segments;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string segment = path.substr(start, end - start);
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    start = end + 1;
  }
  std::string out;
  for (size_t i = 0; i < segments.size(); ++i) out += (i ? "/" : "") + segments[i];
  return out;
}

std::string RelativeTarget(std::string_view sourcePart, std::string_view part) {
  const std::string folder = PartFolder(sourcePart);
  if (part.substr(0, folder.size()) == folder) return std::string(part.substr(folder.size()));
  // One level up covers the package's own layout (xl/worksheets -> xl/...).
  const std::string parent = PartFolder(folder.substr(0, folder.empty() ? 0 : folder.size() - 1));
  if (!folder.empty() && part.substr(0, parent.size()) == parent) return "../" + std::string(part.substr(parent.size()));
  return "/" + std::string(part);
}

}  // namespace tagwell::xlsx
