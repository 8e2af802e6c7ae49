// Every save block lists its fields once, as a function template over one of
// the visitors here, so that writing, reading and checking a block run the
// same list. Two forms:
//
// A stream block (Writer, Reader, Collector; savecheck::Reader walks the same
// encodings) takes its fields in order. A Reader fills a scratch copy, and
// the caller applies the copy only when Whole() says every field was there:
// a cut file never leaves a half-read record in the running world. Encodings
// (little-endian, as the binary helpers of FileHelpers.h write them): bool =
// 1 byte 0/1; 32-bit values = 4 bytes; a double is written as a float and
// widened on reading; vector = three floats; orientation = 116 bytes
// (quaternion, matrix, three axes); string = u32 length + the bytes; a fixed
// text = exactly 64 bytes of the character array, its terminator and zeros.
// An object reference (Ref) is the engine world's: it defines Ref for these
// visitors beside its PESEL helpers.
//
// A record image (ImageWriter, ImageReader) puts each field at its pinned
// offset in a buffer of the image's size. Widths are those of the image, not
// of memory: a pointer takes 4 bytes and is written as 0 (and read back as
// null), bool 1 byte 0/1, a double 8, vectors, quaternions, matrices and
// orientations their floats in order, arrays their elements in order, a
// nested record (IMAGE_SIZE, WriteImage, ReadImage) its own image, and a
// plain record without padding (such as a PESEL's three words) its bytes.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <vector>

#include "app/FileHelpers.h"
#include "app/Orientation.h"
#include "platform/math/Types.h"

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
    // A text its reader takes only whole.
    void Name(char* text, uint32_t room) { String(text, room); }
    void Raw(void* p, uint32_t n) { FileWriteBytes(m_f, p, n); }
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
    // A counted text taken only whole: one that does not fit `room` with its
    // terminator is not read and makes the block short, as a cut one does.
    void Name(char* text, uint32_t room) {
        const long at = std::ftell(m_f);
        uint32_t length = 0;
        if (std::fread(&length, 4, 1, m_f) != 1 || length >= room) {
            m_bShort = true;
            return;
        }
        std::fseek(m_f, at, SEEK_SET);
        String(text, room);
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
    void Name(char* text, uint32_t room) { Add(text, room); }
    void Text64(char* text, uint32_t room) { Add(text, room); }
    void Raw(void* p, uint32_t n) { Add(p, n); }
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

// ---- Record images ----------------------------------------------------------

static_assert(std::endian::native == std::endian::little, "images are copied as little-endian values");

// A record without pointers or padding: its bytes are its image on this
// little-endian machine.
template <class T>
concept PlainRecord =
    std::is_class_v<T> && std::is_trivially_copyable_v<T> && std::has_unique_object_representations_v<T>;

// A record with an image of its own, placed whole inside a larger one.
template <class T>
concept NestedImage = requires(const T& c, T& v, uint8_t* p) {
    T::IMAGE_SIZE;
    c.WriteImage(p);
    v.ReadImage(p);
};

template <class T> constexpr size_t Width() {
    if constexpr (std::is_pointer_v<T>)
        return 4;
    else if constexpr (std::is_array_v<T>)
        return std::extent_v<T> * Width<std::remove_extent_t<T>>();
    else if constexpr (NestedImage<T>)
        return T::IMAGE_SIZE;
    else if constexpr (std::is_same_v<T, orientation>)
        return 116;
    else if constexpr (std::is_same_v<T, math::Matrix>)
        return 64;
    else if constexpr (std::is_same_v<T, math::Quat>)
        return 16;
    else if constexpr (std::is_same_v<T, math::Vec3>)
        return 12;
    else {
        static_assert(std::is_arithmetic_v<T> || PlainRecord<T>, "no image form for this type");
        return sizeof(T);
    }
}

template <class T> void Put(uint8_t* p, const T& v) {
    if constexpr (std::is_pointer_v<T>) {
        std::memset(p, 0, 4);
    } else if constexpr (std::is_array_v<T>) {
        using E = std::remove_extent_t<T>;
        if constexpr (std::is_arithmetic_v<E> && !std::is_same_v<E, bool>)
            std::memcpy(p, v, sizeof(T));
        else
            for (size_t i = 0; i < std::extent_v<T>; ++i)
                Put(p + i * Width<E>(), v[i]);
    } else if constexpr (NestedImage<T>) {
        v.WriteImage(p);
    } else if constexpr (std::is_same_v<T, orientation>) {
        Put(p, v.quaternion);
        Put(p + 16, v.matrix);
        Put(p + 80, v.forward);
        Put(p + 92, v.right);
        Put(p + 104, v.up);
    } else if constexpr (std::is_same_v<T, math::Matrix>) {
        Put(p, v.m);
    } else if constexpr (std::is_same_v<T, math::Quat>) {
        const float f[4] = {v.x, v.y, v.z, v.w};
        Put(p, f);
    } else if constexpr (std::is_same_v<T, math::Vec3>) {
        const float f[3] = {v.x, v.y, v.z};
        Put(p, f);
    } else if constexpr (std::is_same_v<T, bool>) {
        *p = v ? 1 : 0;
    } else {
        std::memcpy(p, &v, sizeof(T));
    }
}

template <class T> void Get(const uint8_t* p, T& v) {
    if constexpr (std::is_pointer_v<T>) {
        v = nullptr;
    } else if constexpr (std::is_array_v<T>) {
        using E = std::remove_extent_t<T>;
        if constexpr (std::is_arithmetic_v<E> && !std::is_same_v<E, bool>)
            std::memcpy(v, p, sizeof(T));
        else
            for (size_t i = 0; i < std::extent_v<T>; ++i)
                Get(p + i * Width<E>(), v[i]);
    } else if constexpr (NestedImage<T>) {
        v.ReadImage(p);
    } else if constexpr (std::is_same_v<T, orientation>) {
        Get(p, v.quaternion);
        Get(p + 16, v.matrix);
        Get(p + 80, v.forward);
        Get(p + 92, v.right);
        Get(p + 104, v.up);
    } else if constexpr (std::is_same_v<T, math::Matrix>) {
        Get(p, v.m);
    } else if constexpr (std::is_same_v<T, math::Quat>) {
        float f[4];
        Get(p, f);
        v = {f[0], f[1], f[2], f[3]};
    } else if constexpr (std::is_same_v<T, math::Vec3>) {
        float f[3];
        Get(p, f);
        v = {f[0], f[1], f[2]};
    } else if constexpr (std::is_same_v<T, bool>) {
        // A damaged byte is no bool's representation: any other value reads
        // as set.
        v = *p != 0;
    } else {
        std::memcpy(&v, p, sizeof(T));
    }
}

// The image visitors: field(offset, member) puts the member into the image or
// takes it from there, so one field list serves both directions.
struct ImageWriter {
    uint8_t* image;
    template <class T> void operator()(size_t at, const T& v) const { Put(image + at, v); }
};

struct ImageReader {
    const uint8_t* image;
    template <class T> void operator()(size_t at, T& v) const { Get(image + at, v); }
};

struct Span {
    size_t offset;
    size_t width;
};

// The listed fields lie in order, do not overlap and end inside the image.
template <size_t N> constexpr bool Fits(const Span (&spans)[N], size_t imageSize) {
    for (size_t i = 0; i < N; ++i) {
        if (spans[i].offset + spans[i].width > imageSize) return false;
        if (i + 1 < N && spans[i].offset + spans[i].width > spans[i + 1].offset) return false;
    }
    return true;
}

// A record image through the counted binary helpers. Reading first writes the
// record's own image, so a short read keeps the fields as they were.
template <class Record> void FileWriteImage(std::FILE* f, const Record& record) {
    uint8_t image[Record::IMAGE_SIZE];
    record.WriteImage(image);
    FileWriteBytes(f, image, sizeof image);
}

template <class Record> void FileReadImage(std::FILE* f, Record& record) {
    uint8_t image[Record::IMAGE_SIZE];
    record.WriteImage(image);
    FileReadBytes(f, image, sizeof image);
    record.ReadImage(image);
}

} // namespace saveio

// Defines Record::WriteImage and Record::ReadImage from the record's field
// list FIELDS(X), each entry X(offset, member), run over the image visitors:
// writing zeroes the image first so its padding is defined, reading leaves
// fields that are not listed alone.
#define ZT_IMAGE_FIELD(offset, member) field(offset, member);
#define ZT_DEFINE_RECORD_IMAGE(Record, FIELDS)                                                               \
    void Record::WriteImage(uint8_t* image) const {                                                          \
        std::memset(image, 0, IMAGE_SIZE);                                                                   \
        const saveio::ImageWriter field{image};                                                              \
        FIELDS(ZT_IMAGE_FIELD)                                                                               \
    }                                                                                                        \
    void Record::ReadImage(const uint8_t* image) {                                                           \
        const saveio::ImageReader field{image};                                                              \
        FIELDS(ZT_IMAGE_FIELD)                                                                               \
    }
