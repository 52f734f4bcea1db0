// Loading ICU on first use: dlopen of the libraries of the ICU version the
// program was compiled against, and dlsym of the versioned function names.
#include "support/icu.h"

#include "support/required_library.h"

namespace tagwell {
namespace {

// The text of a macro's expansion: ICU's headers define each function name as
// its versioned one (ucnv_open is ucnv_open_72), which is what the library exports.
#define TAGWELL_ICU_TEXT(x) #x
#define TAGWELL_ICU_NAME(x) TAGWELL_ICU_TEXT(x)
#define TAGWELL_ICU_LIBRARY(name) "lib" name ".so." U_ICU_VERSION_SHORT

#define TAGWELL_ICU_RESOLVE(handle, library, member, function) \
  f.member = RequiredFunction<decltype(f.member)>(handle, library, TAGWELL_ICU_NAME(function))

IcuFunctions Load() {
  IcuFunctions f{};
  const char* uc = TAGWELL_ICU_LIBRARY("icuuc");
  void* common = OpenRequiredLibrary(uc);
  TAGWELL_ICU_RESOLVE(common, uc, foldCase, u_foldCase);
  TAGWELL_ICU_RESOLVE(common, uc, open, ucnv_open);
  TAGWELL_ICU_RESOLVE(common, uc, close, ucnv_close);
  TAGWELL_ICU_RESOLVE(common, uc, getType, ucnv_getType);
  TAGWELL_ICU_RESOLVE(common, uc, getMaxCharSize, ucnv_getMaxCharSize);
  TAGWELL_ICU_RESOLVE(common, uc, setSubstChars, ucnv_setSubstChars);
  TAGWELL_ICU_RESOLVE(common, uc, setToUCallBack, ucnv_setToUCallBack);
  TAGWELL_ICU_RESOLVE(common, uc, setFromUCallBack, ucnv_setFromUCallBack);
  TAGWELL_ICU_RESOLVE(common, uc, cbToUWriteUChars, ucnv_cbToUWriteUChars);
  TAGWELL_ICU_RESOLVE(common, uc, fromUCallbackSubstitute, UCNV_FROM_U_CALLBACK_SUBSTITUTE);
  TAGWELL_ICU_RESOLVE(common, uc, fromUChars, ucnv_fromUChars);
  TAGWELL_ICU_RESOLVE(common, uc, resetToUnicode, ucnv_resetToUnicode);
  TAGWELL_ICU_RESOLVE(common, uc, resetFromUnicode, ucnv_resetFromUnicode);
  TAGWELL_ICU_RESOLVE(common, uc, toUnicode, ucnv_toUnicode);
  TAGWELL_ICU_RESOLVE(common, uc, fromUnicode, ucnv_fromUnicode);
  return f;
}

IcuDateFunctions LoadDates() {
  IcuDateFunctions f{};
  const char* i18n = TAGWELL_ICU_LIBRARY("icui18n");
  void* formats = OpenRequiredLibrary(i18n);
  TAGWELL_ICU_RESOLVE(formats, i18n, dateOpen, udat_open);
  TAGWELL_ICU_RESOLVE(formats, i18n, dateClose, udat_close);
  TAGWELL_ICU_RESOLVE(formats, i18n, dateCountSymbols, udat_countSymbols);
  TAGWELL_ICU_RESOLVE(formats, i18n, dateGetSymbols, udat_getSymbols);
  return f;
}

#undef TAGWELL_ICU_RESOLVE

}  // namespace

const IcuFunctions& Icu() {
  static const IcuFunctions functions = Load();
  return functions;
}

const IcuDateFunctions& IcuDates() {
  static const IcuDateFunctions functions = LoadDates();
  return functions;
}

}  // namespace tagwell
