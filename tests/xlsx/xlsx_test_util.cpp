// Helpers of the .xlsx host tests: temporary folders, the smallest workbook
// written part by part, and the Python reader.
#include "xlsx/xlsx_test_util.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/xlsx/package.h"

namespace tagwell::xlsxtest {

// Content types for the minimal package: defaults for rels and xml, and overrides giving the
// workbook and sheet1 parts their spreadsheet types.
const char kTypes[] =
    R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
    R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
    R"(</Types>)";
const char kRootRels[] =
    R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
    R"(</Relationships>)";
const char kWorkbook[] =
    R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)";
const char kBookRels[] =
    R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
    R"(</Relationships>)";
const char kMinimalSheet[] =
    R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<sheetData><row r="1"><c r="A1"><v>42</v></c></row></sheetData></worksheet>)";

// A map keyed by part name, so callers can add or replace parts before WritePackage, as the
// damaged-bytes test does with a custom XML part.
Parts MinimalParts() {
  return {{"[Content_Types].xml", kTypes},
          {"_rels/.rels", kRootRels},
          {"xl/workbook.xml", kWorkbook},
          {"xl/_rels/workbook.xml.rels", kBookRels},
          {"xl/worksheets/sheet1.xml", kMinimalSheet}};
}

// A failed save records a fatal failure and returns from this helper only; the calling test goes
// on.
void WritePackage(const std::string& path, const Parts& parts) {
  xlsx::Package package;
  for (const auto& [name, bytes] : parts) package.Put(name, bytes);
  std::string error;
  ASSERT_TRUE(package.Save(path, error)) << error;
}

// mkdtemp fills in the XXXXXX in place; if it fails, path_ stays empty and the destructor removes
// nothing.
TempDir::TempDir() {
  std::string pattern = std::filesystem::temp_directory_path().string() + "/tagwell-xlsx-XXXXXX";
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

// The error_code overload keeps a failed removal from throwing out of the destructor.
TempDir::~TempDir() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

// Checked once per process: python3 must be executable and must exit with 0 when importing
// openpyxl, with its output discarded.
bool HaveOpenpyxl() {
  static const bool have = [] {
    if (access("/usr/bin/python3", X_OK) != 0) return false;
    return std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") == 0;
  }();
  return have;
}

// The args are pasted into a shell command unquoted, so callers quote arguments that hold spaces
// or markup. The 2>&1 merges standard error into the returned text, so a Python traceback appears
// in the failure messages of callers.
std::string RunPython(const std::string& script, const std::string& args, int* status) {
  char path[] = "/tmp/tagwell-xlsx-script-XXXXXX";
  const int fd = mkstemp(path);
  // On this early return, status is left as the caller set it.
  if (fd < 0) return "";
  close(fd);
  WriteFile(path, script);
  const std::string command = "/usr/bin/python3 " + std::string(path) + " " + args + " 2>&1";
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe != nullptr) {
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
    const int rc = pclose(pipe);
    // pclose gives a wait status: a normal exit yields the script's exit code, and a death by
    // signal yields -1.
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  } else if (status) {
    *status = -1;
  }
  unlink(path);
  return out;
}

// A missing or unreadable file yields an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// trunc replaces any earlier content instead of appending to it.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace tagwell::xlsxtest
