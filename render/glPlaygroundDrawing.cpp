// The playground's drawing (see glPlaygroundDrawing.h).
#include "render/glPlaygroundDrawing.h"

#include "physics/BodyMatrix.h"
#include "render/glBinaryModelDrawing.h"

#include <GL/gl.h>

namespace {

// A kind the playground has no shape for gets a default-constructed list instead of compiled
// meshes.
TGLDisplayList CompileShape(const TPlayground& playground, TPlaygroundKind kind) {
    const TPropShape* shape = playground.Shape(kind);
    return shape == nullptr ? TGLDisplayList() : CompileMeshes(*shape->Model);
}

} // namespace

TPlaygroundDrawing::TPlaygroundDrawing(TPlayground& playground)
    : Playground_(playground), CrateList_(CompileShape(playground, TPlaygroundKind::Crate)),
      BarrelList_(CompileShape(playground, TPlaygroundKind::Barrel)),
      ShellList_(CompileShape(playground, TPlaygroundKind::Shell)) {}

// Any kind other than Crate and Barrel falls through to the shell list.
const TGLDisplayList& TPlaygroundDrawing::ListOf(TPlaygroundKind kind) const {
    return kind == TPlaygroundKind::Crate    ? CrateList_
           : kind == TPlaygroundKind::Barrel ? BarrelList_
                                             : ShellList_;
}

void TPlaygroundDrawing::Render() const {
    // The models' drawing mirrors x, which turns their faces inside out, as for the tank.
    glCullFace(GL_FRONT);
    // Props are drawn before shells. Each body's pose is multiplied onto the camera inside a
    // push/pop pair, so one body's transform never carries into the next.
    for (const auto* list : {&Playground_.Props(), &Playground_.Shells()})
        for (const TPlaygroundBody& body : *list) {
            glPushMatrix();
            const TMatrix4f matrix = BodyMatrix(body.Body);
            glMultMatrixf(matrix.data());
            glCallList(ListOf(body.Kind).Name());
            glPopMatrix();
        }
    // Restores back-face culling, which Render promises its caller.
    glCullFace(GL_BACK);
}

void TPlaygroundDrawing::UpdateShadowVolumes(const TVector4f& light) {
    // A fresh map collects the volumes of the bodies present now. Moving it over Shadows_ at the
    // end frees every volume whose body left, with no separate removal pass.
    std::map<std::uint64_t, std::unique_ptr<TShadowVolume>> kept;
    for (const auto* list : {&Playground_.Props(), &Playground_.Shells()})
        for (const TPlaygroundBody& body : *list) {
            auto found = Shadows_.find(body.Id);
            std::unique_ptr<TShadowVolume> volume;
            if (found != Shadows_.end()) {
                // An existing volume is moved out whole, keeping its stored matrix, so Update can
                // skip a pose that has not changed.
                volume = std::move(found->second);
            } else {
                volume = std::make_unique<TShadowVolume>();
                // A new volume builds its edge connectivity once, from the mesh of the body's
                // kind.
                volume->BuildFromMesh(Playground_.Shape(body.Kind)->Mesh());
            }
            volume->Update(BodyMatrix(body.Body), light);
            kept.emplace(body.Id, std::move(volume));
        }
    Shadows_ = std::move(kept);
}

void TPlaygroundDrawing::RenderShadowVolumes() const {
    // Volumes go in map order, by Id; wrapping increments and decrements sum the same in any
    // order.
    for (const auto& [id, volume] : Shadows_)
        volume->Render();
}
