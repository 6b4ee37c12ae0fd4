// The window layer gives the context the renderer needs.
#include "support/GLTestContext.h"

#include <GL/gl.h>

using WindowTest = GLTestContext;

TEST_F(WindowTest, ContextHasStencilAndDepthBits) {
    GLint stencil = 0, depth = 0;
    glGetIntegerv(GL_STENCIL_BITS, &stencil);
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    EXPECT_GE(stencil, 8);
    EXPECT_GE(depth, 24);
    EXPECT_NE(glGetString(GL_RENDERER), nullptr);
}
