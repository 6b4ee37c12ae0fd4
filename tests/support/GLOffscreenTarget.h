// A framebuffer object of any size with 8-bit RGBA colour and 24 depth + 8 stencil bits, bound
// for drawing and reading while it lives: GL tests draw pictures larger than the test window
// without opening further windows. Needs a current context (GLTestContext).
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

// From <GL/glx.h>, which would bring X11's macros (None, Bool) into the tests.
extern "C" void (*glXGetProcAddressARB(const GLubyte* name))();

class TGLOffscreenTarget {
public:
    TGLOffscreenTarget(int width, int height) {
        // The entry points by name: <GL/glext.h> may already be in without its prototypes.
        Load(glGenFramebuffers, "glGenFramebuffers");
        Load(glGenRenderbuffers, "glGenRenderbuffers");
        Load(glBindRenderbuffer, "glBindRenderbuffer");
        Load(glRenderbufferStorage, "glRenderbufferStorage");
        Load(glBindFramebuffer, "glBindFramebuffer");
        Load(glFramebufferRenderbuffer, "glFramebufferRenderbuffer");
        Load(glCheckFramebufferStatus, "glCheckFramebufferStatus");
        Load(glDeleteRenderbuffers, "glDeleteRenderbuffers");
        Load(glDeleteFramebuffers, "glDeleteFramebuffers");
        glGenFramebuffers(1, &Framebuffer_);
        glGenRenderbuffers(2, Renderbuffers_);
        glBindRenderbuffer(GL_RENDERBUFFER, Renderbuffers_[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, Renderbuffers_[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
        glBindFramebuffer(GL_FRAMEBUFFER, Framebuffer_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, Renderbuffers_[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, Renderbuffers_[1]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, Renderbuffers_[1]);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glViewport(0, 0, width, height);
    }
    ~TGLOffscreenTarget() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteRenderbuffers(2, Renderbuffers_);
        glDeleteFramebuffers(1, &Framebuffer_);
        glDrawBuffer(GL_BACK);
        glReadBuffer(GL_BACK);
    }
    TGLOffscreenTarget(const TGLOffscreenTarget&) = delete;
    TGLOffscreenTarget& operator=(const TGLOffscreenTarget&) = delete;

private:
    template <typename TFunction> static void Load(TFunction& function, const char* name) {
        function = reinterpret_cast<TFunction>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
        ASSERT_NE(function, nullptr) << name;
    }

    PFNGLGENFRAMEBUFFERSPROC glGenFramebuffers = nullptr;
    PFNGLGENRENDERBUFFERSPROC glGenRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC glBindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC glRenderbufferStorage = nullptr;
    PFNGLBINDFRAMEBUFFERPROC glBindFramebuffer = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC glFramebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC glCheckFramebufferStatus = nullptr;
    PFNGLDELETERENDERBUFFERSPROC glDeleteRenderbuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC glDeleteFramebuffers = nullptr;
    GLuint Framebuffer_ = 0;
    GLuint Renderbuffers_[2] = {0, 0};
};
