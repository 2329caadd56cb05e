#pragma once
#include <functional>

namespace testkit {

// Runs fn in a forked child and returns the child's exit status (fn's result), or 99
// when it did not exit normally.
int run_in_child(const std::function<int()>& fn);

}  // namespace testkit
