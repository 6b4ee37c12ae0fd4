// One OpenGL display list with one owner: deleted with it (the context must still be current
// then), moved but never copied.
#pragma once

#include <cstdint>
#include <utility>

class TGLDisplayList {
public:
    TGLDisplayList() = default;
    explicit TGLDisplayList(std::uint32_t name) : Name_(name) {}
    ~TGLDisplayList();
    TGLDisplayList(const TGLDisplayList&) = delete;
    TGLDisplayList& operator=(const TGLDisplayList&) = delete;
    TGLDisplayList(TGLDisplayList&& other) noexcept : Name_(std::exchange(other.Name_, 0)) {}
    TGLDisplayList& operator=(TGLDisplayList&& other) noexcept;

    std::uint32_t Name() const { return Name_; }

private:
    std::uint32_t Name_ = 0; // 0: none
};
