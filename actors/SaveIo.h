// The save blocks of the player, the items, the weapon manager and the
// characters list their fields once, as a function template over one of two
// visitors: the writer puts each field into the file, the reader takes it
// from the file. A reader fills a scratch copy, and the caller applies the
// copy only when Whole() says every field was there: a cut file never leaves
// a half-read record in the running world.
//
// Encodings (little-endian, as the shared binary helpers write them): bool =
// 1 byte 0/1; 32-bit values = 4 bytes; a double is written as a float and
// widened on reading; vector = three floats; orientation = 116 bytes
// (quaternion, matrix, three axes); string = u32 length + the bytes; a fixed
// text = exactly 64 bytes of the character array, its terminator and zeros.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/FileHelpers.h"
#include "app/Orientation.h"
#include "platform/math/Types.h"
#include "world/ObjectApi.h"

namespace saveio {

constexpr uint32_t kFixedText = 64;

class Writer {
  public:
    static constexpr bool kReading = false;
    explicit Writer(std::FILE* f) : m_f(f) {}
    void Bool(bool& b) { FileWriteBool(m_f, b); }
    void Byte(uint8_t& b) { FileWriteBool(m_f, b != 0); }
    void U32(uint32_t& v) { FileWrite32(m_f, v); }
    void I32(int32_t& v) { FileWrite32(m_f, v); }
    void F32(float& v) { FileWrite32(m_f, v); }
    void F64(double& v) { FileWrite32(m_f, float(v)); }
    void Vec(math::Vec3& v) { FileWriteVector(m_f, v.data()); }
    void Orient(orientation& o) { FileWriteOrientation(m_f, &o); }
    // A terminated text of the given room.
    void String(char* text, uint32_t room) {
        char safe[1024];
        FileWriteString(m_f, Terminated(text, room, safe, sizeof safe));
    }
    // The first 64 bytes of a text of at least that room, written raw: what
    // follows the terminator is written as zeros.
    void Text64(char* text, uint32_t room) {
        char image[kFixedText] = {};
        std::memcpy(image, text, room < kFixedText ? room : kFixedText);
        image[kFixedText - 1] = 0;
        const size_t n = std::strlen(image);
        std::memset(image + n, 0, kFixedText - n);
        FileWriteBytes(m_f, image, kFixedText);
    }
    void Raw(void* p, uint32_t n) { FileWriteBytes(m_f, p, n); }
    // An engine object by its 12-byte PESEL, zeros for none.
    void Ref(ObjectRecord*& h) { FileWritePesel(m_f, h); }
    std::FILE* File() const { return m_f; }

  private:
    static const char* Terminated(const char* text, uint32_t room, char* copy, size_t copyRoom) {
        if (std::memchr(text, 0, room)) return text;
        const size_t n = room < copyRoom - 1 ? room : copyRoom - 1;
        std::memcpy(copy, text, n);
        copy[n] = 0;
        return copy;
    }
    std::FILE* m_f;
};

class Reader {
  public:
    static constexpr bool kReading = true;
    explicit Reader(std::FILE* f) : m_f(f) {}
    void Bool(bool& b) {
        uint8_t v = 0;
        FileReadBytes(m_f, &v, 1);
        b = v != 0;
    }
    void Byte(uint8_t& b) {
        uint8_t v = 0;
        FileReadBytes(m_f, &v, 1);
        b = v != 0 ? 1 : 0;
    }
    void U32(uint32_t& v) { FileRead32(m_f, &v); }
    void I32(int32_t& v) { FileRead32(m_f, &v); }
    void F32(float& v) { FileRead32(m_f, &v); }
    void F64(double& v) {
        float narrow = float(v);
        FileRead32(m_f, &narrow);
        v = double(narrow);
    }
    void Vec(math::Vec3& v) { FileReadVector(m_f, v.data()); }
    void Orient(orientation& o) { FileReadOrientation(m_f, &o); }
    void String(char* text, uint32_t room) {
        if (!FileReadString(m_f, text, room)) m_bShort = true;
    }
    void Text64(char* text, uint32_t room) {
        char image[kFixedText] = {};
        FileReadBytes(m_f, image, kFixedText);
        image[kFixedText - 1] = 0;
        std::memset(text, 0, room);
        std::memcpy(text, image, room < kFixedText ? room : kFixedText);
        text[room - 1] = 0;
    }
    void Raw(void* p, uint32_t n) { FileReadBytes(m_f, p, n); }
    // The live object of the PESEL read, null for none.
    void Ref(ObjectRecord*& h) { FileReadPesel(m_f, &h); }
    std::FILE* File() const { return m_f; }
    // Every field so far was in the file.
    bool Whole() const { return !m_bShort && !std::feof(m_f) && !std::ferror(m_f); }

  private:
    std::FILE* m_f;
    bool m_bShort = false;
};

// Gathers where each field of a record lies, so that a record read into a
// scratch copy can be taken field by field into the live one: the same field
// list run over both gives the same fields in the same order.
class Collector {
  public:
    static constexpr bool kReading = false;
    void Bool(bool& b) { Add(&b, sizeof b); }
    void Byte(uint8_t& b) { Add(&b, 1); }
    void U32(uint32_t& v) { Add(&v, 4); }
    void I32(int32_t& v) { Add(&v, 4); }
    void F32(float& v) { Add(&v, 4); }
    void F64(double& v) { Add(&v, sizeof v); }
    void Vec(math::Vec3& v) { Add(&v, sizeof v); }
    void Orient(orientation& o) { Add(&o, sizeof o); }
    void String(char* text, uint32_t room) { Add(text, room); }
    void Text64(char* text, uint32_t room) { Add(text, room); }
    void Raw(void* p, uint32_t n) { Add(p, n); }
    void Ref(ObjectRecord*& h) { Add(&h, sizeof h); }
    // Copies every field of `from` into the same field here.
    void TakeFrom(const Collector& from) const {
        for (size_t i = 0; i < m_Fields.size() && i < from.m_Fields.size(); ++i)
            if (m_Fields[i].n == from.m_Fields[i].n && m_Fields[i].p != from.m_Fields[i].p)
                std::memmove(m_Fields[i].p, from.m_Fields[i].p, m_Fields[i].n);
    }

  private:
    struct Field {
        void* p;
        size_t n;
    };
    void Add(void* p, size_t n) { m_Fields.push_back({p, n}); }
    std::vector<Field> m_Fields;
};

} // namespace saveio
