// The application of the .xlsx workbook model: the user and locale settings it
// reports, and creating, opening and closing workbooks.
#include "platform/xlsx/xlsx_app.h"

#include <langinfo.h>
#include <locale.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

#include "platform/xlsx/xlsx_model_common.h"
#include "support/text.h"

namespace tagwell::xlsx {

XlsxApp::XlsxApp(const XlsxHostOptions& options) : options_(options) {}

// std::call_once reads the settings at most once, even when several threads ask at the same time,
// and every later call returns the same cached object. A user name given in the options takes
// precedence over the account, but the locale is read in either case.
const XlsxApp::SystemSettings& XlsxApp::System() const {
  std::call_once(systemRead_, [this] {
    system_.userName = options_.userName;
    if (system_.userName.empty()) ReadUserName(system_);
    ReadLocale(system_);
  });
  return system_;
}

// The account's name is the GECOS field up to its first comma, so "A B,room,phone" gives "A B".
// When that part is empty, the login name is used instead.
void XlsxApp::ReadUserName(SystemSettings& settings) {
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr) {
    std::string gecos = pw->pw_gecos != nullptr ? pw->pw_gecos : "";
    // With no comma, find returns npos and substr(0, npos) keeps the whole field.
    gecos = gecos.substr(0, gecos.find(','));
    settings.userName = FromUtf8(gecos.empty() ? pw->pw_name : gecos);
  }
  // This is the fallback when no account entry was found or its names were empty: the USER
  // variable, or the literal "user" when USER is unset.
  if (settings.userName.empty()) {
    const char* user = std::getenv("USER");
    settings.userName = FromUtf8(user != nullptr ? user : "user");
  }
}

// Only LC_TIME is needed. It comes from the environment's locale, or from "C" when that cannot be
// made; if neither can be made, the settings keep their defaults.
void XlsxApp::ReadLocale(SystemSettings& settings) {
  locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) loc = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) return;
  // Both strings are copied before freelocale, because nl_langinfo_l returns text that belongs to
  // the locale object.
  const std::string date = nl_langinfo_l(D_FMT, loc);
  const std::string time = nl_langinfo_l(T_FMT, loc);
  freelocale(loc);
  // "%m/%d/%y", "%d.%m.%Y", "%Y-%m-%d": the order of the fields and the separator.
  std::string order;
  // Each %-directive adds one letter to order. The loop stops one short of the end because a
  // directive needs a following letter, and the ++i at the bottom skips that letter. %D stands for
  // %m/%d/%y, so it sets the whole order at once. For example, "%d.%m.%Y" gives "dmy" with
  // dayLeadingZero and fourDigitYears both true.
  for (size_t i = 0; i + 1 < date.size(); ++i) {
    if (date[i] != '%') continue;
    const char f = date[i + 1];
    if (f == 'd' || f == 'e') {
      order += 'd';
      settings.intl.dayLeadingZero = f == 'd';
    } else if (f == 'm') {
      order += 'm';
      settings.intl.monthLeadingZero = true;
    } else if (f == 'y' || f == 'Y') {
      order += 'y';
      settings.intl.fourDigitYears = f == 'Y';
    } else if (f == 'D') {
      order = "mdy";
      settings.intl.fourDigitYears = false;
    }
    // The separator is read only just after the first field, as the single character that follows
    // it: "%Y-%m-%d" gives "-". A '%' right after the field leaves the default separator.
    if (order.size() == 1 && i + 2 < date.size() && date[i + 2] != '%') settings.intl.dateSeparator = FromUtf8(date.substr(i + 2, 1));
    ++i;
  }
  // The result is 1 for day first, 2 for year first, and 0 otherwise (month first, or no fields
  // found). So "%m/%d/%y" gives 0, "%d.%m.%Y" gives 1 and "%Y-%m-%d" gives 2.
  settings.intl.dateOrder = order.starts_with("d") ? 1 : order.starts_with("y") ? 2 : 0;
  settings.intl.clock24 = time.find("%H") != std::string::npos || time.find("%T") != std::string::npos;
  // The time separator is the character after the first %H or %I, such as ":" in "%H:%M". A format
  // like "%T" on its own is too short for the loop and leaves the default.
  for (size_t i = 0; i + 2 < time.size(); ++i) {
    if (time[i] == '%' && time[i + 2] != '%' && (time[i + 1] == 'H' || time[i + 1] == 'I')) {
      settings.intl.timeSeparator = FromUtf8(time.substr(i + 2, 1));
      break;
    }
  }
}

HostValue XlsxApp::International(int32_t index) const { return InternationalSetting(System().intl, index); }

// The counter is incremented before use, so the first book gets stem plus "1". New and template
// books share the counter: Book1, then a template "Report" becomes Report2, then the next new book
// is Book3.
std::u16string XlsxApp::NextBookName(std::u16string_view stem) {
  return std::u16string(stem) + FromUtf8(std::to_string(++bookCounter_));
}

// The raw pointer is taken before the unique_ptr moves into books_, which owns the book from then
// on; the pointer stays valid until CloseBook erases the book. Attach must already have run so
// that the book has a current window to activate.
XlsxBook* XlsxApp::Keep(std::unique_ptr<XlsxBook> book) {
  XlsxBook* result = book.get();
  books_.push_back(std::move(book));
  result->CurrentWindow()->Activate();
  return result;
}

// A new book has no path, so it starts unsaved and Save fails on it until SaveAs gives it a file.
Workbook* XlsxApp::AddWorkbook() {
  auto book = std::make_unique<XlsxBook>(*this, NextBookName(u"Book"));
  book->doc_.CreateNew(ToUtf8(options_.standardFont), options_.standardFontSize, ToUtf8(System().userName));
  book->Attach();
  book->saved_ = false;
  return Keep(std::move(book));
}

// The name comes from the file name without its directory or extension: "/t/Report.xltx" gives the
// stem "Report". The book gets no file, so it behaves like a new book and must be saved with
// SaveAs.
Workbook* XlsxApp::AddWorkbookFromTemplate(std::u16string_view path, HostResult* failure) {
  std::string stem = ToUtf8(path);
  stem = stem.substr(stem.rfind('/') == std::string::npos ? 0 : stem.rfind('/') + 1);
  stem = stem.substr(0, stem.rfind('.'));
  auto book = std::make_unique<XlsxBook>(*this, NextBookName(FromUtf8(stem)));
  std::string error;
  // On failure the unattached book is destroyed with its unique_ptr, the reason goes to failure
  // when one is given, and nullptr is returned.
  if (!book->doc_.Open(ToUtf8(path), error)) {
    if (failure) *failure = Fail(u"Cannot use the template " + std::u16string(path) + u": " + FromUtf8(error));
    return nullptr;
  }
  book->Attach();
  book->saved_ = false;
  return Keep(std::move(book));
}

// Relative paths are made absolute against the current directory so they compare equal to FullName
// of books already open. A path that is already open only activates that book and returns it; the
// file is not read again.
Workbook* XlsxApp::OpenWorkbook(std::u16string_view path, HostResult* failure) {
  std::string file = ToUtf8(path);
  if (!file.empty() && file.front() != '/') {
    // If getcwd fails, the path stays relative and the open proceeds with it.
    char buf[4096];
    if (getcwd(buf, sizeof buf) != nullptr) file = std::string(buf) + "/" + file;
  }
  for (auto& open : books_) {
    if (ToUtf8(open->FullName()) == file) {
      open->CurrentWindow()->Activate();
      return open.get();
    }
  }
  // The name starts empty and SetFile fills in the name and path once the open has succeeded.
  auto book = std::make_unique<XlsxBook>(*this, u"");
  std::string error;
  if (!book->doc_.Open(file, error)) {
    if (failure) *failure = Fail(u"Cannot open " + std::u16string(path) + u": " + FromUtf8(error));
    return nullptr;
  }
  book->Attach();
  book->SetFile(file);
  const std::string lower = [&] {
    std::string l = file;
    for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return l;
  }();
  // The extension check ignores case, so "A.XLTX" is also a template. asTemplate_ makes Save write
  // it back as a template.
  book->asTemplate_ = lower.ends_with(".xltx") || lower.ends_with(".xltm");
  return Keep(std::move(book));
}

// Windows are numbered across all books in books_ order.
int32_t XlsxApp::WindowCount() const {
  int32_t n = 0;
  for (const auto& b : books_) n += b->WindowCount();
  return n;
}

// The index is made relative to each book in turn. With books of 2 and 1 windows, index 3 becomes
// 1 in the second book. An index of 0 or less, or past the total, gives nullptr.
Window* XlsxApp::WindowAt(int32_t index) {
  for (const auto& b : books_) {
    if (index >= 1 && index <= b->WindowCount()) return b->WindowAt(index);
    index -= b->WindowCount();
  }
  return nullptr;
}

// A book not in the list is ignored. Whether the active window belongs to this book is checked
// before the erase, because the erase destroys the book and its windows. The active window then
// becomes the current window of the last book in the list, or none when no book is left.
void XlsxApp::CloseBook(XlsxBook* book) {
  const auto it = std::find_if(books_.begin(), books_.end(), [&](const auto& b) { return b.get() == book; });
  if (it == books_.end()) return;
  const bool wasActive = active_ != nullptr && &active_->Parent() == book;
  books_.erase(it);
  if (wasActive) active_ = books_.empty() ? nullptr : books_.back()->CurrentWindow();
}

}  // namespace tagwell::xlsx

namespace tagwell {

std::unique_ptr<HostApplication> MakeXlsxApplication(const XlsxHostOptions& options) {
  return std::make_unique<xlsx::XlsxApp>(options);
}

}  // namespace tagwell
