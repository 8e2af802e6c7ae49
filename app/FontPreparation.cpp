#include "app/FontPreparation.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "app/TTFont.h"
#include "platform/os/Os.h"

namespace fontprep {
namespace {

constexpr uint32_t kFaces = 3;
constexpr int kProcessorsNeeded = 2;

struct Face {
    std::string family;
    int height = 0;
    PreparedFace made;
};

struct Slot {
    bool drawn = false;
    std::string file; // of the face it was drawn from
    int height = 0;
    EFont::Slot tables;
    image::Image glyphs;
};

struct Preparation {
    std::thread worker;
    Face faces[kFaces];
    Slot slots[kFaces]; // by TrueType index: 1 and 2 are drawn
    // Waits for the worker once; after it the records are the main thread's.
    void Join() {
        if (worker.joinable()) worker.join();
    }
    ~Preparation() { Join(); }
};

// Touched by the main thread only, but for the records the worker fills
// before it is joined.
Preparation g_Preparation;
bool g_Started = false;

void Prepare(Preparation* p) {
    for (uint32_t i = 0; i < kFaces; ++i) {
        Face& f = p->faces[i];
        f.made.face = font::Face::Create(f.family.c_str(), f.height, TTFont::WEIGHT);
        if (f.made.face) f.made.atlas = f.made.face->AtlasImage();
    }
    for (uint32_t i = 1; i < kFaces; ++i) {
        const font::Face* face = p->faces[i].made.face.get();
        if (!face) continue;
        Slot& s = p->slots[i];
        s.tables.Reset();
        s.tables.dwWidth = EFont::SlotWidth(face);
        s.tables.dwHeight = EFont::TEXTURE_HEIGHT;
        EFont::DrawSlot(face, s.tables, s.glyphs);
        s.file = face->File();
        s.height = face->PixelHeight();
        s.drawn = true;
    }
}

} // namespace

void Start(float scaleY) {
    // Alone on one processor, this thread would only take turns with the
    // main thread and delay the logo: the fonts are then built in place.
    if (g_Started || os::AllowedProcessors() < kProcessorsNeeded) return;
    g_Started = true;
    Preparation& p = g_Preparation;
    for (uint32_t i = 0; i < kFaces; ++i) {
        p.faces[i].family = TTFont::Family(i);
        p.faces[i].height = TTFont::FontHeight(i, scaleY);
    }
    try {
        p.worker = std::thread(Prepare, &p);
    } catch (const std::system_error&) {
        // No thread: the fonts are built in place.
    }
}

void Stop() {
    Preparation& p = g_Preparation;
    p.Join();
    for (uint32_t i = 0; i < kFaces; ++i) {
        p.faces[i] = Face();
        p.slots[i] = Slot();
    }
    g_Started = false;
}

bool TakeFace(uint32_t index, const char* family, int height, PreparedFace* out) {
    Preparation& p = g_Preparation;
    if (!g_Started || index >= kFaces || !family) return false;
    p.Join();
    Face& f = p.faces[index];
    if (!f.made.face || f.family != family || f.height != height) return false;
    *out = std::move(f.made);
    f.made = PreparedFace();
    return true;
}

bool TakeSlot(uint32_t ttIndex, const font::Face* face, EFont::Slot& slot, image::Image* glyphs) {
    Preparation& p = g_Preparation;
    if (!g_Started || ttIndex >= kFaces || !face) return false;
    p.Join();
    Slot& s = p.slots[ttIndex];
    if (!s.drawn || s.file != face->File() || s.height != face->PixelHeight() ||
        s.tables.dwWidth != slot.dwWidth || s.tables.dwHeight != slot.dwHeight) {
        return false;
    }
    std::copy(std::begin(s.tables.u0), std::end(s.tables.u0), slot.u0);
    std::copy(std::begin(s.tables.u1), std::end(s.tables.u1), slot.u1);
    std::copy(std::begin(s.tables.v0), std::end(s.tables.v0), slot.v0);
    std::copy(std::begin(s.tables.v1), std::end(s.tables.v1), slot.v1);
    std::copy(std::begin(s.tables.x0), std::end(s.tables.x0), slot.x0);
    std::copy(std::begin(s.tables.x1), std::end(s.tables.x1), slot.x1);
    std::copy(std::begin(s.tables.top), std::end(s.tables.top), slot.top);
    std::copy(std::begin(s.tables.bottom), std::end(s.tables.bottom), slot.bottom);
    std::copy(std::begin(s.tables.ink), std::end(s.tables.ink), slot.ink);
    *glyphs = std::move(s.glyphs);
    s = Slot();
    return true;
}

} // namespace fontprep
