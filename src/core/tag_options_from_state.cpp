// Fills TagReadOptions and TagWriteOptions from the add-in's state: the settings
// table's write options become plain values that the tag code takes as given.

#include "core/tag_options_from_state.h"

#include "core/addin_state.h"
#include "core/settings.h"

namespace tagwell {

TagReadOptions TagReadOptionsFromState() {
  const AddInState& s = State();
  TagReadOptions options;
  options.codePage = s.codePage;
  options.genres = &s.genres;
  return options;
}

TagWriteOptions TagWriteOptionsFromState() {
  const AddInState& s = State();
  TagWriteOptions options;
  options.codePage = s.codePage;
  options.codePageMaxCharSize = s.codePageMaxCharSize;
  options.defaultEncodingV23 = s.settings.Int(WRITE_DefaultEncoding230);
  options.defaultEncodingV24 = s.settings.Int(WRITE_DefaultEncoding240);
  options.compress = s.settings.Flag(WRITE_Compress);
  options.preserveFileTimes = s.settings.Flag(WRITE_PreserveFileTimes);
  options.keepOtherFrames = s.settings.Flag(WRITE_KeepExistingOtherFrames);
  options.paddingLevel = s.settings.Int(WRITE_PaddSize);
  return options;
}

}  // namespace tagwell
