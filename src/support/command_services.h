// Services a command asks of the add-in around it that live above the
// commands: opening a file or folder with the desktop, and showing a topic of
// the help. The add-in implements them; tests record the calls.
#pragma once

#include <cstdint>
#include <string_view>

namespace tagwell {

class DesktopOpener {
 public:
  virtual ~DesktopOpener() = default;
  // Opens `path` with the desktop's default action; a failure is not reported.
  virtual void Open(std::u16string_view path) = 0;
};

class HelpViewer {
 public:
  virtual ~HelpViewer() = default;
  // Shows help at topic `topic`.
  virtual void ShowTopic(int32_t topic) = 0;
};

}  // namespace tagwell
