/*
 * Holds the stored video options and the video-memory measures that pick their defaults.
 * ReadVideoConfig measures total local video memory first, so that SetVideoDefaults, which it
 * falls back to, can choose by memory class. It then loads the fixed-order option block, and
 * WriteVideoConfig saves the same block in the same order. SetVideoDefaults ends by writing the
 * file. The reader, the writer and the defaults share the globals below.
 */
#include "app/VideoConfig.h"

#include <algorithm>
#include <cstdio>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/FileHelpers.h"
#include "app/Options.h"
#include "platform/gfx/Device.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/Os.h"

bool OptionMV01 = true;
bool OptionMV08 = false;
bool OptionMV16 = true;
bool OptionMV06 = true;
bool OptionAlwaysOn = true;
bool OptionMV05 = true;
bool OptionMV20 = true;
bool OptionMV22 = true;
bool OptionMV21 = true;
bool UsePS20 = false;
uint32_t FilterLevel = 0;
uint32_t ShadowMapLevel = 0;
uint32_t TextureLevel = 0;
uint32_t WaterTextureLevel = 0;

bool NoLightMode = false;
bool AntialiasingSupported = false;
bool PixelShader20 = false;
bool PixelShader30 = false;
bool DepthFormatFound = false;

uint32_t g_dwTotalVideoMemoryMB = 0;
uint32_t g_dwVideoMemoryClass = 0;

gfx::Interface* g_pD3D = nullptr;

namespace {

// Saturates rather than wraps: 5 GiB of bytes becomes 0xFFFFFFFF, so the megabyte figure derived
// from it tops out at 4095.
uint32_t Clamp32(uint64_t bytes) {
    return uint32_t(std::min<uint64_t>(bytes, 0xFFFFFFFFu));
}

void MeasureVideoMemory() {
    // The shift by 20 turns bytes into MB: 268,435,456 bytes give 256 MB, which is class 1.
    g_dwTotalVideoMemoryMB = QueryTotalVideoMemory() >> 20;
    g_dwVideoMemoryClass = VideoMemoryClass(g_dwTotalVideoMemoryMB);
}

uint32_t ReadLevel(std::FILE* f) {
    uint32_t v = 0;
    FileRead32(f, &v);
    // Any stored value above 2 reads as 2, so a stored 7 gives level 2.
    return std::min<uint32_t>(v, 2);
}

} // namespace

namespace {
// Local video memory in bytes, the total or the free amount; 0 in
// reduced-render mode or without an adapter.
uint32_t QueryVideoMemory(bool total) {
    if (SimpleRender || !g_pD3D) return 0;
    uint64_t totalBytes = 0, freeBytes = 0;
    g_pD3D->QueryVideoMemory(&totalBytes, &freeBytes);
    // Only the requested figure is clamped and returned; the other is dropped.
    return Clamp32(total ? totalBytes : freeBytes);
}
} // namespace

uint32_t QueryLocalVideoMemory() {
    return QueryVideoMemory(false);
}

uint32_t QueryTotalVideoMemory() {
    return QueryVideoMemory(true);
}

uint32_t VideoMemoryClass(uint32_t mb) {
    // 261 MB and up is class 0, 130 to 260 MB is class 1, and anything lower, including 0 from
    // reduced-render mode, is class 2.
    if (mb >= 261) return 0;
    if (mb >= 130) return 1;
    return 2;
}

bool ReadVideoConfig() {
    MeasureVideoMemory();
    const long long size = os::FileSize(VIDEO_CFG_FILE);
    // A negative size is taken as a missing file, which is not reported; it still falls through to
    // the defaults.
    if (size >= 0 && size != VIDEO_CFG_SIZE) {
        g_Console.Printf("%s: %lld bytes, not the %u of its layout: the defaults are written", VIDEO_CFG_FILE,
                         size, VIDEO_CFG_SIZE);
    }
    // 35 bytes is a 4-byte version, ten bools, four 4-byte levels and five more bools, assuming
    // one byte per bool.
    if (size == VIDEO_CFG_SIZE) {
        os::File opened(os::OpenFile(VIDEO_CFG_FILE, "rb"));
        if (std::FILE* f = opened.get()) {
            uint32_t version = 0;
            FileRead32(f, &version);
            // The fields must be read in exactly WriteVideoConfig's order. One field out of place
            // shifts every later field.
            if (version == VIDEO_CFG_VERSION) {
                FileReadBool(f, &DrawAnimatedShadows);
                FileReadBool(f, &DrawNotImportant);
                FileReadBool(f, &DrawShadows);
                FileReadBool(f, &OptionMV01);
                FileReadBool(f, &OptionMV08);
                FileReadBool(f, &OptionMV16);
                FileReadBool(f, &SimpleRender);
                FileReadBool(f, &OptionMV06);
                FileReadBool(f, &OptionAlwaysOn);
                FileReadBool(f, &OptionMV05);
                FilterLevel = ReadLevel(f);
                ShadowMapLevel = ReadLevel(f);
                TextureLevel = ReadLevel(f);
                WaterTextureLevel = ReadLevel(f);
                FileReadBool(f, &DrawGrass);
                FileReadBool(f, &OptionMV20);
                FileReadBool(f, &UsePS20);
                FileReadBool(f, &OptionMV22);
                FileReadBool(f, &OptionMV21);
                opened.Close();
                // Whatever the file stored, this option comes out true after a successful read.
                OptionAlwaysOn = true;
                return true;
            }
            g_Console.Printf("%s: version %u, not %u: the defaults are written", VIDEO_CFG_FILE, version,
                             VIDEO_CFG_VERSION);
            opened.Close();
        }
    }
    SetVideoDefaults();
    return false;
}

void SetVideoDefaults() {
    // The class is worked out again from the stored MB, so calling this without a new measurement
    // reuses the last one.
    g_dwVideoMemoryClass = VideoMemoryClass(g_dwTotalVideoMemoryMB);
    UsePS20 = false;
    DrawShadows = true;
    OptionMV01 = true;
    DrawAnimatedShadows = true;
    DrawNotImportant = true;
    OptionMV08 = false;
    OptionMV16 = true;
    SimpleRender = false;
    OptionMV06 = true;
    OptionAlwaysOn = true;
    OptionMV05 = true;
    switch (g_dwVideoMemoryClass) {
    case 0:
        FilterLevel = ShadowMapLevel = TextureLevel = WaterTextureLevel = 0;
        break;
    // For example, 200 MB gives filter level 2, shadow-map and water levels 1, texture level 0,
    // and no animated shadows.
    case 1:
        DrawAnimatedShadows = false;
        FilterLevel = 2;
        ShadowMapLevel = 1;
        WaterTextureLevel = 1;
        TextureLevel = 0;
        break;
    default:
        DrawAnimatedShadows = false;
        FilterLevel = ShadowMapLevel = TextureLevel = WaterTextureLevel = 2;
        // The least-memory class also turns off shadows, the cube shadow targets, post-processing,
        // the reduced path option and the water reflection.
        DrawShadows = OptionMV01 = OptionMV16 = OptionMV06 = OptionMV05 = false;
        break;
    }
    WriteVideoConfig();
}

void WriteVideoConfig() {
    os::AtomicFile file(VIDEO_CFG_FILE);
    std::FILE* f = file.File();
    // The field order here must match ReadVideoConfig's, giving 35 bytes in all.
    FileWrite32(f, VIDEO_CFG_VERSION);
    FileWriteBool(f, DrawAnimatedShadows);
    FileWriteBool(f, DrawNotImportant);
    FileWriteBool(f, DrawShadows);
    FileWriteBool(f, OptionMV01);
    FileWriteBool(f, OptionMV08);
    FileWriteBool(f, OptionMV16);
    FileWriteBool(f, SimpleRender);
    FileWriteBool(f, OptionMV06);
    FileWriteBool(f, OptionAlwaysOn);
    FileWriteBool(f, OptionMV05);
    FileWrite32(f, FilterLevel);
    FileWrite32(f, ShadowMapLevel);
    FileWrite32(f, TextureLevel);
    FileWrite32(f, WaterTextureLevel);
    FileWriteBool(f, DrawGrass);
    FileWriteBool(f, OptionMV20);
    FileWriteBool(f, UsePS20);
    FileWriteBool(f, OptionMV22);
    FileWriteBool(f, OptionMV21);
    if (!file.Commit())
        g_Console.Print3(VIDEO_CFG_FILE, " could not be written and stays as it was: ", file.Error().c_str());
}

void EDebug::OnDeviceCreated() {
    // Records free memory, not total, at the moment the device exists.
    m_dwVideoMemoryAtCreation = QueryLocalVideoMemory();
}
