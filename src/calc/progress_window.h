// The progress window of long commands as a modeless dialog of the office,
// with the status-bar indicator of the document's frame following the bar.
#pragma once

#include <com/sun/star/uno/Reference.hxx>
#include <com/sun/star/uno/XComponentContext.hpp>

#include <memory>

#include "core/progress.h"

namespace tagwell::calc {

// A progress view that builds its dialog over the office's current window
// when a command opens it and takes it down when the command closes it.
std::unique_ptr<ProgressView> MakeProgressWindow(const css::uno::Reference<css::uno::XComponentContext>& context);

}  // namespace tagwell::calc
