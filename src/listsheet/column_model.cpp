// Building the list column names and looking names up by binary search over
// entries 1..113, which are in ascending case-insensitive order.

#include "listsheet/column_model.h"

#include <algorithm>
#include <span>

#include "support/text.h"
#include "tags/frame_catalogue.h"

namespace tagwell {

namespace {
// Entries 1..21, in index order (which is also their case-insensitive order).
constexpr std::u16string_view kFixedNames[] = {
    u"kzr_FileBitRate",  u"kzr_FileDuration",    u"kzr_FileMode",         u"kzr_FileNameFull",
    u"kzr_FileNameOnly", u"kzr_FileResCode",     u"kzr_FileSize",         u"kzr_FileSRate",
    u"kzr_FileTimeCreated", u"kzr_FileTimeModified", u"kzr_plTitle",      u"v1_",
    u"v1_Album",         u"v1_Artist",           u"v1_Comment",           u"v1_Genre",
    u"v1_GenreText",     u"v1_Title",            u"v1_Track",             u"v1_Year",
    u"v2_",
};
static_assert(std::size(kFixedNames) == kColV2);
}  // namespace

void ColumnNames::Build() {
  Release();
  for (ColumnIndex i = kColFileBitRate; i <= kColV2; ++i) names_[i] = kFixedNames[i - 1];
  Catalogue().FillColumnNames(names_);
  // Without the catalogue the frame entries are empty; searching them would break the order.
  lastNamed_ = names_[kColLastFrame].empty() ? kColV2 : kColLastFrame;
}

void ColumnNames::Release() {
  for (auto& name : names_) name.clear();
  lastNamed_ = 0;
}

ColumnIndex ColumnNames::IndexOf(std::u16string_view name) const {
  if (name.empty() || lastNamed_ == 0) return kColNone;
  const auto first = names_.begin() + kColFileBitRate;
  const auto last = names_.begin() + lastNamed_ + 1;
  const auto it = std::lower_bound(first, last, name, [](const std::u16string& entry, std::u16string_view key) {
    return CompareNoCase(entry, key) < 0;
  });
  if (it == last || CompareNoCase(*it, name) != 0) return kColNone;
  return static_cast<ColumnIndex>(it - names_.begin());
}

const std::u16string& ColumnNames::NameOf(ColumnIndex index) const {
  static const std::u16string kEmpty;
  if (index < 0 || index >= kColumnCount) return kEmpty;
  return names_[index];
}

}  // namespace tagwell
