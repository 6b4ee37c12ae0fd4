// Error messages and the live-handle registry of the physics layer.
#include "platform/physics/PhysicsDiagnostics.h"

#include <cstdio>
#include <unordered_map>

namespace {

// Every handle the layer has given out and not yet freed. The program is single-threaded
// (physics runs on the one user-interface thread), so the registry needs no lock.
std::unordered_map<const void*, THandleKind>& LiveHandles() {
    static std::unordered_map<const void*, THandleKind> handles;
    return handles;
}

} // namespace

void PhysicsError(const char* call, const std::string& text) {
    std::fprintf(stderr, "physics: %s: %s\n", call, text.c_str());
}

void RegisterHandle(const void* handle, THandleKind kind) { LiveHandles()[handle] = kind; }

void UnregisterHandle(const void* handle) { LiveHandles().erase(handle); }

bool IsLiveHandle(const void* handle, THandleKind kind) {
    const auto found = LiveHandles().find(handle);
    return found != LiveHandles().end() && found->second == kind;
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
