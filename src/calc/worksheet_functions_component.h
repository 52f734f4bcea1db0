// The UNO component of the two worksheet functions: what the component
// registry needs of it.
#pragma once

#include <com/sun/star/uno/Reference.hxx>
#include <com/sun/star/uno/Sequence.hxx>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <rtl/ustring.hxx>

namespace tagwell::calc {

rtl::OUString SAL_CALL FunctionsImplementationName();
css::uno::Sequence<rtl::OUString> SAL_CALL FunctionsServiceNames();
css::uno::Reference<css::uno::XInterface> SAL_CALL CreateFunctions(
    const css::uno::Reference<css::uno::XComponentContext>& context);

}  // namespace tagwell::calc
