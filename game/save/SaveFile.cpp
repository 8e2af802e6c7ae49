/*
 * Builds and checks the save file's bytes. The Append functions build a file in a vector in order:
 * header, then each block behind its u32 length, then the CRC, all integers little-endian. Reading
 * goes through Cursor, which bounds-checks before every read and, at the first fault, fills the
 * caller's Problem with the part, what is wrong and the byte. ParseHeader stops after the header.
 * Parse also frames the 20 blocks in turn, then requires the CRC to be the last four bytes and to
 * match everything before it.
 */
#include "game/save/SaveFile.h"

#include <zlib.h>

#include <cstring>
#include <iterator>

#include "platform/os/Os.h"

namespace savefile {

namespace {

// Walks forward through a byte buffer. Each read checks Room first, so m_at never passes m_size
// and m_size - m_at cannot wrap.
class Cursor {
  public:
    Cursor(const uint8_t* bytes, size_t size, Problem* problem)
        : m_p(bytes), m_size(size), m_problem(problem) {}

    // Little-endian: bytes 01 02 00 00 give 513.
    bool U32(const char* part, uint32_t* v) {
        if (!Room(part, 4)) return false;
        *v = uint32_t(m_p[m_at]) | uint32_t(m_p[m_at + 1]) << 8 | uint32_t(m_p[m_at + 2]) << 16 |
             uint32_t(m_p[m_at + 3]) << 24;
        m_at += 4;
        return true;
    }
    // A counted string that must fit `room` with its terminator.
    bool String(const char* part, uint32_t room, std::string* out) {
        uint32_t n = 0;
        if (!U32(part, &n)) return false;
        // The string must leave room for a terminator: with room 40, a 39-byte title reads and a
        // 40-byte one is refused, reported at its length field.
        if (n >= room) return Fail(part, "is longer than its field", m_at - 4);
        if (!Room(part, n)) return false;
        out->assign(reinterpret_cast<const char*>(m_p + m_at), n);
        m_at += n;
        return true;
    }
    bool Bytes(const char* part, void* to, size_t n) {
        if (!Room(part, n)) return false;
        std::memcpy(to, m_p + m_at, n);
        m_at += n;
        return true;
    }
    // A block's frame: its length, then that many bytes.
    bool Frame(const char* part, savefile::Frame* frame) {
        // Marked as a block first so that a cut-short or too-long length field is reported as that
        // block's fault; cleared once the frame fits.
        m_problem->block = true;
        uint32_t n = 0;
        if (!U32(part, &n)) return false;
        if (n > m_size - m_at) return Fail(part, "is longer than the file", m_at - 4);
        m_problem->block = false;
        frame->at = m_at;
        frame->size = n;
        m_at += n;
        return true;
    }
    bool Fail(const char* part, const char* what, size_t at) {
        m_problem->part = part;
        m_problem->what = what;
        m_problem->at = at;
        return false;
    }
    size_t At() const { return m_at; }

  private:
    bool Room(const char* part, size_t n) { return n <= m_size - m_at || Fail(part, "ends early", m_size); }

    const uint8_t* m_p;
    size_t m_size;
    size_t m_at = 0;
    Problem* m_problem;
};

uint32_t Crc(const uint8_t* bytes, size_t size) {
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes at most 4 GB a call.
    while (size > 0) {
        // Fed in 1 GB pieces so each length fits zlib's uInt; a 3 GB buffer takes three calls.
        const uInt n = uInt(size < 0x40000000u ? size : 0x40000000u);
        crc = crc32(crc, bytes, n);
        bytes += n;
        size -= n;
    }
    return uint32_t(crc);
}

} // namespace

void LocalTimeBytes(uint8_t out[TIME_BYTES]) {
    const os::CalendarTime t = os::LocalTime();
    const int fields[] = {t.year, t.month, t.dayOfWeek, t.day, t.hour, t.minute, t.second, t.milliseconds};
    for (size_t i = 0; i < std::size(fields); ++i) {
        // Each field becomes a little-endian u16: 300 gives bytes 44 and 1, and bits above 16 are
        // lost.
        out[2 * i] = uint8_t(fields[i]);
        out[2 * i + 1] = uint8_t(fields[i] >> 8);
    }
}

void AppendU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

void AppendHeader(std::vector<uint8_t>& out, const Header& h) {
    AppendU32(out, h.version);
    AppendU32(out, h.difficulty);
    // Each string is written as a u32 length and its characters with no terminator, in the order
    // ReadHeader reads them back.
    for (const std::string* s : {&h.world, &h.title}) {
        AppendU32(out, uint32_t(s->size()));
        out.insert(out.end(), s->begin(), s->end());
    }
    out.insert(out.end(), h.time, h.time + TIME_BYTES);
}

void AppendBlock(std::vector<uint8_t>& out, const void* bytes, size_t size) {
    AppendU32(out, uint32_t(size));
    const auto* p = static_cast<const uint8_t*>(bytes);
    out.insert(out.end(), p, p + size);
}

void AppendCrc(std::vector<uint8_t>& out) {
    AppendU32(out, Crc(out.data(), out.size()));
}

namespace {

bool ReadHeader(Cursor& in, Header& h, Problem* problem) {
    if (!in.U32("version", &h.version)) return false;
    if (h.version != VERSION) {
        problem->badVersion = true;
        problem->version = h.version;
        // A wrong version ends the read at once, reported at byte 0; the rest of the header is not
        // read.
        return in.Fail("version", "is another version", 0);
    }
    return in.U32("difficulty", &h.difficulty) && in.String("world name", WORLD_ROOM, &h.world) &&
           in.String("title", TITLE_ROOM, &h.title) && in.Bytes("date", h.time, TIME_BYTES);
}

} // namespace

bool ParseHeader(const uint8_t* bytes, size_t size, Header* header, Problem* problem) {
    *problem = {};
    Cursor in(bytes, size, problem);
    return ReadHeader(in, *header, problem);
}

bool Parse(const uint8_t* bytes, size_t size, const char* const blockNames[NUM_BLOCKS], Layout* layout,
           Problem* problem) {
    *problem = {};
    Cursor in(bytes, size, problem);
    if (!ReadHeader(in, layout->header, problem)) return false;
    for (uint32_t i = 0; i < NUM_BLOCKS; ++i)
        if (!in.Frame(blockNames[i], &layout->blocks[i])) return false;
    const size_t crcAt = in.At();
    uint32_t crc = 0;
    if (!in.U32("CRC", &crc)) return false;
    // Trailing bytes are refused before the CRC is compared, so that fault is reported as itself
    // rather than as a mismatch.
    if (in.At() != size) return in.Fail("CRC", "is followed by bytes no block holds", in.At());
    if (crc != Crc(bytes, crcAt)) return in.Fail("CRC", "does not match the file", crcAt);
    return true;
}

} // namespace savefile
