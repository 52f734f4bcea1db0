// The component context of the headless office the Calc host's test program
// starts (over a UNO bridge); empty before it starts and after it stops.
#pragma once

#include <com/sun/star/uno/Reference.hxx>
#include <com/sun/star/uno/XComponentContext.hpp>

namespace tagwell {

css::uno::Reference<css::uno::XComponentContext>& OfficeContext();

}  // namespace tagwell
