// File names between the file system and the library. A Linux name is any bytes
// (mostly UTF-8); inside the library a path is UTF-16 text in which each byte
// that is not part of valid UTF-8 stands as the four visible characters "\xHH".
#pragma once

#include <string>
#include <string_view>

namespace tagwell {

// A path from the file system as library text: valid UTF-8 is decoded; each
// other byte becomes "\x" and two upper-case hex digits (caf\xE9.mp3). A
// backslash that would read as such an escape ("\x" and two hex digits) shows
// as "\x5C", so every name has one form and converts back to its own bytes.
// The form survives any spreadsheet program, can be seen and can be typed.
std::u16string FromNativePath(std::string_view bytes);

// Library text as the file system's bytes: UTF-8, except that "\xHH" (either
// case of hex digit) with HH from 80 to FF or 5C is that byte. Any other
// backslash is itself. FromNativePath(ToNativePath(x)) is the one form of x.
std::string ToNativePath(std::u16string_view path);
// ToNativePath appended to `out`, for callers that reuse one buffer. A folder
// ending in "/" and a name in it convert to the folder's bytes and the name's.
void AppendNativePath(std::string& out, std::u16string_view path);

// Whether a path holds a byte that is not UTF-8 (an "\xHH" escape from 80 to FF).
bool HoldsRawBytes(std::u16string_view path);

}  // namespace tagwell
