// A fixture with a hidden window and a current OpenGL context, for tests that upload to
// or read back from GL. Under `make test` the context comes from Mesa under Xvfb.
#pragma once

#include "platform/Window.h"

#include <gtest/gtest.h>
#include <memory>

// A hidden 64 x 64 window with its context made current. Throws EWindowError without a display.
std::unique_ptr<TPlatformWindow> MakeHiddenGLWindow();

class GLTestContext : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<TPlatformWindow> Window;
};
