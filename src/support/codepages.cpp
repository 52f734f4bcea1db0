// The process-wide code pages: a slot that the platform layer fills with its
// converters when it is linked in, so that the layers below can convert text
// without knowing which library does it.

#include "support/codepages.h"

#include "support/service_slot.h"

namespace tagwell {
namespace {

ServiceSlot<CodePages> g_codePages("code page");

}  // namespace

CodePages& SystemCodePages() { return g_codePages.Get(); }
void SetDefaultCodePages(CodePages& pages) { g_codePages.SetDefault(pages); }

}  // namespace tagwell
