// libFuzzer target: any bytes as the text files of a skinned model's folder
// (animations_desc.txt and sockets.txt) and as a common animation's
// description (models\common\NAME.txt), read through a base loaded and
// released by the manager. Every reader must finish without a crash, a read
// outside its line or a write outside a field; the base keeps at most 1000
// descriptions and only sockets whose names fit; releasing the base leaves no
// tracked record and no cached file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "app/Debug.h"
#include "app/FileCache.h"
#include "skinmesh/SkinMesh.h"
#include "skinmesh/SkinMeshAnimation.h"
#include "skinmesh/SkinMeshBase.h"
#include "skinmesh/SkinMeshMgr.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

// A root with one bone frame and a triangle skinned to it.
const char* const kModel = "xof 0303txt 0032\nFrame Root {\n Frame Arm { }\n"
                           " Mesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n"
                           "  XSkinMeshHeader { 1; 1; 1; }\n"
                           "  SkinWeights { \"Arm\"; 3; 0,1,2; 1.0,1.0,1.0; "
                           "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; }\n }\n}\n";

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

void CheckTerminated(const char* text, size_t size) {
    Check(std::memchr(text, 0, size) != nullptr);
}

int CachedEntries() {
    int n = 0;
    for (const FileCacheManager::Entry& e : g_FileCache.m_Cache)
        n += e.used ? 1 : 0;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool prepared = [] {
        const std::filesystem::path& dir =
            fuzz::PrepareDataDirectory({"models/fuzz/animations", "models/common"});
        std::ofstream(dir / "models/fuzz/fuzz.x", std::ios::binary) << kModel;
        g_bTrackAllocations = true;
        return true;
    }();
    (void)prepared;
    fuzz::WriteInput("models/fuzz/animations/animations_desc.txt", data, size);
    fuzz::WriteInput("models/fuzz/sockets.txt", data, size);
    fuzz::WriteInput("models/common/fuzz.txt", data, size);
    const int cached = CachedEntries();
    g_Debug.ClearAllocations();

    {
        ESkinMesh owner;
        Check(g_SkinMeshMgr.LoadSkinMesh("models\\fuzz\\fuzz.x", &owner, false));
        ESkinMeshBase* base = owner.m_pSkinMeshBase;
        Check(base && base->m_iNumAnimationsDesc >= 0 && base->m_iNumAnimationsDesc <= 1000);
        for (int i = 0; i < base->m_iNumAnimationsDesc; ++i)
            CheckTerminated(base->m_pAnimationsDesc[i]->szName, sizeof base->m_pAnimationsDesc[i]->szName);
        for (const strSkinMeshSocket* s = base->m_pSockets; s; s = s->pNext) {
            CheckTerminated(s->szName, sizeof s->szName);
            CheckTerminated(s->szNodeName, sizeof s->szNodeName);
            Check(s->szName[0] != 0 && s->pNode == nullptr);
        }
        // The description of the first line's name, if any, reaches an animation.
        strSkinMeshAnimation anim;
        if (base->m_iNumAnimationsDesc > 0)
            std::memcpy(anim.szName, base->m_pAnimationsDesc[0]->szName, sizeof anim.szName);
        base->ApplyAnimationDesc(&anim);
        std::strcpy(anim.szName, "fuzz");
        g_SkinMeshMgr.ReadStandardParams(&anim);
        g_SkinMeshMgr.ReleaseSkinMesh(base);
        Check(g_SkinMeshMgr.Base(ESkinMeshMgr::MAX_BASES - 1) == nullptr);
    }

    for (const char* label :
         {"ESkinMeshBase", "strSkinMeshSocket", "AnimationDescEntry", "D3DXFRAME_DERIVED"})
        Check(g_Debug.GetAllocationCount(label) == 0);
    Check(CachedEntries() == cached);
    return 0;
}
