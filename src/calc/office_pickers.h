// The office's own file and folder pickers as the workbook host's dialogs ask
// for them: pick a folder, choose a file to open, choose where to save.
#pragma once

#include <com/sun/star/uno/Reference.hxx>
#include <com/sun/star/uno/XComponentContext.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "support/workbook.h"

namespace tagwell::calc {

// The folder picker; nothing when the user cancels or it cannot be shown.
std::optional<std::u16string> PickFolderInOffice(const css::uno::Reference<css::uno::XComponentContext>& context,
                                                 std::u16string_view title);

// The open-file picker with a filter text of (description, patterns) pairs
// separated by commas ("Workbooks (*.xlsx), *.xlsx, All files, *.*") and the
// 1-based filter chosen at first.
std::optional<std::u16string> OpenFileInOffice(const css::uno::Reference<css::uno::XComponentContext>& context,
                                               std::u16string_view filter, int32_t filterIndex,
                                               std::u16string_view title);

// The save-file picker: it confirms before an existing file is replaced and
// adds the chosen type's extension to a name typed without one.
std::optional<SaveFileChoice> SaveFileInOffice(const css::uno::Reference<css::uno::XComponentContext>& context,
                                               const SaveFileRequest& request);

// The (description, patterns) pairs of a filter text; patterns keep their ';'.
std::vector<std::pair<std::u16string, std::u16string>> ParseFilterText(std::u16string_view filter);

}  // namespace tagwell::calc
