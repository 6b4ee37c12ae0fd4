// The sky pass and the scene pass (see glScene.h).
#include "render/glScene.h"

#include "physics/Terrain.h"
#include "render/glFrustum.h"
#include "render/glOctree.h"
#include "render/glPassTimer.h"
#include "render/glPlaygroundDrawing.h"
#include "render/glTextureManager.h"

#include <GL/gl.h>
#include <GL/glu.h>

namespace {

constexpr GLfloat LitAmbient[4] = {0.3f, 0.3f, 0.3f, 1.0f};
constexpr GLfloat LitDiffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr GLfloat Black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
// The sky's colour at the horizon, (101, 145, 194) / 255; alpha 0.
constexpr GLfloat FogColour[4] = {0.396078f, 0.568627f, 0.760784f, 0.0f};
// Linear fog from 256 to 768 units from the eye: the far edge of the drawn terrain (2048 from
// the target) is wholly in fog. The density has no effect in linear mode.
constexpr GLfloat FogStart = 256.0f, FogEnd = 768.0f, FogDensity = 0.8f;
// Grey of the unlit pass: the terrain at 30 % of its textured brightness.
constexpr GLfloat UnlitGrey = 0.3f;

constexpr double SkyRadius = 10.0;
constexpr int SkySlices = 16, SkyStacks = 16;

} // namespace

TGLDisplayList BuildSkySphereList(TTextureManager& textures) {
    // The list keeps the sphere's geometry, so the quadric goes once the list is compiled.
    GLUquadric* quadric = gluNewQuadric();
    gluQuadricTexture(quadric, GL_TRUE);
    TGLDisplayList list(glGenLists(1));
    glNewList(list.Name(), GL_COMPILE);
    glCullFace(GL_FRONT); // seen from inside
    glDisable(GL_LIGHTING);
    textures.BindTexture("skysphere", GL_TEXTURE0);
    glDepthMask(GL_FALSE);
    glColor3f(1.0f, 1.0f, 1.0f);
    glRotatef(-90.0f, 1.0f, 0.0f, 0.0f); // the sphere's poles on the world's y axis
    gluSphere(quadric, SkyRadius, SkySlices, SkyStacks);
    glDisable(GL_TEXTURE_2D);
    glDepthMask(GL_TRUE);
    glCullFace(GL_BACK);
    glEndList();
    gluDeleteQuadric(quadric);
    return list;
}

void RenderSky(const TGLDisplayList& skySphereList, const TVector3f& cameraRotation) {
    glPushMatrix();
    glLoadIdentity();
    glRotatef(cameraRotation.x, 1.0f, 0.0f, 0.0f);
    glRotatef(cameraRotation.y, 0.0f, 1.0f, 0.0f);
    glRotatef(cameraRotation.z, 0.0f, 0.0f, 1.0f);
    glPushAttrib(GL_DEPTH_BUFFER_BIT | GL_VIEWPORT_BIT); // depth function and mask; depth range
    glDepthRange(1.0, 1.0);
    glDepthFunc(GL_LEQUAL);
    glCallList(skySphereList.Name()); // writes no depth
    glPopAttrib();
    glPopMatrix();
}

std::int64_t RenderScene(bool lit, const std::vector<std::unique_ptr<TTankDrawing>>& tanks,
                         const TSceneTerrain& terrain, TPassTimer* passes,
                         const TPlaygroundDrawing* playground) {
    // Light and material. GL lighting is off when the tanks start to draw; what is set
    // here stays in force for whatever their drawing does with it.
    glLightfv(GL_LIGHT0, GL_AMBIENT, LitAmbient);
    if (lit) {
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, LitAmbient);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, LitDiffuse);
        glDisable(GL_LIGHTING);
        glColor3f(1.0f, 1.0f, 1.0f);
    } else {
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, Black);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, Black);
        glLightfv(GL_LIGHT0, GL_AMBIENT, Black);
        glDisable(GL_LIGHTING);
        glColor3f(UnlitGrey, UnlitGrey, UnlitGrey);
    }

    // The tanks, in array order.
    if (passes != nullptr)
        passes->Pass(lit ? "tanks lit" : "tanks unlit");
    for (const auto& tank : tanks)
        tank->Render();
    if (playground != nullptr) {
        if (passes != nullptr)
            passes->Pass(lit ? "props lit" : "props unlit");
        playground->Render();
    }
    // A model's translucent and alpha-tested materials leave blending on. The terrain is
    // opaque (alpha 1 throughout), where blending gives the same colour at a price.
    glDisable(GL_BLEND);

    // Fog from here on, so it falls on the terrain only.
    if (lit) {
        glEnable(GL_FOG);
        glFogfv(GL_FOG_COLOR, FogColour);
        glFogi(GL_FOG_MODE, GL_LINEAR);
        glFogf(GL_FOG_START, FogStart);
        glFogf(GL_FOG_END, FogEnd);
        glFogf(GL_FOG_DENSITY, FogDensity);
    }

    if (passes != nullptr)
        passes->Pass(lit ? "terrain lit" : "terrain unlit");
    // The terrain's triangles run counter-clockwise seen from below: culling front faces
    // keeps the side seen from above.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
    glPushMatrix();
    if (lit)
        glDisable(GL_LIGHTING);

    // The terrain body's matrix (the identity), which the octree's boxes are relative to.
    if (terrain.TerrainBody != nullptr) {
        TMatrix4f matrix;
        NewtonBodyGetMatrix(terrain.TerrainBody, matrix.data());
        glMultMatrixf(matrix.data());
    }

    // Detail texture on unit 1, terrain texture on unit 0 (both modulate the colour),
    // then the octree's visible leaves.
    terrain.Textures.BindTexture("detail", GL_TEXTURE1);
    terrain.Textures.BindTexture("tankterrain", GL_TEXTURE0);
    const std::int64_t drawn =
        TOctree::Draw(terrain.TerrainOctree, terrain.ViewFrustum, terrain.CameraTarget);

    // The state the frame relies on afterwards.
    glActiveTexture(GL_TEXTURE1);
    glDisable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
    glPopMatrix();
    glCullFace(GL_BACK);
    glDisable(GL_FOG);
    glEnable(GL_CULL_FACE);
    glColor3f(1.0f, 1.0f, 1.0f);
    return drawn;
}
