// The commands' contexts over the add-in state as a test set it up, for tests
// that call a command's steps directly instead of through the dispatcher.
#pragma once

#include <optional>

#include "core/command_contexts.h"

namespace tagwell::test {

// Settings and host facts are taken afresh from the state at each List(); the
// running count of listed files and the read folder carry over until Reset().
class StateContexts {
 public:
  ListContext& List() {
    command_ = MakeCommandContext();
    if (!list_) list_.emplace(MakeListContext(command_));
    return *list_;
  }
  CommandContext& Command() {
    command_ = MakeCommandContext();
    return command_;
  }
  void Reset() { list_.reset(); }

 private:
  CommandContext command_;
  std::optional<ListContext> list_;
};

}  // namespace tagwell::test
