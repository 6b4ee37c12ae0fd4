// The tracked tank's drawing: the display lists of its hull and turret meshes, the wheels' and
// tracks' animation, and the shadow volumes that follow its four bodies. It reads the tank's
// poses and commands and animates the meshes of the tank's model (wheel turn, track texture
// scroll); the tank knows nothing of it.
//
// The tank is drawn mirrored in x (the model's drawing mirrors it) with front faces culled; the
// turret's shadow is built from its meshes mirrored in x, as its collision is.
#pragma once

#include "base/glMath.h"
#include "physics/TrackedTank.h"
#include "render/glDisplayList.h"
#include "render/glShadowVolumes.h"

#include <cstdint>
#include <memory>
#include <vector>

class TTankDrawing {
public:
    // Compiles the hull's, the turret's and the animated meshes' lists and builds the shadow volumes at the
    // tank's current poses under `light`. Needs a current OpenGL context; the tank must outlive the drawing.
    TTankDrawing(TTrackedTank& tank, const TVector4f& light);
    TTankDrawing(const TTankDrawing&) = delete;
    TTankDrawing& operator=(const TTankDrawing&) = delete;

    // Draws hull, tracks, wheels and turret at the poses of the hull and turret bodies, and
    // advances the wheel and track texture animation by the commanded track speeds. Expects
    // the camera on the model-view matrix; leaves it as it was, with back faces culled.
    void Render();
    // Moves every shadow volume to its body's current pose under `light`: the hull's, the
    // turret's, then the left and the right track's.
    void UpdateShadowVolumes(const TVector4f& light);
    // Draws every volume into the stencil buffer (hull, turret, right track, left track); the
    // stencil state is the caller's.
    void RenderShadowVolumes() const;

    TTrackedTank& Tank;
    TGLDisplayList HullList;   // every hull mesh
    TGLDisplayList TurretList; // every turret mesh (unmirrored)
    // The wheels and tracks in the model's order, each with a list of its faces: they are
    // placed anew every frame (turned, their texture scrolled) around their list.
    struct TAnimatedMesh {
        TGLBinaryMesh* Mesh;
        TGLDisplayList Faces;
    };
    std::vector<TAnimatedMesh> AnimatedMeshes;
    std::vector<std::unique_ptr<TShadowVolume>> HullShadows;   // one per hull mesh
    std::vector<std::unique_ptr<TShadowVolume>> TurretShadows; // one per turret mesh, mirrored in x
    std::unique_ptr<TShadowVolume> LeftTrackShadow;            // of the track meshes, moved with
    std::unique_ptr<TShadowVolume> RightTrackShadow;           // their bodies
};
