// The check every block of a saved game passes before a load changes
// anything: the load reads the file into memory, each block's owner walks its
// block there with a Walk, and only a file whose every block is whole and
// holds values a game can hold is applied. A refused file leaves the running
// game as it was.
//
// A Walk reads the encodings of the save blocks (little-endian; bool and
// byte 1 byte, 32-bit values 4, vector three floats, orientation 116 bytes
// of floats, string u32 length + bytes, object reference 12 bytes) and keeps
// the first problem it meets; after one, every further read is a no-op.
// Reader is a field visitor over a Walk, with the members of the save
// blocks' field lists, so a block that lists its fields once is checked by
// the same list it is read with.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/Orientation.h"
#include "platform/math/Types.h"

struct ObjectRecord;

namespace savecheck {

// No world reaches this far from its origin: a saved position past it (or
// one that is no number) is damage, not a place, and would put the object
// where no collision or drawing works.
inline constexpr float kWorldReach = 1.0e6f;

// Why a block is refused; the load's line reads "the <block> block <why>".
inline constexpr const char* kEndsEarly = "ends early";
inline constexpr const char* kNoNumber = "holds a value that is no number";
inline constexpr const char* kBeyondReach = "holds a position beyond the world's reach";
inline constexpr const char* kNameTooLong = "holds a name longer than its field";
// Of the last block: the blocks end before the file does, as when a write
// was lost and the rest of the file moved up.
inline constexpr const char* kFollowedByMore = "is followed by bytes no block holds";

class Walk {
  public:
    explicit Walk(std::FILE* f) : m_f(f) {}

    // n bytes into `to` (read past when null).
    void Bytes(void* to, uint64_t n);
    void Skip(uint64_t n) { Bytes(nullptr, n); }
    uint8_t Byte();
    uint32_t U32();
    // n floats, each a number.
    void Floats(float* to, uint32_t n);
    float F32() {
        float v = 0;
        Floats(&v, 1);
        return v;
    }
    // Three floats, each a number.
    void Vec(math::Vec3& v) { Floats(v.data(), 3); }
    // A vector that is a place in the world.
    void Position(math::Vec3& v);
    void Orient(orientation& o);
    // A counted string; the bytes that fit `room` (terminated) go to `text`
    // when given.
    void String(char* text = nullptr, uint32_t room = 0);
    // A counted string that its reader takes only whole: refused when it
    // does not fit `room` with its terminator.
    void Name(uint32_t room);
    // Notes a position read some other way.
    void CheckPosition(const math::Vec3& v);
    void Refuse(const char* why) {
        if (!m_pProblem) m_pProblem = why;
    }

    // Null while everything read was whole and sound.
    const char* Problem() const { return m_pProblem; }
    bool Sound() const { return !m_pProblem; }
    std::FILE* File() const { return m_f; }

  private:
    std::FILE* m_f;
    const char* m_pProblem = nullptr;
};

// The save blocks' field visitor over a Walk: fills the fields as the
// blocks' reader does, so that a field list that branches on what it read
// walks the same way; an object reference is read past and left null.
class Reader {
  public:
    static constexpr bool kReading = true;
    explicit Reader(Walk& walk) : m_walk(walk) {}
    void Bool(bool& b) { b = m_walk.Byte() != 0; }
    void Byte(uint8_t& b) { b = m_walk.Byte() != 0 ? 1 : 0; }
    void U32(uint32_t& v) { v = m_walk.U32(); }
    void I32(int32_t& v) { v = int32_t(m_walk.U32()); }
    void F32(float& v) { v = m_walk.F32(); }
    void F64(double& v) { v = double(m_walk.F32()); }
    void Vec(math::Vec3& v) { m_walk.Vec(v); }
    void Orient(orientation& o) { m_walk.Orient(o); }
    void String(char* text, uint32_t room) { m_walk.String(text, room); }
    // Refused when it does not fit; the text is read past.
    void Name(char*, uint32_t room) { m_walk.Name(room); }
    void Text64(char* text, uint32_t room);
    void Raw(void* p, uint32_t n) { m_walk.Bytes(p, n); }
    bool Whole() const { return m_walk.Sound(); }

  private:
    Walk& m_walk;
};

// An object reference: its PESEL is read past and the reference left null.
inline void Ref(Reader& in, ObjectRecord*& h) {
    uint8_t pesel[12];
    in.Raw(pesel, sizeof pesel);
    h = nullptr;
}

} // namespace savecheck
