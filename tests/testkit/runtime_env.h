#pragma once
#include <gtest/gtest.h>

#include "testkit/temp_folder.h"

namespace testkit {

// A private runtime folder for locks and message sockets: XDG_RUNTIME_DIR unset and
// TEMP in a fresh temporary folder.
struct RuntimeFixture : ::testing::Test {
  TempFolder tmp;
  ScopedEnv noXdg{"XDG_RUNTIME_DIR", ""};
  ScopedEnv temp{"TEMP", tmp.file("t")};
};

}  // namespace testkit
