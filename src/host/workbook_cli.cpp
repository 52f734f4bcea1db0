// Opening a saved list workbook for a command, choosing its selection from the
// command line, and saving it back (replaced atomically) when the command changed it.

#include "host/workbook_cli.h"

#include <cstdio>

#include "core/addin.h"
#include "host/answering_application.h"
#include "host/host_commands.h"
#include "support/host_values.h"
#include "support/paths.h"
#include "support/text.h"
#include "write/operation_log.h"

namespace tagwell {

void DefineWorkbookOptions(CLI::App& sub, WorkbookCommandOptions& options) {
  sub.add_option("workbook", options.workbook, "The list workbook (.xlsx)")->required();
  sub.add_option("--sheet", options.sheet, "The sheet to work on (default: the active sheet saved in the file)");
  auto* rows = sub.add_option("--rows", options.rows, "Rows to select, e.g. 4:20,31 (default: the saved selection)");
  sub.add_flag("--all", options.all, "Select every used row of the sheet")->excludes(rows);
}

bool ParseRowList(const std::string& text, std::vector<std::pair<int32_t, int32_t>>& rows) {
  rows.clear();
  size_t at = 0;
  auto number = [&](int32_t& out) {
    const size_t start = at;
    int64_t value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && value <= host::kMaxRows) {
      value = value * 10 + (text[at++] - '0');
    }
    if (at == start || value < 1 || value > host::kMaxRows) return false;
    out = static_cast<int32_t>(value);
    return true;
  };
  while (at < text.size()) {
    int32_t first = 0;
    if (!number(first)) return false;
    int32_t last = first;
    if (at < text.size() && text[at] == ':') {
      ++at;
      if (!number(last) || last < first) return false;
    }
    rows.emplace_back(first, last);
    if (at == text.size()) break;
    if (text[at++] != ',' || at == text.size()) return false;
  }
  return !rows.empty();
}

int CheckOutputFile(const std::u16string& path, bool replace) {
  const char* problem = nullptr;
  if (PathClassify(path) == 2) {
    problem = "is a folder";
  } else if (PathExists(path) && !replace) {
    problem = "exists; give --force to replace it";
  } else if (!ParentFolderExists(path)) {
    problem = "is in a folder that does not exist";
  }
  if (problem == nullptr) return kExitOk;
  std::fprintf(stderr, "tagwell: %s %s\n", ToUtf8(path).c_str(), problem);
  return kExitUsage;
}

int OpenWorkbookForCommand(const WorkbookCommandOptions& options) {
  std::u16string path = FromUtf8(options.workbook);
  PathFull(path);
  const int32_t kind = PathClassify(path);  // 0 a writable file, 3 a read-only one
  if (kind != 0 && kind != 3) {
    std::fprintf(stderr, "tagwell: %s is not a file\n", ToUtf8(path).c_str());
    return kExitUsage;
  }
  std::vector<std::pair<int32_t, int32_t>> rows;
  if (!options.rows.empty() && !ParseRowList(options.rows, rows)) {
    std::fprintf(stderr, "tagwell: --rows %s is not a list of rows such as 4:20,31\n", options.rows.c_str());
    return kExitUsage;
  }
  HostResult failure;
  Workbook* book = Spreadsheet().OpenWorkbook(path, &failure);
  if (book == nullptr) {
    std::fprintf(stderr, "tagwell: cannot open %s: %s\n", ToUtf8(path).c_str(), ToUtf8(failure.message).c_str());
    return kExitCommandFailed;
  }
  if (!options.sheet.empty()) {
    Worksheet* chosen = nullptr;
    for (int32_t i = 1; i <= book->SheetCount() && chosen == nullptr; ++i) {
      Worksheet* sheet = book->Sheet(i);
      if (sheet != nullptr && sheet->Name() == FromUtf8(options.sheet)) chosen = sheet;
    }
    if (chosen == nullptr || !chosen->Activate().ok()) {
      std::fprintf(stderr, "tagwell: %s has no sheet %s\n", ToUtf8(path).c_str(), options.sheet.c_str());
      return kExitUsage;
    }
  }
  Worksheet* sheet = book->ActiveSheet();
  if (sheet == nullptr) return kExitOk;  // the command reports a missing sheet itself
  std::unique_ptr<Range> selection;
  if (options.all) {
    selection = sheet->UsedRange();
  } else {
    for (const auto& [first, last] : rows) {
      std::unique_ptr<Range> part = sheet->Rows(first, last);
      selection = selection ? selection->Union(*part) : std::move(part);
    }
  }
  const bool unchanged = book->Saved();
  if (selection && !selection->Select().ok()) {
    std::fprintf(stderr, "tagwell: cannot select the rows in %s\n", ToUtf8(path).c_str());
    return kExitCommandFailed;
  }
  // A selection made for this run alone is no reason to rewrite the file: only
  // what the command itself changes is.
  if (unchanged) book->SetSaved(true);
  return kExitOk;
}

int SaveWorkbookIfChanged() {
  Workbook* book = Spreadsheet().ActiveWorkbook();
  if (book == nullptr || book->Saved()) return kExitOk;
  const std::u16string path = book->FullName();
  const HostResult saved = book->Save();
  if (!saved.ok()) {
    std::fprintf(stderr, "tagwell: could not save %s: %s\n", ToUtf8(path).c_str(), ToUtf8(saved.message).c_str());
    // The rows name renamed and moved files and carry the results: they must not
    // be lost with the workbook, so they go into a file beside it.
    // First beside it, else in the folder of the operation log.
    std::u16string name = path.substr(path.rfind(u'/') + 1);
    if (name.size() > 5 && EqualsNoCase(std::u16string_view(name).substr(name.size() - 5), u".xlsx")) {
      name.resize(name.size() - 5);
    }
    name += u".results.xlsx";
    const std::string logPath = OperationLogPath();
    const std::u16string places[] = {path.substr(0, path.rfind(u'/') + 1) + name,
                                     FromUtf8(logPath.substr(0, logPath.rfind('/') + 1)) + name};
    for (const std::u16string& place : places) {
      const HostResult rescued = book->SaveAs(place, host::kFileFormatWorkbook);
      if (rescued.ok()) {
        std::fprintf(stderr, "tagwell: the list with this run's results is saved as %s\n", ToUtf8(place).c_str());
        return kExitCommandFailed;
      }
      std::fprintf(stderr, "tagwell: could not save the results as %s either: %s\n", ToUtf8(place).c_str(),
                   ToUtf8(rescued.message).c_str());
    }
    return kExitCommandFailed;
  }
  std::fprintf(stderr, "tagwell: saved %s\n", ToUtf8(book->FullName()).c_str());
  return kExitOk;
}

int RunCommandOnWorkbook(const WorkbookCommandOptions& options, int32_t commandId) {
  if (const int opened = OpenWorkbookForCommand(options); opened != kExitOk) return opened;
  RunCommand(commandId);
  const int saved = SaveWorkbookIfChanged();
  if (saved != kExitOk) return saved;
  return LastCommandFailed() ? kExitCommandFailed : kExitOk;
}

}  // namespace tagwell
