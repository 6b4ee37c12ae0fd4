// Hidden window + GL context for GL tests.
#include "support/GLTestContext.h"

void GLTestContext::SetUp() {
    try {
        TWindowOptions options;
        options.Title = "Vorkatt test";
        options.Width = 64;
        options.Height = 64;
        options.Hidden = true;
        Window = std::make_unique<TPlatformWindow>(options);
    } catch (const EWindowError& error) {
        FAIL() << "no OpenGL context (GL tests run under Xvfb, see `make test`): " << error.what();
    }
}

void GLTestContext::TearDown() {
    Window.reset();
}
