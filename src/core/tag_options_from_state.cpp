// Fills TagReadOptions and TagWriteOptions from the add-in's state through the
// same mapping the list commands use on their context (listsheet/list_context).

#include "core/tag_options_from_state.h"

#include "core/command_contexts.h"
#include "listsheet/list_context.h"

namespace tagwell {

TagReadOptions TagReadOptionsFromState() {
  CommandContext command = MakeCommandContext();
  return ReadOptions(MakeListContext(command));
}

TagWriteOptions TagWriteOptionsFromState() {
  CommandContext command = MakeCommandContext();
  return WriteOptions(MakeListContext(command));
}

}  // namespace tagwell
