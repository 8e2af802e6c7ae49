// The shared resource of one skinned model file, `ESkinMeshBase`: its frame
// hierarchy with the mesh containers converted for palette skinning.
//
// So far the base holds what the skinning set-up needs: the frame root and
// count, the file name its messages print, the frame numbering, the binding
// of bones to frames, the conversion of one container (called by the
// hierarchy allocator while the base is registered as being loaded) and the
// draw of one container. Loading by path, sharing, animations and sockets
// come with the resources manager.
//
// Failure policy: each failure is printed on the console and returned; a
// draw without an effect prints its line and draws nothing.
#pragma once

#include <cstdint>

#include "platform/mesh/HResult.h"

struct EffectRecord;
struct D3DXMESHCONTAINER_DERIVED;
namespace mesh {
struct Frame;
struct MeshContainer;
} // namespace mesh

class ESkinMeshBase {
  public:
    static constexpr uint32_t FILE_NAME_LEN = 256;

    int32_t m_iNumFrames = 0;
    char m_szFileName[FILE_NAME_LEN] = {}; // printed in messages
    mesh::Frame* m_pFrameRoot = nullptr;

    // Numbers the frames from the root: a frame, then its siblings with all
    // below them, then its first child (the order of the instances' node
    // tables); the count becomes m_iNumFrames.
    void NumberFrames(mesh::Frame* root);

    // Binds the first container of every frame in the tree (frame, siblings,
    // children); the first failure ends it and is returned.
    mesh::HResult SetupBoneMatrixPointers(mesh::Frame* frame);
    // Gives each bone of the container the number of the frame moving it:
    // the container's own frame when the allocator made its skin, else the
    // frame named after the bone under m_pFrameRoot. Fail for a null
    // container or a bone without a frame.
    mesh::HResult SetupBoneMatrixPointersOnMesh(mesh::MeshContainer* container, mesh::Frame* frame);

    // Converts the container's mesh as loaded for palette skinning: palette
    // groups of at most 64 bones, at most four weights a vertex summing to
    // one, cleaned, welded, sorted by group in vertex-cache order, with
    // tangent frames; the result becomes the container's skinned mesh. Ok
    // without skin information.
    mesh::HResult GenerateSkinnedMesh(D3DXMESHCONTAINER_DERIVED* container);

    // Draws the container's groups of that attribute whose material has that
    // texture id, each after uploading its palette (mWorldMatrixArray) and
    // influence count less one (CurNumBones) to the pass's begun effect.
    void DrawMeshContainer(mesh::MeshContainer* container, uint32_t textureId, uint32_t attribId,
                           EffectRecord* pass);

  private:
    bool m_bTrimReported = false; // the line for vertices with over four influences, once a file
};
