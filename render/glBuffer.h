// An OpenGL buffer object with one owner, for data the program rewrites every frame and draws
// more than once: uploaded once, kept in the driver's memory, grown but never shrunk. Deleted
// with its owner (the context must still be current then), moved but never copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

class TGLBuffer {
public:
    TGLBuffer() = default;
    ~TGLBuffer();
    TGLBuffer(const TGLBuffer&) = delete;
    TGLBuffer& operator=(const TGLBuffer&) = delete;
    TGLBuffer(TGLBuffer&& other) noexcept
        : Name_(std::exchange(other.Name_, 0)), Capacity_(std::exchange(other.Capacity_, 0)) {}
    TGLBuffer& operator=(TGLBuffer&& other) noexcept;

    // Binds the buffer to `target` (GL_ARRAY_BUFFER or GL_ELEMENT_ARRAY_BUFFER) and copies
    // `size` bytes into its start, making the buffer first, or larger, when it has less room.
    // Leaves it bound.
    void Upload(std::uint32_t target, const void* data, std::size_t size);

    std::uint32_t Name() const { return Name_; }
    std::size_t Capacity() const { return Capacity_; } // bytes

private:
    std::uint32_t Name_ = 0;   // 0: none yet
    std::size_t Capacity_ = 0; // bytes the driver holds for it
};
