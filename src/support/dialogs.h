// Message boxes. The add-in shows every user-visible message through here; the
// terminal front-end prints "title: text" to stderr and tests capture them.
#pragma once

#include <string>
#include <string_view>

namespace tagwell {

enum class MessageIcon { None, Information, Warning, Error, Question };

inline constexpr std::u16string_view kProductName = u"tagwell";
inline constexpr std::u16string_view kWarningTitleSuffix = u" - Warning";

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // Shows a message; returns when the user has dismissed it (or at once when
  // nobody can answer, taking the default button).
  virtual void Show(std::u16string_view text, std::u16string_view title, MessageIcon icon) = 0;
};

MessageBoxes& Messages();
// Replaces the message sink (tests); nullptr restores the default one.
void SetMessageBoxes(MessageBoxes* boxes);
// The default sink, which the platform layer installs when it is linked in.
void SetDefaultMessageBoxes(MessageBoxes& boxes);

// Shorthand for Messages().Show.
inline void ShowMessage(std::u16string_view text, std::u16string_view title, MessageIcon icon) {
  Messages().Show(text, title, icon);
}

}  // namespace tagwell

namespace tagwell {

// Screens that are dialogs in a windowed host (About, help pages) are printed
// to standard output by the terminal front-end; tests capture them.
class Console {
 public:
  virtual ~Console() = default;
  virtual void Print(std::u16string_view text) = 0;
};

Console& Screen();
// Replaces the screen (tests); nullptr restores the default one, which the
// platform layer installs when it is linked in.
void SetConsole(Console* console);
void SetDefaultConsole(Console& console);

}  // namespace tagwell
