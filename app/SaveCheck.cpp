/*
 * Reads save blocks through a Walk in bounded chunks, adding each chunk to g_BytesRead and
 * latching the first problem so later reads do nothing. U32 assembles little-endian bytes, Floats
 * refuses non-numbers, and strings are bounded by their room.
 */
#include "app/SaveCheck.h"

#include <cmath>

#include "app/FileHelpers.h"

namespace savecheck {

void Walk::Bytes(void* to, uint64_t n) {
    if (m_pProblem) return;
    uint8_t scratch[512];
    auto* out = static_cast<uint8_t*>(to);
    while (n > 0) {
        // For example, n = 1300 reads 512, 512 and 276. A null target reads into the scratch and
        // discards it.
        const size_t chunk = n < sizeof scratch ? size_t(n) : sizeof scratch;
        uint8_t* into = out ? out : scratch;
        if (std::fread(into, 1, chunk, m_f) != chunk) {
            m_pProblem = kEndsEarly;
            return;
        }
        g_BytesRead += uint32_t(chunk);
        if (out) out += chunk;
        n -= chunk;
    }
}

uint8_t Walk::Byte() {
    uint8_t b = 0;
    Bytes(&b, 1);
    return b;
}

uint32_t Walk::U32() {
    uint8_t b[4] = {};
    Bytes(b, 4);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void Walk::Floats(float* to, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t bits = U32();
        std::memcpy(&to[i], &bits, 4);
        if (m_pProblem) {
            to[i] = 0;
            continue;
        }
        if (!std::isfinite(to[i])) Refuse(kNoNumber);
    }
}

void Walk::CheckPosition(const math::Vec3& v) {
    // The negated test also catches NaN. 2e6 is beyond reach; infinity or NaN is no number.
    for (float c : {v.x, v.y, v.z})
        if (!(std::fabs(c) <= kWorldReach)) Refuse(std::isfinite(c) ? kBeyondReach : kNoNumber);
}

void Walk::Position(math::Vec3& v) {
    Vec(v);
    if (!m_pProblem) CheckPosition(v);
}

void Walk::Orient(orientation& o) {
    float q[4], m[16];
    Floats(q, 4);
    Floats(m, 16);
    o.quaternion = {q[0], q[1], q[2], q[3]};
    std::memcpy(o.matrix.m, m, sizeof m);
    Vec(o.forward);
    Vec(o.right);
    Vec(o.up);
}

void Walk::String(char* text, uint32_t room) {
    const uint32_t length = U32();
    if (!text || room == 0) {
        Skip(length);
        return;
    }
    // Length 300 into room 256 keeps 255 and skips 45; the zero fill terminates the text.
    const uint32_t kept = length < room - 1 ? length : room - 1;
    std::memset(text, 0, room);
    Bytes(text, kept);
    Skip(length - kept);
    if (m_pProblem) text[0] = 0;
}

void Walk::Name(uint32_t room) {
    const uint32_t length = U32();
    if (m_pProblem) return;
    // The terminator needs a byte: in room 64 a length of 63 passes and 64 is refused.
    if (length >= room) {
        Refuse(kNameTooLong);
        return;
    }
    Skip(length);
}

void Reader::Text64(char* text, uint32_t room) {
    char image[64] = {};
    m_walk.Bytes(image, sizeof image);
    image[sizeof image - 1] = 0;
    std::memset(text, 0, room);
    std::memcpy(text, image, room < sizeof image ? room : sizeof image);
    // The text is cut to 63 characters, then to room - 1, so room must be at least 1.
    text[room - 1] = 0;
}

} // namespace savecheck
