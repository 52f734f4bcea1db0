// Display labels of the tag versions, filled at start-up.

#include "tags/tag_version.h"

namespace tagwell {

TagVersionLabels MakeTagVersionLabels() {
  TagVersionLabels labels;
  labels[kTagV1_0] = u"v1.0";
  labels[kTagV1_1] = u"v1.1";
  labels[kTagV2_2] =
      u"v2.2 (this tag version is unsupported in tagwell COM Add-In. Complete ID3 v2.2 tag may only be "
      u"dropped or replaced with new data in more recent format. To keep existing tag data use other "
      u"tools to transform ID3 tag data from v2.2 to v2.3 or v2.4.)";
  labels[kTagV2_3] = u"v2.3";
  labels[kTagV2_4] = u"v2.4";
  return labels;
}

}  // namespace tagwell
