// Display-list ownership.
#include "render/glDisplayList.h"

#include <GL/gl.h>

TGLDisplayList::~TGLDisplayList() {
    if (Name_ != 0)
        glDeleteLists(Name_, 1);
}

TGLDisplayList& TGLDisplayList::operator=(TGLDisplayList&& other) noexcept {
    if (this != &other) {
        if (Name_ != 0)
            glDeleteLists(Name_, 1);
        Name_ = std::exchange(other.Name_, 0);
    }
    return *this;
}
