// The help topic table, filled at start-up; indexes 0, 2, 6 and 7 stay empty.

#include "core/help_topics.h"

namespace tagwell {

HelpTopics MakeHelpTopics() {
  HelpTopics t;
  t[1] = u"510";
  t[3] = u"Introduction";
  t[4] = u"Features";
  t[5] = u"Setup";
  t[8] = u"mnOverview";
  t[9] = u"mnRead";
  t[10] = u"mnMakePlayList";
  t[11] = u"mnWrite";
  t[12] = u"mnWeb_Info";
  t[13] = u"mnWeb_FreeDB";
  t[14] = u"mnoRead";
  t[15] = u"mnoWrite";
  t[16] = u"mnoGeneral";
  t[17] = u"mnoWeb";
  t[18] = u"mnEtc";
  t[19] = u"mnAbout";
  return t;
}

}  // namespace tagwell
