// The message layer's entry for the message box's modal wait.
#pragma once

#include <functional>

namespace plat::user {

using ModalLoopFn = int (*)(const std::function<int()>& answer);
// Serves the calling thread's queue as a shown box would, then answers.
ModalLoopFn ModalLoopEntry();

}  // namespace plat::user
