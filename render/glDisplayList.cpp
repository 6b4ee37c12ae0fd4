// Display-list ownership.
#include "render/glDisplayList.h"

#include <GL/gl.h>

TGLDisplayList::~TGLDisplayList() {
    // Frees the whole run, Name_ through Name_ + Count_ - 1.
    if (Name_ != 0)
        glDeleteLists(Name_, Count_);
}

TGLDisplayList& TGLDisplayList::operator=(TGLDisplayList&& other) noexcept {
    if (this != &other) {
        if (Name_ != 0)
            glDeleteLists(Name_, Count_);
        Name_ = std::exchange(other.Name_, 0);
        // The moved-from object returns to the default state, so its destructor frees nothing.
        Count_ = std::exchange(other.Count_, 1);
    }
    return *this;
}
