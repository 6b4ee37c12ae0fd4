// Buffer-object ownership and uploads.
#include "render/glBuffer.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

TGLBuffer::~TGLBuffer() {
    if (Name_ != 0)
        glDeleteBuffers(1, &Name_);
}

TGLBuffer& TGLBuffer::operator=(TGLBuffer&& other) noexcept {
    if (this != &other) {
        if (Name_ != 0)
            glDeleteBuffers(1, &Name_);
        Name_ = std::exchange(other.Name_, 0);
        Capacity_ = std::exchange(other.Capacity_, 0);
    }
    return *this;
}

void TGLBuffer::Upload(std::uint32_t target, const void* data, std::size_t size) {
    if (Name_ == 0)
        glGenBuffers(1, &Name_);
    glBindBuffer(target, Name_);
    if (size > Capacity_) {
        // Room to grow by half again before the driver allocates anew: data rewritten every
        // frame changes its size a little (a shadow volume's silhouette with every turn).
        const std::size_t capacity = size + size / 2;
        glBufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
        Capacity_ = capacity;
    }
    if (size > 0)
        glBufferSubData(target, 0, static_cast<GLsizeiptr>(size), data);
}
