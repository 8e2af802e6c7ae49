// libFuzzer target: any bytes as the objectives block of a saved game. A
// block the load takes must hold only what the game can hold (a line count
// of at most 64, shown lines within it, a slide state of 0..2, numbers that
// are numbers, every text ending inside its field); written again and read
// back it must come back byte for byte; an update and the box hook must then
// run on it. A refused block leaves the objectives as they were.
//
// The seeds (corpus/objectives_block/) are blocks the game writes: empty,
// and a task with a ">" and a tab beside a few wrapped lines.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "game/story/Objective.h"

namespace objectives_block_fuzz {

namespace {

std::vector<uint8_t> Written(Objective& o) {
    std::FILE* f = std::tmpfile();
    if (!f) std::abort();
    o.Save(f);
    std::vector<uint8_t> bytes(size_t(std::ftell(f)));
    std::rewind(f);
    if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    std::fclose(f);
    return bytes;
}

bool Read(Objective& o, const uint8_t* data, size_t size) {
    std::FILE* f = std::tmpfile();
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::rewind(f);
    const bool ok = o.Load(f);
    std::fclose(f);
    return ok;
}

void CheckHeld(const Objective& o) {
    if (o.m_dwLineCount > Objective::MAX_LINES || o.m_dwLinesShown > o.m_dwLineCount || o.m_dwSlideState > 2)
        std::abort();
    if (!std::memchr(o.m_szTaskText, 0, sizeof o.m_szTaskText)) std::abort();
    for (const char* line : o.m_Lines)
        if (!std::memchr(line, 0, Objective::LINE_LEN)) std::abort();
    for (float v :
         {o.m_fKept, o.m_fDisplayTime, o.m_fTextAge, o.m_fPanelOpenTime, o.m_fSlide, o.m_fSinceAddition})
        if (!std::isfinite(v)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto o = std::make_unique<Objective>();
    std::strcpy(o->m_szTaskText, "before");
    if (!Read(*o, data, size)) {
        if (std::strcmp(o->m_szTaskText, "before") != 0 || o->m_dwLineCount != 0) std::abort();
        return 0;
    }
    CheckHeld(*o);
    const std::vector<uint8_t> once = Written(*o);
    auto back = std::make_unique<Objective>();
    if (!Read(*back, once.data(), once.size())) std::abort();
    if (Written(*back) != once) std::abort();
    back->Update();
    back->RenderBox();
    CheckHeld(*back);
    return 0;
}

} // namespace objectives_block_fuzz
