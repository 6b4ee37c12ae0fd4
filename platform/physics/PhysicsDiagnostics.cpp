// Error messages and the live-handle registry of the physics layer.
#include "platform/physics/PhysicsDiagnostics.h"

#include <cstdint>
#include <cstdio>
#include <unordered_map>

namespace {

struct TLiveHandle {
    void* Object;
    THandleKind Kind;
};

// Every handle the layer has given out and not yet freed. The program is single-threaded
// (physics runs on the one user-interface thread), so the registry needs no lock.
std::unordered_map<const void*, TLiveHandle>& LiveHandles() {
    static std::unordered_map<const void*, TLiveHandle> handles;
    return handles;
}

// Handle values: aligned, never null, counting up (2^60 of them before wrapping).
std::uintptr_t NextHandle = 0x10000;

} // namespace

void PhysicsError(const char* call, const std::string& text) {
    std::fprintf(stderr, "physics: %s: %s\n", call, text.c_str());
}

const void* RegisterHandle(void* object, THandleKind kind) {
    const auto* handle = reinterpret_cast<const void*>(NextHandle);
    NextHandle += 16;
    LiveHandles()[handle] = {object, kind};
    return handle;
}

void UnregisterHandle(const void* handle) {
    LiveHandles().erase(handle);
}

void* LookUpHandle(const void* handle, THandleKind kind) {
    const auto found = LiveHandles().find(handle);
    return found != LiveHandles().end() && found->second.Kind == kind ? found->second.Object : nullptr;
}

const char* HandleKindName(THandleKind kind) {
    switch (kind) {
    case THandleKind::World:
        return "world";
    case THandleKind::Body:
        return "body";
    case THandleKind::Collision:
        return "collision";
    case THandleKind::Joint:
        return "joint";
    }
    return "handle";
}
