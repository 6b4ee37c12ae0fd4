// Hidden window + GL context for GL tests.
#include "support/GLTestContext.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace {

// The GL driver is loaded with the window's display connection and unloaded when it closes.
// Caches it keeps until then are reported as leaks at exit, from code no longer mapped, where
// no suppression can name them: keep the driver's modules loaded for the whole process.
void KeepGLDriverLoaded() {
    dl_iterate_phdr(
        [](dl_phdr_info* module, std::size_t, void*) {
            const char* name = module->dlpi_name;
            if (name != nullptr &&
                (std::strstr(name, "_dri.so") != nullptr || std::strstr(name, "libgallium") != nullptr ||
                 std::strstr(name, "libLLVM") != nullptr))
                dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

} // namespace

std::unique_ptr<TPlatformWindow> MakeHiddenGLWindow() {
    TWindowOptions options;
    options.Title = "Vorkatt test";
    options.Width = 64;
    options.Height = 64;
    options.Hidden = true;
    auto window = std::make_unique<TPlatformWindow>(options);
    KeepGLDriverLoaded();
    return window;
}

void GLTestContext::SetUp() {
    try {
        Window = MakeHiddenGLWindow();
    } catch (const EWindowError& error) {
        FAIL() << "no OpenGL context (GL tests run under Xvfb, see `make test`): " << error.what();
    }
}

void GLTestContext::TearDown() {
    Window.reset();
}
