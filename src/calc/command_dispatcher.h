// The extension's protocol handler, which turns the menu's and toolbar's URLs
// into commands of the add-in: what the component registry needs of it.
#pragma once

#include <com/sun/star/uno/Reference.hxx>
#include <com/sun/star/uno/Sequence.hxx>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <rtl/ustring.hxx>

namespace tagwell::calc {

rtl::OUString SAL_CALL DispatcherImplementationName();
css::uno::Sequence<rtl::OUString> SAL_CALL DispatcherServiceNames();
css::uno::Reference<css::uno::XInterface> SAL_CALL CreateDispatcher(
    const css::uno::Reference<css::uno::XComponentContext>& context);

}  // namespace tagwell::calc
