// libFuzzer target for opening a whole workbook file: the bytes as an .xlsx
// (zip container, content types, relationships and every part the model
// reads), opened within small limits; what opens is saved again, which must
// not crash either.
//
// Built by the TAGWELL_FUZZ configuration (clang): scripts/fuzz.sh SECONDS.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "input_file.h"
#include "platform/xlsx/xlsx_document.h"

namespace {

// A private folder for the input and the saved copy, removed at exit.
const std::string& Folder() {
  static const std::string folder = [] {
    std::string pattern = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                          "/tagwell-fuzz-xlsx-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
  return folder;
}

void RemoveFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(Folder(), ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Folder();
  std::atexit(RemoveFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tagwell::xlsx;
  const std::string in = Folder() + "/in.xlsx";
  tagwell::fuzz::WriteInputFile(in, data, size);

  // Limits far below the defaults keep each input within the fuzzer's memory.
  PackageLimits limits;
  limits.maxPartBytes = uint64_t{16} << 20;
  limits.maxPackageBytes = uint64_t{32} << 20;
  limits.ratioFreeBytes = uint64_t{1} << 20;
  limits.maxElements = uint64_t{1} << 20;
  XlsxDocument doc;
  std::string error;
  if (!doc.Open(in, error, limits)) {
    if (error.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  for (const auto& slot : doc.sheets) {
    if (!slot->part) continue;
    slot->part->UsedArea();
    slot->part->dirty = slot->part->viewsDirty = slot->part->columnsDirty = true;
  }
  doc.Save(Folder() + "/out.xlsx", false, error);
  return 0;
}
