// The texture registry: records by name and id, their device textures, the
// companions a described texture brings, the mesh and skinned-mesh users,
// texture animation and the binding of a record to the sampler stages.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Debug.h"
#include "app/FileHelpers.h"
#include "app/Options.h"
#include "app/VideoConfig.h"
#include "platform/gfx/TextureFiles.h"
#include "platform/os/Os.h"
#include "render/Mesh.h"
#include "render/Renderer.h"
#include "render/TextureGeneration.h"
#include "skinmesh/SkinMesh.h"
#include "world/Engine.h"

namespace {

// The file that stands for a path in high quality: "wall.dds" gives
// "wall_high.dds" when that file exists.
std::string HighVariant(const char* path) {
    // Works on the last four characters whatever they are, so "a.tga" gives "a_high.tga". A path
    // of four characters or fewer comes back unchanged, and so does any path whose variant is not
    // on disk.
    const size_t n = std::strlen(path);
    if (n < 5) return path;
    std::string high = std::string(path, n - 4) + "_high" + (path + n - 4);
    return os::FileExists(high) ? high : std::string(path);
}

// "x.dds" -> "x_normal.dds".
std::string NormalTwinName(const char* name) {
    // Splits before the last four characters. The callers here check first that the name has at
    // least five characters.
    const size_t n = std::strlen(name);
    return std::string(name, n - 4) + "_normal" + (name + n - 4);
}

// FreeRecords raises it before it frees anything, and TextureRecordsGeneration reads it. It starts
// at 0 and wraps as any uint32_t does.
uint32_t g_dwTextureGeneration = 0;

bool Loaded(const strtexture* t) {
    return t && (t->pTexture || t->pCubeTexture);
}

} // namespace

// Strips everything up to the last backslash. For names longer than three characters it overwrites
// the last three with "dds" unless they already read tga or dds, so "maps\\rock.bmp" gives
// "rock.dds". The result lives in one static buffer that the next call overwrites, so callers copy
// it at once; a null name gives a zero-length result.
const char* NormalizeTextureName(const char* name) {
    // Longer than the record's field by one, so that an over-long name is
    // seen as such.
    static char buffer[strtexture::NAME + 1];
    buffer[0] = 0;
    if (!name) return buffer;
    const char* slash = std::strrchr(name, '\\');
    CopyCut(buffer, slash ? slash + 1 : name);
    const size_t n = std::strlen(buffer);
    if (n > 3 && StrCmpNoCase(buffer + n - 3, "tga") != 0 && StrCmpNoCase(buffer + n - 3, "dds") != 0)
        std::memcpy(buffer + n - 3, "dds", 3);
    return buffer;
}

// A linear, case-insensitive scan of the record list, counted in m_dwNameLookups. NewRecord puts
// new records at the front, so of two records with one name the newer is found. The name is
// compared as given.
strtexture* ERenderer::FindTexture(const char* name) const {
    if (!name) return nullptr;
    ++m_dwNameLookups;
    for (strtexture* t = m_pTextures; t; t = t->next) {
        if (StrCmpNoCase(t->szName, name) == 0) return t;
    }
    return nullptr;
}

// The fourth argument is unused. The m_pFreeTextures scan stops at the first null slot and
// compares the raw name, not the normalised one. Anything not found there goes through
// LoadTexture, which normalises the name and may create a record.
uint32_t ERenderer::GetTextureIdByName(const char* name, int reduce, int high, int) {
    if (!name) return 0;
    // A record whose file failed to load answers 0 here as it does below.
    for (const strtexture* t : m_pFreeTextures) {
        if (!t) break;
        if (StrCmpNoCase(t->szName, name) == 0) return t->bMissing ? 0 : t->id;
    }
    const strtexture* t = LoadTexture(name, reduce, high, 0);
    return t && !t->bMissing ? t->id : 0;
}

void ERenderer::SetTexture(uint32_t stage, uint32_t id) {
    const strtexture* t = GetTexture(id);
    if (!t || !g_pD3DInterface) return;
    // A record whose image is missing empties the stage rather than leave
    // the previous texture on it.
    g_pD3DInterface->SetTexture(stage, t->pTexture);
}

// Unlike SetTexture, an unknown id clears the stage instead of leaving it as it was.
void ERenderer::BindTextureOrNone(uint32_t stage, uint32_t id) {
    if (!g_pD3DInterface) return;
    const strtexture* t = GetTexture(id);
    g_pD3DInterface->SetTexture(stage, t ? t->pTexture : nullptr);
}

// A name already recorded returns its record. A file that exists neither at its registered path
// nor under the normalised name returns null, and LoadTexture is never reached, so no record is
// made, nothing is logged and the engine does not quit.
strtexture* ERenderer::PreloadTexture(const char* name, int reduce, int high) {
    if (!name) return nullptr;
    char normalized[strtexture::NAME + 1];
    CopyCut(normalized, NormalizeTextureName(name));
    if (strtexture* found = FindTexture(normalized)) return found;
    const strtexturepaths* p = FindTexturePath(normalized);
    if (!os::FileExists(p ? p->szPath : normalized)) return nullptr;
    return LoadTexture(name, reduce, high, 0);
}

// Returns the existing record for the normalised name, or creates one. It returns null when no id
// is free, or when the name or path is too long, in which case the engine is first told to quit. A
// missing file, or one that is neither .tga nor .dds, still gets a record marked bMissing and
// without a device texture, and the engine is told to quit. Later lookups then find that record
// instead of retrying.
strtexture* ERenderer::LoadTexture(const char* name, int reduce, int high, int cube) {
    if (!name) return nullptr;
    char normalized[strtexture::NAME + 1];
    CopyCut(normalized, NormalizeTextureName(name));
    if (strtexture* found = FindTexture(normalized)) return found;
    // Looks for ".tga" anywhere in the name as passed, before normalisation.
    const bool tga = StrStrNoCase(name, ".tga") != 0;

    if (!HasFreeId()) {
        g_Console.Print("MAX_TEXTURES hit!");
        return nullptr;
    }

    const strtexturepaths* p = FindTexturePath(normalized);
    const char* path = p ? p->szPath : normalized;
    // Lines name a texture without a registered path as the data wrote it:
    // the normalised name can differ from it ("passwd" looks for "pasdds").
    const std::string shown = QuotedInput(p ? p->szPath : name);
    // A name or path that does not fit the record is never opened: it counts
    // as a missing file.
    if (std::strlen(normalized) >= size_t(strtexture::NAME) ||
        std::strlen(path) >= size_t(strtexture::NAME)) {
        g_Console.Print3("Texture ", shown.c_str(), " does not exist!");
        ErrorLog(shown.c_str(), nullptr);
        ErrorLog("Texture does not exist!", nullptr);
        g_Engine.Quit();
        return nullptr;
    }
    if (raporttextures) {
        char line[strtexture::NAME + 16];
        std::snprintf(line, sizeof line, "texture %s", normalized);
        ErrorLog(line, "!textures.txt");
    }

    strtexture* t = NewRecord();
    if (p) {
        gfx::ImageInfo info;
        if (gfx::GetImageInfoFromFile(p->szPath, &info) == gfx::Result::Ok) {
            t->dwWidth = info.Width;
            t->dwHeight = info.Height;
            t->dwFormat = uint32_t(info.Format);
        }
        t->desc = p->desc;
        t->bDoNotRender = p->desc.bDoNotRender;
        t->fFrameTime = p->desc.fAnimationSpeed;
        t->bPlaying = 1;
    }
    CopyCut(t->szPath, path);
    bool failed = false;
    if (!os::FileExists(path)) {
        g_Console.Print3("Texture ", shown.c_str(), " does not exist!");
        ErrorLog(shown.c_str(), nullptr);
        ErrorLog("Texture does not exist!", nullptr);
        failed = true;
    } else if (!EndsWithNoCase(path, ".tga") && !EndsWithNoCase(path, ".dds")) {
        ErrorLog(path, nullptr);
        ErrorLog("Bad Format!", nullptr);
        failed = true;
    }
    t->bCube = cube ? 1 : 0;
    t->bTga = tga ? 1 : 0;
    t->bReduce = reduce ? 1 : 0;
    t->bHigh = high ? 1 : 0;
    t->bMissing = failed ? 1 : 0;
    if (!failed) {
        CreateTexture(t, p);
        g_Debug.AddAllocation("Texture");
        if (extractusedtextures) ExtractTextureFile(t);
    } else {
        g_Engine.Quit();
    }
    CopyCut(t->szName, normalized);
    return t;
}

// Id 0 is never handed out, so 0 can mean no texture; ids run from 1 to MAX_TEXTURES - 1.
bool ERenderer::HasFreeId() const {
    for (uint32_t id = 1; id < MAX_TEXTURES; ++id)
        if (!m_pTextureIds[id]) return true;
    return false;
}

// Takes the lowest free id: with ids 1 and 2 taken and 3 free, the record gets 3. The record goes
// to the front of both the linked list and m_pTextureOrder, whose entries shift up by one. Returns
// null when every id is in use.
strtexture* ERenderer::NewRecord() {
    uint32_t id = 1;
    while (id < MAX_TEXTURES && m_pTextureIds[id])
        ++id;
    if (id >= MAX_TEXTURES) return nullptr;
    strtexture* t = new strtexture();
    g_Debug.AddAllocation("strtexture");
    t->next = m_pTextures;
    if (m_pTextures) m_pTextures->prev = t;
    m_pTextures = t;
    t->id = id;
    m_pTextureIds[id] = t;
    std::memmove(m_pTextureOrder + 1, m_pTextureOrder, m_dwTextureCount * sizeof *m_pTextureOrder);
    m_pTextureOrder[0] = t;
    ++m_dwTextureCount;
    return t;
}

// A bare record holding the name as given, with no device texture or description; null when no id
// is free.
strtexture* ERenderer::AddTextureRecord(const char* name) {
    strtexture* t = NewRecord();
    if (t) CopyCut(t->szName, name);
    return t;
}

// Without a device nothing loads and the record keeps null textures. Cube records ignore bHigh and
// never look for the high variant. The loader's error text is printed only when neither texture
// came into being.
void ERenderer::CreateTexture(strtexture* t, const strtexturepaths* p) {
    if (!g_pD3DInterface) return;
    const bool priority = p && p->desc.bPriority;
    gfx::TextureLoad load;
    std::string error;
    if (t->bCube) {
        load.skipTopLevels = t->bReduce && !priority ? 2 : 0;
        gfx::CreateCubeTextureFromFile(g_pD3DInterface, t->szPath, load, &t->pCubeTexture, nullptr, &error);
    } else {
        // The reduced load drops two top levels unless the file is exempt or
        // the high variant is asked for.
        const std::string file = t->bHigh ? HighVariant(t->szPath) : std::string(t->szPath);
        load.skipTopLevels = !t->bHigh && t->bReduce && !priority ? 2 : 0;
        gfx::CreateTextureFromFile(g_pD3DInterface, file.c_str(), load, &t->pTexture, nullptr, &error);
    }
    if (!Loaded(t) && !error.empty()) g_Console.Print(error.c_str());
}

// Copies the file into "!textures" under the record's name with the path's extension: name
// "rock.dds" with path "data\\rock.tga" gives "!textures\\rock.tga". Paths containing "misc" in
// any case are skipped.
void ERenderer::ExtractTextureFile(const strtexture* t) const {
    if (StrStrNoCase(t->szPath, "misc")) return;
    char dest[strtexture::NAME + 16];
    std::snprintf(dest, sizeof dest, "!textures\\%s", t->szName);
    const size_t n = std::strlen(dest), k = std::strlen(t->szPath);
    if (n >= 4 && k >= 4) std::memcpy(dest + n - 4, t->szPath + k - 4, 4);
    os::CreateDirectory("!textures");
    os::CopyFile(t->szPath, dest, true);
}

// A described normal map always replaces the layer's current one. Without one, an existing normal
// map is kept; otherwise the "_normal" twin is loaded, but only if it has a registered path.
// Returns the layer's normal map, or null for a null layer.
strtexture* ERenderer::LoadNormalMap(const char* describedNormal, strtexture* layer) {
    if (!layer) return nullptr;
    if (describedNormal && describedNormal[0]) return layer->pNormal = LoadTexture(describedNormal, 0, 0, 0);
    if (layer->pNormal || std::strlen(layer->szName) < 5) return layer->pNormal;
    const std::string twin = NormalTwinName(layer->szName);
    if (FindTexturePath(twin.c_str())) layer->pNormal = LoadTexture(twin.c_str(), 0, 0, 0);
    return layer->pNormal;
}

// Fills name with the normalised file name, or with one fixed name for every mesh when
// LoadOneLevelTextureOnly is set. TextureLevel 0 loads the high variant; any other level loads
// reduced.
strtexture* ERenderer::LoadMeshTexture(const char* fileName, char (&name)[strtexture::NAME + 1]) {
    CopyCut(name, LoadOneLevelTextureOnly ? "doopa_do_edytora.tga" : NormalizeTextureName(fileName));
    return LoadTexture(name, TextureLevel != 0, TextureLevel == 0, 0);
}

// Each call adds a node, even for a mesh and subset already listed, both to the record's list and
// to m_MeshUsers, where UnlinkMesh finds it. hadUsers is read before the node goes in, so
// companions and frames load only for the record's first user of either kind.
uint32_t ERenderer::LoadMeshTextures(const char* fileName, EMesh* mesh, uint32_t subset) {
    if (!fileName) return 0;
    char name[strtexture::NAME + 1];
    strtexture* t = LoadMeshTexture(fileName, name);
    if (!t) return 0;
    const bool hadUsers = t->pMeshes || t->pSkinMeshes;
    strlistameshy* node = new strlistameshy();
    g_Debug.AddAllocation("strlistameshy");
    node->m_hObject = mesh ? mesh->m_hObject : nullptr;
    node->pMesh = mesh;
    node->dwSubset = subset;
    node->next = t->pMeshes;
    if (t->pMeshes) t->pMeshes->prev = node;
    t->pMeshes = node;
    m_MeshUsers[mesh].emplace_back(t, node);
    if (mesh && !mesh->m_hObject) g_Console.Print2("No mesh m_hObject! ", mesh->m_szFileName);
    if (!hadUsers) LoadFirstMeshUserTextures(t, name, fileName);
    return t->id;
}

// Registers no user, so a later LoadMeshTextures still sees no users and runs the companion
// loading again; there LoadTexture finds the records already made.
void ERenderer::PreloadMeshTextures(const char* fileName) {
    if (!fileName) return;
    char name[strtexture::NAME + 1];
    strtexture* t = LoadMeshTexture(fileName, name);
    // A record with users has had its companions loaded by the first.
    if (t && !t->pMeshes && !t->pSkinMeshes) LoadFirstMeshUserTextures(t, name, fileName);
}

// Without a registered path for the name it prints two lines and loads nothing. Frames load
// reduced unless TextureLevel is 0, each with the described normal map or its twin. Frames and
// their normal maps stay out of the render lists, and any frame marks the record animated and
// playing.
void ERenderer::LoadFirstMeshUserTextures(strtexture* t, const char* name, const char* fileName) {
    const strtexturepaths* p = FindTexturePath(name);
    if (!p) {
        g_Console.Print2(t->szName, " Nie p");
        g_Console.Print2("sname: ", fileName);
        return;
    }
    LoadCompanions(t, p, TextureLevel, false);
    for (int k = 0; k < int(p->dwFrames); ++k) {
        strtexture* frame = LoadTexture(p->pFrames[k], TextureLevel != 0, 0, 0);
        LoadNormalMap(p->desc.szNormal, frame);
        g_Debug.AddAllocation("Texture");
        // Slot k holds animation frame k + 1; frame 0 is the record's own image, as
        // BindTextureStages reads them.
        t->pFrames[k] = frame;
        if (frame) frame->bDoNotRender = 1;
        if (frame && frame->pNormal) frame->pNormal->bDoNotRender = 1;
    }
    if (p->dwFrames) {
        t->dwFrameCount = p->dwFrames;
        t->bPlaying = 1;
        t->bAnimated = 1;
    }
}

// Normal map, multitexture layers (static meshes only), detail, lava,
// add-water, grow and environment cube of a texture's first user; all of
// them stay out of the render lists.
void ERenderer::LoadCompanions(strtexture* t, const strtexturepaths* p, uint32_t quality, bool skinned) {
    // The quality level decides how the normal map loads: 2 loads it reduced, 0 loads its high
    // variant, and other values load it plain. Filled slots are kept, except the described normal
    // map, which is looked up again and replaces the current one.
    const TextureDescription& d = p->desc;
    // Marks a loaded companion so the render lists skip it, and passes null through.
    auto companion = [](strtexture* c) {
        if (c) c->bDoNotRender = 1;
        return c;
    };
    if (d.szNormal[0]) {
        t->pNormal = companion(LoadTexture(d.szNormal, quality == 2, quality == 0, 0));
    } else if (std::strlen(t->szName) >= 5 && !t->pNormal) {
        const std::string twin = NormalTwinName(t->szName);
        if (FindTexturePath(twin.c_str()))
            t->pNormal = companion(LoadTexture(twin.c_str(), quality == 2, quality == 0, 0));
    }
    if (!skinned) {
        struct Layer {
            const char* file;
            strtexture** slot;
            float density;
        };
        const Layer layers[] = {{d.szMultitextureR, &t->pMultitextureR, d.fMultitextureDensityR},
                                {d.szMultitextureG, &t->pMultitextureG, d.fMultitextureDensityG},
                                {d.szMultitextureB, &t->pMultitextureB, d.fMultitextureDensityB}};
        for (const Layer& l : layers) {
            if (!l.file[0] || *l.slot) continue;
            *l.slot = companion(LoadTexture(l.file, 0, 0, 0));
            t->bHasMultitexture = 1;
            // Each layer takes the described normal map, or its own twin when none is described.
            companion(LoadNormalMap(d.szNormal, *l.slot));
        }
    }
    if (d.szDetail[0] && !t->pDetail) t->pDetail = companion(LoadTexture(d.szDetail, 0, 0, 0));
    if (!skinned && d.szLava[0] && !t->pLava) t->pLava = companion(LoadTexture(d.szLava, 0, 0, 0));
    if (d.szAddWater[0] && !t->pAddWater)
        t->pAddWater = companion(LoadTexture(d.szAddWater, 0, 0, skinned ? 1 : 0));
    if (d.szGrow[0] && !t->pGrow)
        t->pGrow = companion(LoadTexture(d.szGrow, skinned ? 0 : quality != 0, 0, 0));
    if (d.szEnvironmental[0] && !t->pEnvironment)
        t->pEnvironment = companion(LoadTexture(d.szEnvironmental, TextureLevel != 0, 0, 1));
}

// Levels follow FilterLevel here. A skin mesh and subset already listed get the id back without a
// second node.
uint32_t ERenderer::LoadSkinMeshTextures(const char* fileName, ESkinMesh* skinMesh, uint32_t subset) {
    if (!fileName) return 0;
    char name[strtexture::NAME + 1];
    CopyCut(name, NormalizeTextureName(fileName));
    strtexture* t = LoadTexture(name, FilterLevel != 0, FilterLevel == 0, 0);
    if (!t) {
        g_Console.Print("CreateTexture failed");
        return 0;
    }
    for (const strlistaskinmeshy* n = t->pSkinMeshes; n; n = n->next) {
        if (n->pSkinMesh == skinMesh && n->dwSubset == subset) return t->id;
    }
    const bool hadUsers = t->pMeshes || t->pSkinMeshes;
    strlistaskinmeshy* node = new strlistaskinmeshy();
    g_Debug.AddAllocation("strlistaskinmeshy");
    node->m_hObject = skinMesh ? skinMesh->m_hObject : nullptr;
    node->pSkinMesh = skinMesh;
    node->dwSubset = subset;
    node->next = t->pSkinMeshes;
    if (t->pSkinMeshes) t->pSkinMeshes->prev = node;
    t->pSkinMeshes = node;
    m_SkinMeshUsers[skinMesh].emplace_back(t, node);
    if (skinMesh && !skinMesh->m_hObject) g_Console.Print("No skinmesh m_hObject!");
    if (!hadUsers) LoadFirstSkinMeshUserTextures(t, name, fileName);
    return t->id;
}

void ERenderer::PreloadSkinMeshTextures(const char* fileName) {
    if (!fileName) return;
    char name[strtexture::NAME + 1];
    CopyCut(name, NormalizeTextureName(fileName));
    // Goes through PreloadTexture, so a file not on disk gives no record and no error.
    strtexture* t = PreloadTexture(name, FilterLevel != 0, FilterLevel == 0);
    // A record with users has had its companions loaded by the first.
    if (t && !t->pMeshes && !t->pSkinMeshes) LoadFirstSkinMeshUserTextures(t, name, fileName);
}

void ERenderer::LoadFirstSkinMeshUserTextures(strtexture* t, const char* name, const char* fileName) {
    const strtexturepaths* p = FindTexturePath(name);
    if (!p) {
        g_Console.Print2(t->szName, " Nie p");
        g_Console.Print2("sname: ", fileName);
        return;
    }
    LoadCompanions(t, p, FilterLevel, true);
}

namespace {
// Takes an owner's nodes out of the user lists of their records.
template <class Owner, class Node>
void UnlinkUsers(std::unordered_map<const Owner*, std::vector<std::pair<strtexture*, Node*>>>& users,
                 const Owner* owner, Node* strtexture::*head, const char* tag) {
    // An owner with no entry changes nothing. Each node is taken out of its record's doubly linked
    // list, moving the record's head through the member pointer when the node is first, and is
    // then deleted; the owner's entry is erased last.
    const auto found = users.find(owner);
    if (found == users.end()) return;
    for (auto [t, n] : found->second) {
        (n->prev ? n->prev->next : t->*head) = n->next;
        if (n->next) n->next->prev = n->prev;
        delete n;
        g_Debug.RemoveAllocation(tag);
    }
    users.erase(found);
}
} // namespace

void ERenderer::UnlinkMesh(EMesh* mesh) {
    if (mesh) UnlinkUsers(m_MeshUsers, mesh, &strtexture::pMeshes, "strlistameshy");
}

void ERenderer::UnlinkSkinMesh(ESkinMesh* skinMesh) {
    if (skinMesh) UnlinkUsers(m_SkinMeshUsers, skinMesh, &strtexture::pSkinMeshes, "strlistaskinmeshy");
}

uint32_t TextureRecordsGeneration() {
    return g_dwTextureGeneration;
}

// Raises the generation first, then deletes every record with its user nodes and device textures
// and clears its id slot, so NewRecord starts again from id 1. track decides whether g_Debug hears
// of the frees. Entries of m_pTextureOrder stay in place; only m_dwTextureCount is reset.
void ERenderer::FreeRecords(bool track) {
    ++g_dwTextureGeneration;
    while (strtexture* t = m_pTextures) {
        m_pTextures = t->next;
        while (strlistameshy* n = t->pMeshes) {
            t->pMeshes = n->next;
            delete n;
            if (track) g_Debug.RemoveAllocation("strlistameshy");
        }
        while (strlistaskinmeshy* n = t->pSkinMeshes) {
            t->pSkinMeshes = n->next;
            delete n;
            if (track) g_Debug.RemoveAllocation("strlistaskinmeshy");
        }
        if (t->pTexture || t->pCubeTexture) {
            if (t->pTexture) t->pTexture->Release();
            if (t->pCubeTexture) t->pCubeTexture->Release();
            if (track) g_Debug.RemoveAllocation("Texture");
        }
        m_pTextureIds[t->id] = nullptr;
        delete t;
        if (track) g_Debug.RemoveAllocation("strtexture");
    }
    m_MeshUsers.clear();
    m_SkinMeshUsers.clear();
    m_dwTextureCount = 0;
    ClearRenderLists();
    for (strtexture*& t : m_pFreeTextures)
        t = nullptr;
    m_pDefaultTexture = nullptr;
}

void ERenderer::ReleaseTextures() {
    FreeRecords(true);
}

// With DrawTextures off and a default texture set, stage 0 gets the default instead of the
// record's image, but animation frames still bind their own image.
void ERenderer::BindTextureStages(strtexture* T, bool bindNormalMap) {
    if (!T || !g_pD3DInterface) return;
    gfx::Device* d = g_pD3DInterface;
    auto image = [&](const strtexture* r) {
        return DrawTextures || !m_pDefaultTexture ? r->pTexture : m_pDefaultTexture;
    };
    const strtexture* S = T;
    if (!T->bAnimated) {
        d->SetTexture(0, image(T));
    } else {
        // The animation steps at the first binding of a frame only, however
        // many passes bind the texture.
        if (T->bPlaying && T->dwSteppedFrame != m_dwFrame) {
            T->dwSteppedFrame = m_dwFrame;
            T->fFrameTimer += m_fFrameTime;
            // Frame 0 is the record's image and frames 1 to dwFrameCount come from pFrames, so
            // three frames run 0, 1, 2, 3, 0. Time past fFrameTime is dropped when the timer
            // resets.
            if (T->fFrameTimer > T->fFrameTime) {
                ++T->dwCurrentFrame;
                T->fFrameTimer = 0.0f;
                if (T->dwCurrentFrame > T->dwFrameCount) T->dwCurrentFrame = 0;
            }
        }
        if (T->dwCurrentFrame == 0) {
            d->SetTexture(0, image(T));
        } else {
            // A frame number beyond the slots, or an empty slot, returns before stage 0 is bound,
            // leaving both stages as they were.
            const strtexture* frame = T->dwCurrentFrame <= uint32_t(strtexturepaths::MAX_FRAMES)
                                          ? T->pFrames[T->dwCurrentFrame - 1]
                                          : nullptr;
            if (!frame) return;
            d->SetTexture(0, frame->pTexture);
            S = frame;
        }
    }
    if (S->pNormal && bindNormalMap) {
        d->SetTexture(1, S->pNormal->pTexture);
        return;
    }
    // Otherwise, when a normal map is wanted and the texture has neither multitexture nor the
    // additive mark, the missing map is reported through PrintRepeated keyed by the record. Stage
    // 1 then gets the shown frame's colour image.
    if (T->bHasMultitexture || T->desc.bAdditive || !bindNormalMap) return;
    g_Console.PrintRepeated(T, T->szName, kNoNormalMap);
    d->SetTexture(1, S->pTexture);
}

namespace {
// Looks up the name as given, without normalising it, and prints notFound followed by the name on
// a miss.
strtexture* FindAnimated(const char* name, const char* notFound) {
    if (!name) return nullptr;
    strtexture* t = g_Renderer.FindTexture(name);
    if (!t) g_Console.Print2(notFound, name);
    return t;
}
} // namespace

// Keeps the current frame and timer, so AnimationPlay resumes where the pause left off.
void AnimationPause(const char* name) {
    if (strtexture* t = FindAnimated(name, "AnimationPause: not found ")) t->bPlaying = 0;
}

// Also returns to frame 0, the record's own image, and clears the timer.
void AnimationStop(const char* name) {
    if (strtexture* t = FindAnimated(name, "AnimationStop: not found ")) {
        t->bPlaying = 0;
        t->fFrameTimer = 0.0f;
        t->dwCurrentFrame = 0;
    }
}

void AnimationPlay(const char* name) {
    if (strtexture* t = FindAnimated(name, "AnimationPlay: not found ")) t->bPlaying = 1;
}
