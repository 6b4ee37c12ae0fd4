// The playground's drawing: one display list per kind of prop (and the shell), drawn at every
// prop's and shell's pose, and one shadow volume per body, made when the body first shows up
// and dropped when it is gone. Volumes of bodies at rest are not rebuilt (the volume sees its
// matrix unchanged), so sleeping props cost their two stencil draws only.
#pragma once

#include "base/glMath.h"
#include "physics/Playground.h"
#include "render/glDisplayList.h"
#include "render/glShadowVolumes.h"

#include <cstdint>
#include <map>
#include <memory>

class TPlaygroundDrawing {
public:
    // Compiles a list per kind the playground has (its models' textures must be resolved).
    // Needs a current OpenGL context; the playground must outlive the drawing.
    explicit TPlaygroundDrawing(TPlayground& playground);
    TPlaygroundDrawing(const TPlaygroundDrawing&) = delete;
    TPlaygroundDrawing& operator=(const TPlaygroundDrawing&) = delete;

    // Every prop and shell at its body's pose, with the model's materials. Expects the camera
    // on the model-view matrix and leaves it as it was, with back faces culled.
    void Render() const;
    // A volume for every body there is now, moved to its pose under `light`; volumes of bodies
    // that went are freed.
    void UpdateShadowVolumes(const TVector4f& light);
    // Every volume into the stencil buffer; the stencil state is the caller's.
    void RenderShadowVolumes() const;

    std::size_t ShadowVolumeCount() const { return Shadows_.size(); }

private:
    const TGLDisplayList& ListOf(TPlaygroundKind kind) const;

    TPlayground& Playground_;
    TGLDisplayList CrateList_, BarrelList_, ShellList_;
    std::map<std::uint64_t, std::unique_ptr<TShadowVolume>> Shadows_; // by the body's Id
};
