// Reads arbitrary bytes as a binary model, then does with every mesh what the tool and the
// shadow volumes do: scale, centre, weld and pair the edges.
#include "assets/TaggedValues.h"
#include "assets/glBinaryModel.h"
#include "render/glConnectivity.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TGLBinaryModel model;
    try {
        model.ReadFromBytes(data, size, "fuzz.3df");
    } catch (const ETaggedReadError&) {
        return 0;
    }
    model.ScaleModel(0.1f);
    for (TGLBinaryMesh& mesh : model.Meshes) {
        mesh.CenterVertices();
        CountMeshOpenEdges(mesh.Vertices, mesh.Faces);
    }
    return 0;
}
