// The OOXML package: the zip container read with size caps, its parts kept
// in their original order (stored bytes until a part is read), the
// [Content_Types].xml table, XML helpers shared by the part modules, and the
// atomic save.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <span>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace tagwell::xlsx {

// Caps that keep a hostile package (a "zip bomb", a part of endless markup)
// from exhausting memory or time. A 100,000-row list is about 120 MB inflated,
// compressed about 6:1, with 6 million elements.
struct PackageLimits {
  uint64_t maxPartBytes = uint64_t{512} << 20;     // one inflated part
  uint64_t maxPackageBytes = uint64_t{1} << 30;    // all inflated parts together
  uint64_t maxEntries = 20000;
  // A part may inflate to at most this many times its compressed size once it
  // is larger than `ratioFreeBytes` (markup compresses about 10:1; deflate
  // allows 1000:1).
  uint64_t maxRatio = 100;
  uint64_t ratioFreeBytes = uint64_t{16} << 20;
  // Elements the part parsers may build for one workbook, all parts together.
  uint64_t maxElements = uint64_t{32} << 20;
};

// The elements (and their attributes) that parsing a text builds: counted by a
// scan of its markup before a parser sees it, so that refusing costs no memory.
struct MarkupCount {
  uint64_t elements = 0;
  uint64_t attributes = 0;
  uint64_t Nodes() const { return elements + attributes; }
};
MarkupCount CountMarkup(std::string_view xml);

// The elements left for the parsers of one workbook. While a scope holds one,
// every parse of this thread (ParseXml, ParseInChunks, CheckTreeSize) takes
// from it; without one only the per-tree caps apply.
class ElementBudget {
 public:
  explicit ElementBudget(uint64_t elements) : left_(elements), limit_(elements) {}
  // False with a reason when the budget cannot cover `elements` more.
  bool Take(uint64_t elements, const std::string& partName, std::string& error);

 private:
  uint64_t left_;
  uint64_t limit_;
};
class ElementBudgetScope {
 public:
  explicit ElementBudgetScope(ElementBudget& budget);
  ~ElementBudgetScope();
  ElementBudgetScope(const ElementBudgetScope&) = delete;
  ElementBudgetScope& operator=(const ElementBudgetScope&) = delete;

 private:
  ElementBudget* previous_;
};

// The most nodes (elements and attributes) one parsed tree may have: a whole
// part, or one piece of a part parsed in chunks.
inline constexpr uint64_t kMaxTreeNodes = uint64_t{4} << 20;
inline constexpr uint64_t kMaxChunkNodes = uint64_t{1} << 20;

// Counts the markup of a text about to be parsed as one tree, checks it
// against kMaxTreeNodes and takes its elements from the budget in scope.
// False with a reason in `error`.
bool CheckTreeSize(std::string_view xml, const std::string& partName, std::string& error);

// Produces a part's bytes piece by piece while the package is written, so
// that a large part (the cells of a list, the shared strings) never exists
// whole in memory. Start may be called again to produce the part anew.
class PartWriter {
 public:
  virtual ~PartWriter() = default;
  virtual void Start() = 0;
  // Appends the next piece to `out`; false once the part is complete.
  virtual bool Next(std::string& out) = 0;
  // The part's size in bytes (libzip needs it before the bytes). This one
  // produces the part and counts it; writers that can count faster do.
  virtual uint64_t Size();
};

// Stands in for the output text where a writer only counts what it would
// write.
struct ByteCounter {
  uint64_t size = 0;
  ByteCounter& operator+=(std::string_view text) {
    size += text.size();
    return *this;
  }
  ByteCounter& operator+=(char) {
    ++size;
    return *this;
  }
  void append(const char* begin, const char* end) { size += static_cast<uint64_t>(end - begin); }
};
// The whole text of what a writer produces.
std::string WriteAll(PartWriter& writer);

class Package;

// A part's inflated bytes piece by piece as its stored bytes are inflated,
// none of them kept, under the same caps and checks as a whole read.
class PartPieces {
 public:
  ~PartPieces();
  PartPieces(const PartPieces&) = delete;
  PartPieces& operator=(const PartPieces&) = delete;
  // Appends the next bytes (at most `limit`) to `out`. False once none are
  // left, and when the part is refused: then with the reason in `error`.
  bool Next(std::string& out, size_t limit, std::string& error);

 private:
  friend class Package;
  struct Inflater;
  PartPieces() = default;
  bool Fail(std::string why, std::string& error);

  Package* package_ = nullptr;
  std::string name_;
  const void* stored_ = nullptr;  // the part's Package::Stored
  uint64_t allowed_ = 0;
  uint64_t produced_ = 0;
  uint64_t total_ = 0;  // the package's inflated bytes with these
  unsigned long crc_ = 0;
  std::unique_ptr<Inflater> inflater_;
  size_t storedAt_ = 0;  // for a part stored without compression
  bool done_ = false;
};

class Package {
 public:
  // Reads the zip at `path`: each entry's stored (compressed) bytes, checked
  // against `limits` by the sizes the entries record. A part is inflated only
  // when it is read, and a part that is never replaced is saved by copying its
  // stored bytes, so that parts the model does not parse (charts, pictures,
  // custom XML) cost their compressed size and no inflating. False with a
  // reason in `error`: a refused package is refused before it is inflated when
  // its entries' recorded sizes tell, else its part when it is read.
  bool Open(const std::string& path, std::string& error, const PackageLimits& limits = {});

  bool Has(std::string_view name) const;
  // The inflated bytes of a part, inflated on the first read within the
  // limits Open was given (the inflated bytes are counted as they come, the
  // recorded sizes are not trusted). nullptr when the part is absent, written
  // by a PartWriter, or refused: then with the reason in `error`.
  const std::string* Read(std::string_view name, std::string& error);
  // The same without the reason.
  const std::string* Get(std::string_view name);
  // The bytes of a part read from the file piece by piece (see PartPieces);
  // nullptr when the part is absent, not stored, or cannot be read: then
  // with the reason in `error`.
  std::unique_ptr<PartPieces> ReadInPieces(std::string_view name, std::string& error);
  // Drops the inflated bytes of a part read from the file once they are
  // parsed; its stored bytes stay for the save (and for another Read).
  void Release(std::string_view name);
  // Adds or replaces a part (a new part goes to the end of the order).
  void Put(const std::string& name, std::string bytes);
  // The same for a part whose bytes `writer` produces each time the package
  // is saved; the writer must outlive the package's saves.
  void PutStreamed(const std::string& name, std::unique_ptr<PartWriter> writer);
  void Remove(const std::string& name);
  const std::vector<std::string>& Names() const { return order_; }

  // Writes the package to a temporary file beside `path`, flushes it to the
  // disk, renames it over `path` and flushes the folder: neither a failure
  // nor a crash leaves a half-written file behind.
  bool Save(const std::string& path, std::string& error) const;

 private:
  // An entry of the file that was opened, as it is stored there.
  struct Stored {
    std::string bytes;           // compressed as `method` says
    int32_t method = 0;          // the zip compression method
    uint32_t crc = 0;            // of the inflated bytes
    uint64_t size = 0;           // the recorded inflated size
    time_t mtime = 0;
    bool counted = false;        // its inflated bytes count towards the package's total
  };
  struct Part {
    std::string bytes;  // the inflated part, when it was read or put
    bool inflated = false;
    std::unique_ptr<Stored> stored;  // while the part is the one the file holds
  };
  friend class PartPieces;
  bool Inflate(const std::string& name, Part& part, std::string& error);

  std::vector<std::string> order_;
  std::map<std::string, Part, std::less<>> parts_;
  std::map<std::string, std::unique_ptr<PartWriter>, std::less<>> writers_;
  PackageLimits limits_;
  uint64_t inflatedTotal_ = 0;  // the inflated bytes of stored parts read so far
};

// [Content_Types].xml: default types by extension and overrides by part.
class ContentTypes {
 public:
  bool Parse(const std::string& xml, std::string& error);
  void InitDefaults();  // rels and xml defaults for a new package
  std::string TypeOf(const std::string& partName) const;  // partName without leading '/'
  void SetOverride(const std::string& partName, const std::string& type);
  void SetDefault(const std::string& extension, const std::string& type);
  void RemoveOverride(const std::string& partName);
  bool Dirty() const { return dirty_; }
  std::string Serialize() const;

 private:
  std::vector<std::pair<std::string, std::string>> defaults_;
  std::vector<std::pair<std::string, std::string>> overrides_;  // "/xl/workbook.xml" form
  bool dirty_ = false;
};

// Parses a part; false with the part name and the parser's reason in `error`.
bool ParseXml(pugi::xml_document& doc, const std::string& bytes, const std::string& partName, std::string& error);
// Serialises a document without reformatting it (the declaration it was
// parsed with is kept; new documents get the standard one).
std::string SaveXml(const pugi::xml_document& doc);
// Where the one element of that local name sits in a part's text: its start
// tag begins at `start`, its content runs from `contentBegin` to `contentEnd`,
// its end tag ends at `end`; `qualifiedName` is the name with its prefix.
struct ElementSpan {
  size_t start = 0, contentBegin = 0, contentEnd = 0, end = 0;
  std::string qualifiedName;
};
bool FindElementSpan(std::string_view xml, std::string_view localName, ElementSpan& span);
// The first start tag of that local name at or after `from`: kFound with
// `start`, `contentBegin` (after the tag) and `qualifiedName` set, and `end`
// too (= contentBegin) when it is an empty-element tag, else end = npos;
// kNone when there is none; kCut when one begins but its '>' is not in `xml`.
enum class StartTag { kFound, kNone, kCut };
StartTag FindStartTag(std::string_view xml, std::string_view localName, size_t from, ElementSpan& span);

// Parses the children of a large element piece by piece so that memory stays
// bounded. `content` is scanned while streaming: its child elements with the
// local name of `itemName` are gathered into pieces of about `chunkBytes` (and at
// most kMaxChunkNodes nodes), and each piece is handed to `visit` as the
// children of a parsed wrapper element. Other child elements, comments and
// text between the items are skipped without being parsed; so are the
// children of an item whose local name is not in `keepInItem` (when it is not
// empty). An item larger than kMaxChunkNodes is refused. False with a reason
// in `error`.
bool ParseInChunks(std::string_view content, std::string_view itemName, const std::string& partName,
                   size_t chunkBytes, const std::function<bool(pugi::xml_node wrapper)>& visit, std::string& error,
                   std::span<const std::string_view> keepInItem = {});

// The same for content that comes piece by piece: `begun` is its first
// bytes, and `more` appends the next piece to its argument (false once none
// comes). The content ends at the first end tag `</endName>` (the qualified
// name) among its items; that tag and everything after it, to the end of the
// text, is returned in `rest`. Only the bytes of the items in hand are kept
// meanwhile.
bool ParseInChunks(std::string begun, const std::function<bool(std::string&)>& more, std::string_view endName,
                   std::string& rest, std::string_view itemName, const std::string& partName, size_t chunkBytes,
                   const std::function<bool(pugi::xml_node wrapper)>& visit, std::string& error,
                   std::span<const std::string_view> keepInItem = {});

// One element and its content as XML text.
std::string NodeXml(const pugi::xml_node& node);
// The standard declaration of the parts we write.
inline constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Appends text escaped for XML: "&", "<", ">", '"' and CR always; for an
// attribute value also tab, line feed and the other control characters, which
// a reader would otherwise normalise to blanks.
enum class EscapeFor { kText, kAttribute };
void AppendEscaped(std::string& out, std::string_view text, EscapeFor where = EscapeFor::kText);
// Appends ` name="value"` with the value escaped: every attribute copied back
// from a parsed element, whose value the parser has unescaped.
void AppendAttribute(std::string& out, std::string_view name, std::string_view value);

// The local name of an element ("x:sheetData" -> "sheetData").
std::string_view LocalName(const pugi::xml_node& node);
// The first child element with that local name.
pugi::xml_node Child(const pugi::xml_node& node, std::string_view localName);

// The child element with that local name, created in its place among the
// siblings when missing: `order` lists the local names of the parent's
// children in the order the schema fixes them.
pugi::xml_node EnsureChild(pugi::xml_node parent, std::string_view localName,
                           std::span<const std::string_view> order);
// The namespace prefix of an element with ":" ("x:" for "x:sheetData"), or "".
std::string PrefixOf(const pugi::xml_node& node);

// Folder part of a part name ("xl/worksheets/sheet1.xml" -> "xl/worksheets/").
std::string PartFolder(std::string_view partName);
// Resolves a relationship target against the folder of its source part.
std::string ResolveTarget(std::string_view sourcePart, std::string_view target);
// The target of `part` written relative to the folder of `sourcePart`.
std::string RelativeTarget(std::string_view sourcePart, std::string_view part);

}  // namespace tagwell::xlsx
