/*
 * Holds the renderer's global instance and its members that draw nothing: start-up registration of
 * the texture files, their descriptions and substitutes; world open and close; the flash slots;
 * and two text reports over the scanned file list. The destructor frees the records, then the file
 * list, then the substitutes, with no debug counting. AddFlash writes a flash and UpdateFlashes
 * ages every slot by m_fFrameTime each frame, setting m_bAnyFlash while any is lit.
 */
#include "render/Renderer.h"

#include <cstdio>
#include <cstring>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Debug.h"
#include "app/FileHelpers.h"
#include "app/Options.h"
#include "platform/os/Os.h"
#include "render/SkyShadowMap.h"
#include "world/Engine.h"

ERenderer g_Renderer;

ERenderer::~ERenderer() {
    // At process exit the debug tracker may be gone already: nothing is
    // counted here.
    FreeRecords(false);
    ReleaseTexturePaths();
    ReleaseTextureSubstitutes(false);
}

void ERenderer::ReleaseTextureSubstitutes(bool counted) {
    // The head is unlinked before it is deleted, so the list never points at freed memory;
    // counting is skipped when the debug tracker may already be gone.
    while (strtexturesubstitutes* s = m_pSubstitutes) {
        m_pSubstitutes = s->next;
        delete s;
        if (counted) g_Debug.RemoveAllocation("strtexturesubstitutes");
    }
}

void ERenderer::ReleaseTexturePaths() {
    while (strtexturepaths* p = m_pTexturePaths) {
        m_pTexturePaths = p->next;
        // pFrames stays null for a file with no animation frames, and delete[] of null does
        // nothing.
        delete[] p->pFrames;
        delete p;
    }
}

void ERenderer::Init() {
    ScanTextureDirectory(".", false);
    LoadAllTextureDescriptions();
    LinkTextureTwins();
    // The list belongs to the data directory the renderer starts in, read
    // again at each start rather than kept from another one.
    LoadTextureSubstitutes();
}

void ERenderer::InitWorld() {
    m_bWorldReady = true;
    g_SkyShadowMap.Reset();
    ClearRenderLists();
    // A missing "bialy.tga" leaves the default texture null rather than failing the world open.
    const strtexture* white = LoadTexture("bialy.tga", 0, 0, 0);
    m_pDefaultTexture = white ? white->pTexture : nullptr;
}

void ERenderer::EndWorld() {
    m_bWorldReady = false;
    g_SkyShadowMap.EndWorld();
    m_pDefaultTexture = nullptr;
}

void ERenderer::AddFlash(const float* position) {
    if (!position) return;
    int slot = 0;
    // Takes the slot with the least time left, so an expired slot (time 0) is reused first. With
    // times 0.05, 0, 0.08 the second slot wins; ties keep the lower index.
    for (int i = 1; i < MAX_FLASHES; ++i) {
        if (m_Flashes[i].fTime < m_Flashes[slot].fTime) slot = i;
    }
    std::memcpy(m_Flashes[slot].vPosition, position, sizeof m_Flashes[slot].vPosition);
    m_Flashes[slot].fTime = FLASH_TIME;
}

void ERenderer::UpdateFlashes() {
    m_bAnyFlash = 0;
    for (Flash& f : m_Flashes) {
        f.fTime -= m_fFrameTime;
        if (f.fTime < 0.0f) {
            f.fTime = 0.0f;
            // An expired flash is parked at the default height of -1e9, far below the world.
            f.vPosition[1] = -1e9f;
        } else {
            m_bAnyFlash = 1;
        }
    }
}

void ERenderer::WriteUndefinedTextures() const {
    os::File opened(os::OpenFile("UndefinedTextures.txt", "wb"));
    std::FILE* f = opened.get();
    if (!f) return;
    WriteLine(f, "Textures not defined in scripts:", 256);
    WriteLine(f, "", 256);
    for (const strtexturepaths* p = m_pTexturePaths; p; p = p->next) {
        // Lists only files that no description script named.
        if (!p->bDescribed) WriteLine(f, p->szPath, int(sizeof p->szPath));
    }
    opened.Close();
}

void ERenderer::WriteDoubleTextures() const {
    os::File opened(os::OpenFile("DoubleTextures.txt", "wb"));
    std::FILE* f = opened.get();
    if (!f) return;
    WriteLine(f, "Duplicated textures:", 256);
    WriteLine(f, "", 256);
    for (const strtexturepaths* p = m_pTexturePaths; p; p = p->next) {
        bool first = true;
        // Each later file with the same stem, compared without case, is listed under the earlier
        // one. A stem found three times appears twice: under the first file with both others, then
        // under the second with the third.
        for (const strtexturepaths* q = p->next; q; q = q->next) {
            if (StrCmpNoCase(p->szStem, q->szStem) != 0) continue;
            if (first) {
                WriteLine(f, "", 256);
                WriteLine(f, "0: Found duplicated texture:", 256);
                WriteLine(f, p->szPath, int(sizeof p->szPath));
                first = false;
            }
            WriteLine(f, q->szPath, int(sizeof q->szPath));
        }
    }
    opened.Close();
}
