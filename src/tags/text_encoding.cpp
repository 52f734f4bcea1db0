// The encoding-byte and display-name tables, filled at start-up.

#include "tags/text_encoding.h"

namespace tagwell {

TextEncodingTables MakeTextEncodingTables() {
  TextEncodingTables t;
  // Every code starts at 255, the unassigned mark, so codes 0 and 7..255 map to no ID3 byte.
  t.id3Byte.fill(255);
  t.id3Byte[kEncoding8Bit] = 0;
  t.id3Byte[kEncodingUtf16BomBE] = 1;
  // Both UTF-16 byte orders share ID3 byte 1; the byte-order mark in the text tells them apart.
  t.id3Byte[kEncodingUtf16BomLE] = 1;
  t.id3Byte[kEncodingUtf16BE] = 2;
  t.id3Byte[kEncodingUtf8] = 3;
  t.id3Byte[kEncodingUtf7] = 0x80;
  t.name[kEncoding8Bit] = u"8-bit";
  t.name[kEncodingUtf16BomBE] = u"Unicode UTF-16 with BOM (Big Endian)";
  t.name[kEncodingUtf16BomLE] = u"Unicode UTF-16 with BOM (Little Endian)";
  t.name[kEncodingUtf16BE] = u"Unicode UTF-16 without BOM (Big Endian)";
  t.name[kEncodingUtf8] = u"Unicode UTF-8";
  return t;
}

}  // namespace tagwell
