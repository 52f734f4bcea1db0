// Cell values between the running spreadsheet program (UNO `Any`: void, double,
// string, or rows of such values for a range) and the library's HostValue,
// including the error values the program shows in a cell.
#pragma once

#include <com/sun/star/uno/Any.hxx>
#include <rtl/ustring.hxx>

#include <string>
#include <string_view>

#include "support/host_values.h"

namespace tagwell::calc {

// Texts between the office (whose UTF-16 code units are sal_Unicode, a type of
// their own here) and the library, copied unit by unit.
std::u16string ToU16(const rtl::OUString& text);
rtl::OUString ToOUString(std::u16string_view text);

// A worksheet-function argument as the program passes it: void (no value) is
// empty, a double a number, a string a text, rows of values (a range or an
// inline array) an array with bounds 1..rows and 1..columns. Other types
// (which the program does not pass for an `any` argument) are #VALUE!.
HostValue FromUno(const css::uno::Any& value);

// A function result for the program: numbers and Booleans as doubles, texts as
// strings, empty as an empty string, an error value as the program's own
// encoding of that error in a double, an array as rows of values.
css::uno::Any ToUno(const HostValue& value);

// The double by which the program carries a cell error of the host error code
// `code` (#N/A, #NUM!, ...); codes without a counterpart become #VALUE!.
double ErrorAsDouble(int32_t code);

// The host error code of one of the office's cell error numbers (what a
// cell's getError gives); #VALUE! for the office's errors without one.
int32_t HostErrorOf(int32_t officeError);

}  // namespace tagwell::calc
