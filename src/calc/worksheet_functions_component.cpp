// The UNO component through which cell formulas of the spreadsheet program call
// the two worksheet functions; the program finds them by the add-in service
// name and shows them under the names and descriptions of CalcAddIns.xcu.

#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/lang/XServiceName.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <cppuhelper/implbase3.hxx>
#include <cppuhelper/supportsservice.hxx>
#include <org/tagwell/calc/XWorksheetFunctions.hpp>

#include <mutex>

#include "calc/uno_values.h"
#include "calc/worksheet_functions_component.h"
#include "tags/genres.h"
#include "tags/worksheet_functions.h"

namespace tagwell::calc {
namespace {

using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using rtl::OUString;

constexpr char kImplementationName[] = "org.tagwell.calc.WorksheetFunctionsImpl";
constexpr char kServiceName[] = "org.tagwell.calc.WorksheetFunctions";
constexpr char kAddInService[] = "com.sun.star.sheet.AddIn";

}  // namespace

// The add-in's own service and the general add-in service.
Sequence<OUString> SAL_CALL FunctionsServiceNames() {
  Sequence<OUString> names(2);
  names[0] = OUString::createFromAscii(kServiceName);
  names[1] = OUString::createFromAscii(kAddInService);
  return names;
}

namespace {

// The genre table, unpacked from the library's data on the first call that
// needs it and shared by every instance.
const GenreTable& Genres() {
  static GenreTable table;
  static std::once_flag loaded;
  std::call_once(loaded, [] { table.Load(); });
  return table;
}

class WorksheetFunctions
    : public cppu::WeakImplHelper3<org::tagwell::calc::XWorksheetFunctions, css::lang::XServiceName,
                                  css::lang::XServiceInfo> {
 public:
  // The functions run inside the spreadsheet program, so they answer as on
  // the spreadsheet host. A failure inside becomes #VALUE! in the cell, never
  // an exception that the program would have to handle.
  Any SAL_CALL TAGWELL_ISSTRINGANSI(const Any& StringArg) override {
    return Call([&] { return tagwell::tagwell_IsStringAnsi(FromUno(StringArg), true); });
  }
  Any SAL_CALL TAGWELL_V1GENRE(const Any& v1Genre) override {
    return Call([&] { return tagwell::tagwell_v1Genre(FromUno(v1Genre), true, Genres()); });
  }

  OUString SAL_CALL getServiceName() override { return OUString::createFromAscii(kServiceName); }
  OUString SAL_CALL getImplementationName() override { return OUString::createFromAscii(kImplementationName); }
  sal_Bool SAL_CALL supportsService(const OUString& name) override { return cppu::supportsService(this, name); }
  Sequence<OUString> SAL_CALL getSupportedServiceNames() override { return FunctionsServiceNames(); }

 private:
  template <typename F>
  static Any Call(F function) {
    try {
      return ToUno(function());
    } catch (...) {
      return Any(ErrorAsDouble(kErrorValue));
    }
  }
};

}  // namespace

Reference<css::uno::XInterface> SAL_CALL CreateFunctions(const Reference<css::uno::XComponentContext>&) {
  return static_cast<cppu::OWeakObject*>(new WorksheetFunctions);
}

OUString SAL_CALL FunctionsImplementationName() { return OUString::createFromAscii(kImplementationName); }

}  // namespace tagwell::calc
