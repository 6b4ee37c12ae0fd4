// OpenGL display lists with one owner: one list, or a run of consecutive ones,
// deleted with it (the context must still be current then), moved but never copied.
#pragma once

#include <cstdint>
#include <utility>

class TGLDisplayList {
public:
    TGLDisplayList() = default;
    explicit TGLDisplayList(std::uint32_t name, std::int32_t count = 1) : Name_(name), Count_(count) {}
    ~TGLDisplayList();
    TGLDisplayList(const TGLDisplayList&) = delete;
    TGLDisplayList& operator=(const TGLDisplayList&) = delete;
    TGLDisplayList(TGLDisplayList&& other) noexcept
        : Name_(std::exchange(other.Name_, 0)), Count_(std::exchange(other.Count_, 1)) {}
    TGLDisplayList& operator=(TGLDisplayList&& other) noexcept;

    std::uint32_t Name() const { return Name_; }

private:
    std::uint32_t Name_ = 0; // the first list; 0: none
    std::int32_t Count_ = 1; // consecutive lists from Name_
};
