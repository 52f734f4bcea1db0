// The workbook host on live documents of the running office, reached over UNO:
// inside the office (the extension) or over a remote bridge (the tests), from
// the component context the caller hands in.
#pragma once

#include <com/sun/star/uno/Reference.hxx>
#include <com/sun/star/uno/XComponentContext.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "support/workbook.h"

namespace tagwell::calc {

// The dialogs of the application: the office's own pickers are shown by the
// component that owns the user interface, so they come in as functions. An
// unset function answers "cancelled".
struct CalcDialogs {
  std::function<std::optional<std::u16string>(std::u16string_view filter, int32_t filterIndex,
                                              std::u16string_view title)>
      openFile;
  std::function<std::optional<SaveFileChoice>(const SaveFileRequest& request)> saveFile;
  std::function<std::optional<std::u16string>(std::u16string_view title)> pickFolder;
};

struct CalcHostOptions {
  // Documents made or opened by the host get no visible window (a headless
  // office cannot show one).
  bool hidden = false;
  // The application sees only the documents it made or opened and closes them
  // when it goes; otherwise it also takes on every spreadsheet open in the
  // office and leaves them open. Tests sharing one office use this.
  bool isolated = false;
  CalcDialogs dialogs;
};

std::unique_ptr<HostApplication> MakeCalcApplication(const css::uno::Reference<css::uno::XComponentContext>& context,
                                                     CalcHostOptions options = {});

}  // namespace tagwell::calc
