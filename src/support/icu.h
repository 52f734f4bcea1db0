// ICU's C functions the program uses, resolved from libicuuc (loaded on the
// first call of Icu()) and libicui18n (on the first call of IcuDates()): a
// command that converts no text and sorts no folder names never maps ICU,
// and only one that names a month maps its formatting library.
#pragma once

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>
#include <unicode/udat.h>

namespace tagwell {

// The functions, named as in ICU's headers (which give the declarations; the
// versioned names the libraries export are looked up at run time).
struct IcuFunctions {
  decltype(&::u_foldCase) foldCase;
  decltype(&::ucnv_open) open;
  decltype(&::ucnv_close) close;
  decltype(&::ucnv_getType) getType;
  decltype(&::ucnv_getMaxCharSize) getMaxCharSize;
  decltype(&::ucnv_setSubstChars) setSubstChars;
  decltype(&::ucnv_setToUCallBack) setToUCallBack;
  decltype(&::ucnv_setFromUCallBack) setFromUCallBack;
  decltype(&::ucnv_cbToUWriteUChars) cbToUWriteUChars;
  decltype(&::UCNV_FROM_U_CALLBACK_SUBSTITUTE) fromUCallbackSubstitute;
  decltype(&::ucnv_fromUChars) fromUChars;
  decltype(&::ucnv_resetToUnicode) resetToUnicode;
  decltype(&::ucnv_resetFromUnicode) resetFromUnicode;
  decltype(&::ucnv_toUnicode) toUnicode;
  decltype(&::ucnv_fromUnicode) fromUnicode;
};

struct IcuDateFunctions {
  decltype(&::udat_open) dateOpen;
  decltype(&::udat_close) dateClose;
  decltype(&::udat_countSymbols) dateCountSymbols;
  decltype(&::udat_getSymbols) dateGetSymbols;
};

// Loads ICU on the first call (thread-safe). ICU is a required library: when
// it cannot be loaded, the process ends as support/required_library says.
const IcuFunctions& Icu();
const IcuDateFunctions& IcuDates();

}  // namespace tagwell
