/*
 * Keeps the one shared DialogState, created on the first call.
 */
#include "dialog_state.h"

namespace statmon {

DialogState& Dialogs() {
  static DialogState state;
  return state;
}

}  // namespace statmon
