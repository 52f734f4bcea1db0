// Tests of the ribbon XML handed to the host: the full description for Excel
// and the cut-down one, without the Excel-only blocks, for other hosts.

#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <zlib.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/addin_state.h"
#include "core/ribbon.h"
#include "support/packed_resource.h"
#include "support/text.h"

namespace tagwell {
namespace {

// Host codes passed to GetCustomUI: the spreadsheet host gets the full ribbon, while the other two
// hosts get the cut-down one.
constexpr int32_t kExcel = kHostSpreadsheet;
constexpr int32_t kAccess = kHostAccess;
constexpr int32_t kNoHost = kHostNone;

// Builds a packed resource: a 4-byte little-endian count of uncompressed bytes followed by a zlib
// stream at level 9. For the 11-byte "<customUI/>" the header is 0B,00,00,00.
std::vector<uint8_t> Pack(std::string_view data) {
  // Starts with compressBound's worst case. compress2 then overwrites size with the real
  // compressed length, which resize uses to trim the buffer.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::vector<uint8_t> packed(4 + size);
  EXPECT_EQ(compress2(packed.data() + 4, &size, reinterpret_cast<const Bytef*>(data.data()),
                      static_cast<uLong>(data.size()), 9),
            Z_OK);
  packed.resize(4 + size);
  // Writes the length low byte first. For a 300-byte text this gives 2C,01,00,00.
  for (int i = 0; i < 4; ++i) packed[i] = static_cast<uint8_t>(data.size() >> (8 * i));
  return packed;
}

// Counts matches, including overlapping ones, because the next search starts one byte after each
// hit. For example, "aa" occurs twice in "aaa".
size_t CountOf(std::string_view text, std::string_view what) {
  size_t count = 0;
  for (size_t pos = text.find(what); pos != std::string_view::npos; pos = text.find(what, pos + 1)) ++count;
  return count;
}

// Parses the ribbon; fails the test when it is not well-formed XML.
void Parse(const std::u16string& xml, pugi::xml_document& doc) {
  const std::string utf8 = ToUtf8(xml);
  // parse_comments keeps the marker comments as nodes in the tree, so code that walks the children
  // must skip comment nodes.
  const pugi::xml_parse_result result = doc.load_string(utf8.c_str(), pugi::parse_default | pugi::parse_comments);
  // ASSERT returns only from this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
  // the test as well.
  ASSERT_TRUE(result) << result.description() << " at offset " << result.offset;
}

pugi::xml_node Tabs(const pugi::xml_document& doc) {
  // pugixml returns an empty node for a missing child, so a missing level gives an empty tabs node
  // instead of a crash, and the later checks fail on its empty values.
  return doc.child("customUI").child("ribbon").child("tabs");
}

// One expected ribbon button: the suffix of its id, its label, its keytip, its tag and its
// built-in image name.
struct ButtonRow {
  const char* key;
  const char* label;
  const char* keytip;
  const char* tag;
  const char* imageMso;
};

// Buttons in the order the ribbon lists them. Tags go from kzrTAG0 to kzrTAG11 with no kzrTAG2, so
// the eleven rows must not be renumbered.
const ButtonRow kButtons[] = {
    {"kzrRead", "Read", "R", "kzrTAG0", "PickUpStyle"},
    {"kzrMakePlaylist", "Make Playlist", "M", "kzrTAG1", "MailMergeAutoCheckForErrors"},
    {"kzrWrite", "Write", "W", "kzrTAG3", "PasteApplyStyle"},
    {"kzrWebInfo", "Web Info", "I", "kzrTAG4", "SetLanguage"},
    {"kzrOptions", "Options", "O", "kzrTAG5", "ActiveXRadioButton"},
    {"kzrPlay", "Play", "P", "kzrTAG6", "ResultsPaneStartFindAndReplace"},
    {"kzrOpenFolder", "Open Folder", "F", "kzrTAG7", "FileOpen"},
    {"kzrGrid", "Grid", "G", "kzrTAG8", "PivotPlusMinusFieldHeadersShowHide"},
    {"kzrNewWindow", "New Window", "N", "kzrTAG9", "WindowNew"},
    {"kzrHelp", "Help", "H", "kzrTAG10", "Help"},
    {"kzrAbout", "About", "A", "kzrTAG11", "Info"},
};

// Checks the buttons of a menu or group against the table; `inGroup` selects
// the group's ids, sizes and the "NewWindow" label.
void ExpectButtons(pugi::xml_node parent, bool inGroup) {
  const std::string prefix = inGroup ? "id_group1_button_" : "id_menu1_button_";
  size_t i = 0;
  // Only button elements are walked, so separators and comments between buttons do not shift the
  // row index.
  for (pugi::xml_node button : parent.children("button")) {
    // Stops before indexing past the table when the ribbon has more than eleven buttons.
    ASSERT_LT(i, std::size(kButtons));
    const ButtonRow& row = kButtons[i++];
    SCOPED_TRACE(row.key);
    const bool newWindow = std::string_view(row.key) == "kzrNewWindow";
    const bool grid = std::string_view(row.key) == "kzrGrid";
    EXPECT_STREQ(button.attribute("tag").value(), row.tag);
    EXPECT_STREQ(button.attribute("keytip").value(), row.keytip);
    // The group spells the new-window label without a space, while the menu uses the table's "New
    // Window".
    EXPECT_STREQ(button.attribute("label").value(), inGroup && newWindow ? "NewWindow" : row.label);
    EXPECT_STREQ(button.attribute("imageMso").value(), row.imageMso);
    EXPECT_STREQ(button.attribute("onAction").value(), "tagwellribbonUI");
    EXPECT_EQ(button.attribute("id").value(), prefix + row.key);
    EXPECT_STRNE(button.attribute("supertip").value(), "");
    // In the group, every button except Grid and New Window is marked size="normal". Menu buttons
    // carry no size attribute.
    if (inGroup && !grid && !newWindow) {
      EXPECT_STREQ(button.attribute("size").value(), "normal");
    } else {
      EXPECT_TRUE(button.attribute("size").empty());
    }
  }
  // Fails when the ribbon has fewer buttons than the table.
  EXPECT_EQ(i, std::size(kButtons));
}

TEST(Ribbon, ExcelGetsBothTabsWithElevenButtonsEach) {
  const std::u16string xml = GetCustomUI(kExcel);
  pugi::xml_document doc;
  ASSERT_NO_FATAL_FAILURE(Parse(xml, doc));
  EXPECT_STREQ(doc.child("customUI").attribute("xmlns").value(),
               "http://schemas.microsoft.com/office/2006/01/customui");

  const pugi::xml_node tabs = Tabs(doc);
  const pugi::xml_node dataTab = tabs.find_child_by_attribute("tab", "idMso", "TabData");
  const pugi::xml_node ownTab = tabs.find_child_by_attribute("tab", "id", "tab_tagwell");
  ASSERT_TRUE(dataTab);
  ASSERT_TRUE(ownTab);
  EXPECT_STREQ(ownTab.attribute("label").value(), "tagwell");

  const pugi::xml_node menuGroup = dataTab.child("group");
  EXPECT_STREQ(menuGroup.attribute("id").value(), "id_group_menu_tagwell");
  EXPECT_STREQ(menuGroup.attribute("label").value(), "mp3");
  EXPECT_STREQ(menuGroup.attribute("insertAfterMso").value(), "GroupGetExternalData");
  const pugi::xml_node menu = menuGroup.child("menu");
  EXPECT_STREQ(menu.attribute("id").value(), "id_menu_tagwell");
  EXPECT_STREQ(menu.attribute("keytip").value(), "3");
  EXPECT_STREQ(menu.attribute("imageMso").value(), "SlideMasterMediaPlaceholderInsert");
  ExpectButtons(menu, false);
  // With comments parsed, this also shows that no comment node comes before the separator inside
  // the menu.
  const pugi::xml_node firstSeparator = menu.first_child();
  EXPECT_STREQ(firstSeparator.name(), "menuSeparator");
  EXPECT_STREQ(firstSeparator.attribute("title").value(), "process mp3 tags");

  const pugi::xml_node group = ownTab.child("group");
  EXPECT_STREQ(group.attribute("id").value(), "group_tagwell");
  EXPECT_STREQ(group.attribute("label").value(), "tagwell toolbar");
  // The menu and the toolbar group share the same supertip.
  EXPECT_STREQ(group.attribute("supertip").value(), menu.attribute("supertip").value());
  ExpectButtons(group, true);
  EXPECT_TRUE(group.find_child_by_attribute("separator", "id", "sep1"));
  EXPECT_TRUE(group.find_child_by_attribute("separator", "id", "sep2"));

  // One supertip in full, with its apostrophe.
  EXPECT_STREQ(menu.find_child_by_attribute("button", "tag", "kzrTAG9").attribute("supertip").value(),
               "Open a new window containig a view of the current document. Enhanced by KZR.");
  // Counted in the raw text, which shows the apostrophe appears literally, once for each copy of
  // that button.
  EXPECT_EQ(CountOf(ToUtf8(xml), "playlist's folder"), 2u);

  const std::string utf8 = ToUtf8(xml);
  // The full description keeps both spreadsheet-only blocks, each with its BEGIN and END comment.
  // The first block opens right after <tabs>.
  EXPECT_EQ(CountOf(utf8, "<!-- kzr XLonly data BEGIN -->"), 2u);
  EXPECT_EQ(CountOf(utf8, "<!-- kzr XLonly data END -->"), 2u);
  EXPECT_EQ(CountOf(utf8, "<tabs><!-- kzr XLonly data BEGIN -->"), 1u);
}

TEST(Ribbon, OtherHostsGetOnlyTheOwnTabWithReadHelpAbout) {
  for (int32_t host : {kAccess, kNoHost}) {
    SCOPED_TRACE(host);
    const std::u16string xml = GetCustomUI(host);
    pugi::xml_document doc;
    ASSERT_NO_FATAL_FAILURE(Parse(xml, doc));
    const pugi::xml_node tabs = Tabs(doc);
    // Only the own tab remains. The built-in data tab sat inside a cut block.
    ASSERT_EQ(std::distance(tabs.children("tab").begin(), tabs.children("tab").end()), 1);
    const pugi::xml_node tab = tabs.child("tab");
    EXPECT_STREQ(tab.attribute("id").value(), "tab_tagwell");

    std::vector<std::string> elements;
    for (pugi::xml_node child : tab.child("group").children()) {
      // Comment nodes are skipped so that only elements are compared.
      if (child.type() == pugi::node_element) elements.push_back(std::string(child.name()) + ":" + child.attribute("id").value());
    }
    EXPECT_EQ(elements, (std::vector<std::string>{"button:id_group1_button_kzrRead", "separator:sep2",
                                                  "button:id_group1_button_kzrHelp",
                                                  "button:id_group1_button_kzrAbout"}));

    const std::string utf8 = ToUtf8(xml);
    // The cut removes each BEGIN marker but keeps the END markers, which is why no "BEGIN" is left
    // anywhere.
    EXPECT_EQ(CountOf(utf8, "<!-- kzr XLonly data END -->"), 2u);
    EXPECT_EQ(CountOf(utf8, "BEGIN"), 0u);
    EXPECT_EQ(CountOf(utf8, "<tabs><!-- kzr XLonly data END -->\r\n"), 1u);
    // Each line feed in the cut text still has its carriage return before it.
    EXPECT_EQ(CountOf(utf8, "\r\n"), CountOf(utf8, "\n"));
  }
}

class RibbonOverride : public ::testing::Test {
 protected:
  // Removes the override and the error handler so later tests read the shipped ribbon again.
  void TearDown() override {
    OverridePackedResource(ResourceId::Ribbon, {});
    SetConfigurationErrorHandler(nullptr);
  }
};

TEST_F(RibbonOverride, MarkersAreFoundInAnyLetterCase) {
  std::vector<uint8_t> block;
  // Loads the shipped ribbon unpacked, so its markers can be rewritten and the result packed
  // again.
  ASSERT_EQ(LoadPackedResource(ResourceId::Ribbon, block), status::kOk);
  std::string xml(block.begin(), block.end());
  auto replaceAll = [&](std::string_view from, std::string_view to) {
    // The search resumes after the inserted text. Here the two texts have the same length, so no
    // match is skipped.
    for (size_t pos = xml.find(from); pos != std::string::npos; pos = xml.find(from, pos + to.size())) {
      xml.replace(pos, from.size(), to);
    }
  };
  replaceAll("kzr XLonly data BEGIN", "kZR xlonly Data Begin");
  replaceAll("kzr XLonly data END", "KZR XLONLY DATA end");
  OverridePackedResource(ResourceId::Ribbon, Pack(xml));

  const std::u16string cut = GetCustomUI(kAccess);
  pugi::xml_document doc;
  ASSERT_NO_FATAL_FAILURE(Parse(cut, doc));
  const pugi::xml_node tabs = Tabs(doc);
  EXPECT_FALSE(tabs.find_child_by_attribute("tab", "idMso", "TabData"));
  EXPECT_TRUE(tabs.find_child_by_attribute("tab", "id", "tab_tagwell"));
  // The opening marker's first letter joins the rest of the closing marker.
  EXPECT_EQ(CountOf(ToUtf8(cut), "<!-- KZR XLONLY DATA end -->"), 0u);
  // Trace: the opening "kZR xlonly Data Begin" keeps its "k". The cut then runs through the "K" of
  // "KZR XLONLY DATA end", which leaves "<!-- k" + "ZR XLONLY DATA end -->".
  EXPECT_EQ(CountOf(ToUtf8(cut), "<!-- kZR XLONLY DATA end -->"), 2u);
  // Only the tags of Read, Help and About survive the cut.
  EXPECT_EQ(CountOf(ToUtf8(cut), "kzrTAG"), 3u);

  // The spreadsheet host gets the rewritten text unchanged, only converted to UTF-16.
  EXPECT_EQ(GetCustomUI(kExcel), FromUtf8(xml));
}

TEST_F(RibbonOverride, CutKeepsTheFirstCharacterOfEachMarker) {
  const struct {
    const char* block;
    const char* cut;
  } cases[] = {
      {"a<!-- kzr XLonly data BEGIN -->X<!-- kzr XLonly data END -->b",
       "a<!-- kzr XLonly data END -->b"},
      {"<!-- kzr XLonly data BEGIN -->1<!-- kzr XLonly data END -->2<!-- kzr xlonly data begin -->3"
       "<!-- kzr xlonly data end -->4",
       "<!-- kzr XLonly data END -->2<!-- kzr xlonly data end -->4"},
      // The closing marker is searched from the opening one: an earlier one stays.
      {"<!-- kzr XLonly data END -->a<!-- kzr XLonly data BEGIN -->b<!-- kzr XLonly data END -->",
       "<!-- kzr XLonly data END -->a<!-- kzr XLonly data END -->"},
      // No closing marker after the opening one: nothing more can be cut.
      {"a<!-- kzr XLonly data BEGIN -->b", "a<!-- kzr XLonly data BEGIN -->b"},
      {"no markers", "no markers"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.block);
    // Each case replaces the resource, so every GetCustomUI call sees that case's block.
    OverridePackedResource(ResourceId::Ribbon, Pack(c.block));
    EXPECT_EQ(GetCustomUI(kAccess), FromUtf8(c.cut));
    // The full description is returned exactly as packed, whatever markers it holds.
    EXPECT_EQ(GetCustomUI(kExcel), FromUtf8(c.block));
  }
}

TEST_F(RibbonOverride, DamagedBlockGivesEmptyTextAndReportsOnce) {
  int calls = 0;
  // Counts reports of the damaged resource.
  SetConfigurationErrorHandler([&] { ++calls; });
  std::vector<uint8_t> packed = Pack("<customUI/>");
  // "<customUI/>" is 11 bytes. The low byte of the header now announces 5, so the stream unpacks
  // to more than the header allows.
  packed[0] = 5;  // announces fewer bytes than the stream holds
  OverridePackedResource(ResourceId::Ribbon, packed);
  // The failure yields an empty ribbon instead of a partly unpacked text.
  EXPECT_EQ(GetCustomUI(kExcel), u"");
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace tagwell
