// Error messages of the physics layer and the registry of live handles that lets every call
// reject a null, released or foreign handle instead of crashing. Handles are ids that are never
// given out twice (not the objects' addresses, which the allocator reuses), so a released
// handle stays recognisable for the life of the process.
#pragma once

#include <string>

// One line on stderr: "physics: <call>: <text>".
void PhysicsError(const char* call, const std::string& text);

enum class THandleKind : unsigned char { World, Body, Collision, Joint };

// A new handle for the object.
const void* RegisterHandle(void* object, THandleKind kind);
void UnregisterHandle(const void* handle);
// The object behind a live handle of that kind, else null.
void* LookUpHandle(const void* handle, THandleKind kind);

// "body", "collision", ... for messages.
const char* HandleKindName(THandleKind kind);
