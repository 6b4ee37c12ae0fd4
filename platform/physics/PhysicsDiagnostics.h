// Error messages of the physics layer and the registry of live handles that lets every call
// reject a null, released or foreign handle instead of crashing.
#pragma once

#include <string>

// One line on stderr: "physics: <call>: <text>".
void PhysicsError(const char* call, const std::string& text);

enum class THandleKind : unsigned char { World, Body, Collision, Joint };

void RegisterHandle(const void* handle, THandleKind kind);
void UnregisterHandle(const void* handle);
bool IsLiveHandle(const void* handle, THandleKind kind);

// "body", "collision", ... for messages.
const char* HandleKindName(THandleKind kind);
