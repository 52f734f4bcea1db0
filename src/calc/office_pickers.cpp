// The office's file and folder pickers (FolderPicker, FilePicker) behind the
// workbook host's dialogs: paths go in and come out as system paths, the
// office's side speaks file URLs.

#include "calc/office_pickers.h"

#include <com/sun/star/ui/dialogs/ExecutableDialogResults.hpp>
#include <com/sun/star/ui/dialogs/ExtendedFilePickerElementIds.hpp>
#include <com/sun/star/ui/dialogs/FilePicker.hpp>
#include <com/sun/star/ui/dialogs/FolderPicker.hpp>
#include <com/sun/star/ui/dialogs/TemplateDescription.hpp>
#include <com/sun/star/ui/dialogs/XFilePicker3.hpp>
#include <com/sun/star/ui/dialogs/XFilePickerControlAccess.hpp>
#include <com/sun/star/ui/dialogs/XFolderPicker2.hpp>
#include <osl/file.hxx>

#include "calc/uno_values.h"
#include "support/text.h"

namespace tagwell::calc {
namespace {

using css::uno::Reference;
using css::uno::Sequence;
using rtl::OUString;
namespace dialogs = css::ui::dialogs;

// Converts a file URL from a picker into a system path. Any conversion failure yields no value,
// which callers pass on as if nothing were chosen.
std::optional<std::u16string> SystemPath(const OUString& url) {
  OUString path;
  if (osl::FileBase::getSystemPathFromFileURL(url, path) != osl::FileBase::E_None) return std::nullopt;
  return ToU16(path);
}

// The reverse of SystemPath, used for the display directory. A path that cannot be converted gives
// an empty URL rather than an error.
OUString FileUrl(std::u16string_view path) {
  OUString url;
  if (osl::FileBase::getFileURLFromSystemPath(ToOUString(path), url) != osl::FileBase::E_None) return OUString();
  return url;
}

// Strips only U+0020 spaces from both ends, not tabs or other blanks. An all-space text comes out
// empty because first stops at last.
std::u16string Trimmed(std::u16string_view text) {
  size_t first = 0, last = text.size();
  while (first < last && text[first] == u' ') ++first;
  while (last > first && text[last - 1] == u' ') --last;
  return std::u16string(text.substr(first, last - first));
}

// Appends every pair in order, then selects the filter at the 1-based index by its description. An
// index of 0 or beyond the list leaves the picker's own initial filter.
void AddFilters(const Reference<dialogs::XFilePicker3>& picker,
                const std::vector<std::pair<std::u16string, std::u16string>>& filters, int32_t index) {
  for (const auto& [description, patterns] : filters) {
    picker->appendFilter(ToOUString(description), ToOUString(patterns));
  }
  if (index >= 1 && index <= static_cast<int32_t>(filters.size())) {
    picker->setCurrentFilter(ToOUString(filters[index - 1].first));
  }
}

// The first selected file of a picker the user confirmed.
std::optional<std::u16string> Chosen(const Reference<dialogs::XFilePicker3>& picker) {
  // Anything but OK, such as a cancel, gives no value. Of several selected files, only the first
  // is returned.
  if (picker->execute() != dialogs::ExecutableDialogResults::OK) return std::nullopt;
  const Sequence<OUString> files = picker->getSelectedFiles();
  if (files.getLength() == 0) return std::nullopt;
  return SystemPath(files[0]);
}

}  // namespace

// Splits at every comma, trims each piece and pairs the pieces in order. 'Workbooks (*.xlsx),
// *.xlsx, All files, *.*' gives four pieces and two pairs. An odd last piece is dropped, and an
// empty text gives one empty piece and so no pairs.
std::vector<std::pair<std::u16string, std::u16string>> ParseFilterText(std::u16string_view filter) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  // The bound is <=, so a text ending in a comma still yields a final empty piece: 'a,b,' gives a,
  // b and an empty piece.
  while (start <= filter.size()) {
    const size_t comma = filter.find(u',', start);
    const size_t end = comma == std::u16string_view::npos ? filter.size() : comma;
    parts.push_back(Trimmed(filter.substr(start, end - start)));
    if (comma == std::u16string_view::npos) break;
    start = comma + 1;
  }
  std::vector<std::pair<std::u16string, std::u16string>> pairs;
  for (size_t i = 0; i + 1 < parts.size(); i += 2) pairs.emplace_back(parts[i], parts[i + 1]);
  return pairs;
}

std::optional<std::u16string> PickFolderInOffice(const Reference<css::uno::XComponentContext>& context,
                                                 std::u16string_view title) {
  try {
    // Creating the service or any call on it may throw. The catch below turns that into no value,
    // the same as a cancel.
    Reference<dialogs::XFolderPicker2> picker = dialogs::FolderPicker::create(context);
    picker->setTitle(ToOUString(title));
    if (picker->execute() != dialogs::ExecutableDialogResults::OK) return std::nullopt;
    return SystemPath(picker->getDirectory());
  } catch (const css::uno::Exception&) {
    return std::nullopt;  // no picker: as if cancelled
  }
}

std::optional<std::u16string> OpenFileInOffice(const Reference<css::uno::XComponentContext>& context,
                                               std::u16string_view filter, int32_t filterIndex,
                                               std::u16string_view title) {
  try {
    // The filter text is parsed here, whereas SaveFileInOffice receives its pairs already split.
    Reference<dialogs::XFilePicker3> picker =
        dialogs::FilePicker::createWithMode(context, dialogs::TemplateDescription::FILEOPEN_SIMPLE);
    picker->setTitle(ToOUString(title));
    AddFilters(picker, ParseFilterText(filter), filterIndex);
    return Chosen(picker);
  } catch (const css::uno::Exception&) {
    return std::nullopt;
  }
}

std::optional<SaveFileChoice> SaveFileInOffice(const Reference<css::uno::XComponentContext>& context,
                                               const SaveFileRequest& request) {
  try {
    Reference<dialogs::XFilePicker3> picker =
        dialogs::FilePicker::createWithMode(context, dialogs::TemplateDescription::FILESAVE_AUTOEXTENSION);
    picker->setTitle(ToOUString(request.title));
    AddFilters(picker, request.filters, request.filterIndex);
    // An empty initial folder leaves the picker's display directory as it is.
    if (!request.initialFolder.empty()) picker->setDisplayDirectory(FileUrl(request.initialFolder));
    picker->setDefaultName(ToOUString(request.initialName));
    // The chosen type's extension goes onto a name typed without one.
    Reference<dialogs::XFilePickerControlAccess> controls(picker, css::uno::UNO_QUERY);
    // The query yields an empty reference when the picker offers no control access, and the check
    // box is then not set.
    if (controls.is()) {
      controls->setValue(dialogs::ExtendedFilePickerElementIds::CHECKBOX_AUTOEXTENSION, 0, css::uno::Any(true));
    }
    const std::optional<std::u16string> path = Chosen(picker);
    if (!path) return std::nullopt;
    // The filter is read back by its description after the dialog closes. With filters Workbooks
    // and CSV and CSV current, the loop sets 2. No match keeps the request's index, and with
    // duplicate descriptions the last match wins.
    SaveFileChoice choice{*path, request.filterIndex};
    const std::u16string current = ToU16(picker->getCurrentFilter());
    for (size_t i = 0; i < request.filters.size(); ++i) {
      if (request.filters[i].first == current) choice.filterIndex = static_cast<int32_t>(i + 1);
    }
    return choice;
  } catch (const css::uno::Exception&) {
    return std::nullopt;
  }
}

}  // namespace tagwell::calc
