/*
 * Converts object records and their sub-blocks to and from fixed-size byte images, with each field
 * at a set offset, for the save I/O. Each record's fields are listed once as (offset, member)
 * pairs in an X-macro. The same list expands into a writer and a reader. For the object record it
 * also expands into a table of spans that the compiler checks against the image size. The
 * object-record and Bezier writers zero the image first. Readers fill only the listed fields and
 * then terminate their fixed strings.
 */
#include <cstring>

#include "app/SaveIo.h"
#include "world/ObjectRecord.h"

namespace {

// Each (offset, member) pair becomes a span whose width comes from the member's declared type, so
// changing a field's type changes what the check below measures.
#define ZT_OBJECT_SPAN(offset, member) saveio::Span{offset, saveio::Width<decltype(ObjectRecord::member)>()},
constexpr saveio::Span kObjectSpans[] = {ZT_OBJECT_RECORD_IMAGE(ZT_OBJECT_SPAN)};
#undef ZT_OBJECT_SPAN
// Stops the build when a field runs past the image or lies out of order, so a new member needs an
// offset after the one before it and inside IMAGE_SIZE.
static_assert(saveio::Fits(kObjectSpans, ObjectRecord::IMAGE_SIZE),
              "object record fields must lie in order inside the 6784-byte image");

// Written by hand to match the sub-record list below, including the 4-byte slots at 4 and 8 that
// the list leaves out, so the check covers every byte up to 216, where fSpeedFactor ends.
constexpr saveio::Span kSubRecordSpans[] = {
    {0, 1},   {4, 4},   {8, 4},   {12, 4},  {16, 8},  {24, 8},  {32, 8},  {40, 8},  {48, 12}, {60, 116},
    {176, 1}, {177, 1}, {178, 1}, {179, 1}, {184, 8}, {192, 8}, {200, 4}, {204, 4}, {208, 4}, {212, 4}};
static_assert(saveio::Fits(kSubRecordSpans, ObjectSubRecord::IMAGE_SIZE));

} // namespace

// One expansion serves both directions: field is an ImageWriter in the writer and an ImageReader
// in the reader, so the two cannot disagree on an offset.
#define ZT_OBJECT_FIELD(offset, member) field(offset, r.member);

void WriteObjectImage(const ObjectRecord& r, uint8_t* image) {
    // Zeroing first makes every byte that no field covers, such as the padding between fields,
    // come out as 0.
    std::memset(image, 0, ObjectRecord::IMAGE_SIZE);
    const saveio::ImageWriter field{image};
    ZT_OBJECT_RECORD_IMAGE(ZT_OBJECT_FIELD)
}

// Only listed fields are overwritten; any member missing from the list keeps what out held before.
void ReadObjectImage(const uint8_t* image, ObjectRecord* out) {
    ObjectRecord& r = *out;
    const saveio::ImageReader field{image};
    ZT_OBJECT_RECORD_IMAGE(ZT_OBJECT_FIELD)
}

#undef ZT_OBJECT_FIELD

void ObjectRecord::Clear() {
    // Built once by value-initialization; assigning it over this resets every member without a
    // field-by-field list.
    static const ObjectRecord kCreated{};
    *this = kCreated;
}

namespace {

// The sound record's fields, for a const record (writing) or not (reading).
template <class Sound, class Field> void SoundFields(Sound& s, const Field& field) {
    // The pointer, file name, range and condition go to offsets 0, 4, 260 and 264; one function
    // serves both writing and reading, so the order cannot drift.
    field(0, s.pSound);
    field(4, s.szFileName);
    field(260, s.fRange);
    field(264, s.szCondition);
}

} // namespace

void ObjectSound::WriteImage(uint8_t* image) const {
    SoundFields(*this, saveio::ImageWriter{image});
}

void ObjectSound::ReadImage(const uint8_t* image) {
    SoundFields(*this, saveio::ImageReader{image});
    // A string from the image that fills its array has no terminator of its own; forcing the last
    // byte to 0 keeps later string reads inside the array.
    szFileName[sizeof szFileName - 1] = 0;
    szCondition[sizeof szCondition - 1] = 0;
}

// Bytes 142 and 143 lie between fields; the writer's memset leaves them 0.
#define ZT_BEZIER_MOVING_IMAGE(X)                                                                            \
    X(0, bActive)                                                                                            \
    X(1, bStartWhenLoaded)                                                                                   \
    X(2, bFlag2)                                                                                             \
    X(3, bLoops)                                                                                             \
    X(4, szStartNode)                                                                                        \
    X(136, dwLapLimit)                                                                                       \
    X(140, bFlag140)                                                                                         \
    X(141, bPlaceAtStart)                                                                                    \
    X(144, dFirstLapPause)                                                                                   \
    X(152, dLaterLapPause)

void BezierMovingParams::WriteImage(uint8_t* image) const {
    std::memset(image, 0, IMAGE_SIZE);
    const saveio::ImageWriter field{image};
    ZT_BEZIER_MOVING_IMAGE(ZT_IMAGE_FIELD)
}

void BezierMovingParams::ReadImage(const uint8_t* image) {
    const saveio::ImageReader field{image};
    ZT_BEZIER_MOVING_IMAGE(ZT_IMAGE_FIELD)
    szStartNode[sizeof szStartNode - 1] = 0;
}

// The node pointers (4 and 8) are not listed: the zeroed image keeps them 0
// and reading leaves them for the relinking.
#define ZT_SUB_RECORD_IMAGE(X)                                                                               \
    X(0, bMoving)                                                                                            \
    X(12, dwSampleIndex)                                                                                     \
    X(16, dDistanceInNode)                                                                                   \
    X(24, dDistanceInSegment)                                                                                \
    X(32, dSpeed)                                                                                            \
    X(40, dProgress)                                                                                         \
    X(48, vPosition)                                                                                         \
    X(60, Orientation)                                                                                       \
    X(176, bPauseInNode)                                                                                     \
    X(177, bStopAtEnd)                                                                                       \
    X(178, bStopMarked)                                                                                      \
    X(179, bLapPause)                                                                                        \
    X(184, dNodePauseTime)                                                                                   \
    X(192, dLapPauseTime)                                                                                    \
    X(200, dwLapCounter)                                                                                     \
    X(204, dwSpeedMode)                                                                                      \
    X(208, fSpeedModeValue)                                                                                  \
    X(212, fSpeedFactor)

// Generates the sub-record's image writer and reader from the list above, whose layout
// kSubRecordSpans checks.
ZT_DEFINE_RECORD_IMAGE(ObjectSubRecord, ZT_SUB_RECORD_IMAGE)
