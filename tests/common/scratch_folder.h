// Scratch folders of the tests, each made by mkdtemp: no two tests, test
// processes or test runs (ctest -j, several builds at once) can share one.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace tagwell::test {

// A new, empty folder "<parent>/<stem>-XXXXXX" (the system's temporary folder
// when `parent` is empty). The empty path, and a test failure, when it cannot
// be made.
inline std::filesystem::path MakeScratchFolder(const std::string& stem, const std::filesystem::path& parent = {}) {
  std::error_code ec;
  const std::filesystem::path base = parent.empty() ? std::filesystem::temp_directory_path(ec) : parent;
  std::string pattern = (base / (stem + "-XXXXXX")).string();
  if (ec || ::mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a scratch folder " << pattern;
    return {};
  }
  return pattern;
}

}  // namespace tagwell::test
