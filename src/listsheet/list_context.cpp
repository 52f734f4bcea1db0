// The tag readers' and writers' options taken from a list command's context:
// the code page in force, the genre table and the write settings of the
// command's settings snapshot, as plain values.

#include "listsheet/list_context.h"

namespace tagwell {

TagReadOptions ReadOptions(const ListContext& list) {
  TagReadOptions options;
  options.codePage = list.command.codePage;
  options.genres = &list.genres;
  return options;
}

TagWriteOptions WriteOptions(const ListContext& list) {
  const SettingsTable& settings = list.command.settings;
  TagWriteOptions options;
  options.codePage = list.command.codePage;
  options.codePageMaxCharSize = list.command.codePageMaxCharSize;
  options.defaultEncodingV23 = settings.Int(WRITE_DefaultEncoding230);
  options.defaultEncodingV24 = settings.Int(WRITE_DefaultEncoding240);
  options.compress = settings.Flag(WRITE_Compress);
  options.preserveFileTimes = settings.Flag(WRITE_PreserveFileTimes);
  options.keepOtherFrames = settings.Flag(WRITE_KeepExistingOtherFrames);
  options.paddingLevel = settings.Int(WRITE_PaddSize);
  return options;
}

}  // namespace tagwell
