// Helpers of the .xlsx host tests: temporary folders, the smallest workbook
// written part by part, running the independent reader (python3 with
// openpyxl) on our files, and building workbooks with it.
#pragma once

#include <map>
#include <string>

namespace tagwell::xlsxtest {

// A fresh folder under the temporary folder, removed with its files at exit.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The parts of the smallest workbook: content types, relationships, a workbook
// of one sheet "S" (xl/worksheets/sheet1.xml) holding 42 in A1.
extern const char kTypes[];
extern const char kRootRels[];
extern const char kWorkbook[];
extern const char kBookRels[];
extern const char kMinimalSheet[];
using Parts = std::map<std::string, std::string>;
Parts MinimalParts();
// Writes the parts as a zip package, in the name order of the map.
void WritePackage(const std::string& path, const Parts& parts);

// Whether /usr/bin/python3 can import openpyxl.
bool HaveOpenpyxl();
// Runs a Python script with the arguments; its standard output, and the
// exit status in `status`.
std::string RunPython(const std::string& script, const std::string& args, int* status = nullptr);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

}  // namespace tagwell::xlsxtest
