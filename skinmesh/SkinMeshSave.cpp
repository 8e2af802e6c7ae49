// The instance's block in a saved game: 1304 bytes of instance state, 493 per
// node, then a word telling whether a ragdoll's block (RagDollSave.cpp)
// follows, and that block. Raw little-endian values at fixed offsets; the
// node count is not stored, so a block fits only a model with the same
// skeleton.
//
// One table of fields (Exchange) serves both directions. Loading reads the
// whole block, the ragdoll's included, into scratch bytes first and applies
// it only when it is whole: every byte there, the ragdoll word 0 or 1, the
// ragdoll's block whole by its counts and, when the caller knows the block's
// length, exactly that many bytes taken. Anything else is refused with a
// console line, and the instance and its ragdoll keep their state.
#include <algorithm>
#include <cstring>
#include <vector>

#include "app/Console.h"
#include "app/FileHelpers.h"
#include "app/SaveIo.h"
#include "skinmesh/RagDoll.h"
#include "skinmesh/SkinMesh.h"

namespace {

constexpr size_t kInstanceSize = ESkinMesh::SAVE_INSTANCE_SIZE;
constexpr size_t kNodeSize = ESkinMesh::SAVE_NODE_SIZE;
constexpr size_t kChannelSize = 208;

// Instance fields.
constexpr size_t kFrameTime = 0, kControllers = 4, kUnsetValues = 52, kTimeSinceDeath = 68,
                 kPoseResetDone = 76, kDeathValues = 77, kChannels = 181, kPosition = 1013,
                 kOrientation = 1025, kScale = 1141, kCreated = 1153, kRadius = 1154, kCameraDistance = 1158,
                 kSpareFloat = 1162, kSpareBounds = 1166, kWorldMin = 1178, kWorldMax = 1190,
                 kSpareByte = 1202, kObjectFlags = 1203, kWorld = 1211, kChannelStates = 1275,
                 kDrawInReducedMode = 1291, kKeepAttached = 1292, kLowPoly = 1293, kTrunkControl = 1294,
                 kAnimationSpeed = 1295, kHeldModel = 1303;
static_assert(kChannels + ESkinMesh::NUM_CHANNELS * kChannelSize == kPosition);
static_assert(kDeathValues + ESkinMesh::NUM_DEATH_VALUES * 8 == kChannels);
static_assert(kHeldModel + 1 == kInstanceSize);
// The spare float and bounds lie between the camera distance and the world box.
static_assert(kCameraDistance + 4 == kSpareFloat && kSpareFloat + 4 == kSpareBounds &&
              kSpareBounds + 12 == kWorldMin);

// Channel fields.
constexpr size_t kChAnimation = 0, kChLoop = 4, kChTimeStep = 8, kChTime = 16, kChFinished = 24,
                 kChBlendTime = 32, kChBlendTimeLeft = 40, kChSpeed = 48, kChNumber = 56, kChLoopCount = 60,
                 kChPrevLoopCount = 64, kChLocalTime = 72, kChName = 80;
static_assert(kChName + sizeof AnimationChannel::szAnimationName == kChannelSize);

// Node fields.
constexpr size_t kNdRagDollPosition = 0, kNdTarget = 12, kNdUpOffset = 24, kNdUpReference = 36,
                 kNdUpAxis = 48, kNdKeepBindPose = 52, kNdBind = 53, kNdDeathLocal = 117, kNdDeathWorld = 181,
                 kNdBlendSource = 245, kNdBlendTarget = 285, kNdLocal = 325, kNdWorld = 389, kNdCurrent = 453;
static_assert(kNdCurrent + 40 == kNodeSize);

template <class Field> void ExchangeChannel(AnimationChannel& c, size_t at, const Field& field) {
    field(at + kChAnimation, c.iAnimation);
    field(at + kChLoop, c.bLoop);
    field(at + kChTimeStep, c.dTimeStep);
    field(at + kChTime, c.dTime);
    field(at + kChFinished, c.bFinished);
    field(at + kChBlendTime, c.dBlendTime);
    field(at + kChBlendTimeLeft, c.dBlendTimeLeft);
    field(at + kChSpeed, c.dSpeed);
    field(at + kChNumber, c.dwChannel);
    field(at + kChLoopCount, c.dwLoopCount);
    field(at + kChPrevLoopCount, c.dwPrevLoopCount);
    field(at + kChLocalTime, c.dLocalTime);
    field(at + kChName, c.szAnimationName);
}

template <class Field> void ExchangePose(SkinMeshPoseKey& k, size_t at, const Field& field) {
    field(at, k.vTranslation);
    field(at + 12, k.qRotation);
    field(at + 28, k.vScale);
}

template <class Field> void ExchangeNode(SkinMeshNode& n, size_t at, const Field& field) {
    field(at + kNdRagDollPosition, n.vRagDollPosition);
    field(at + kNdTarget, n.vTargetPosition);
    field(at + kNdUpOffset, n.vUpOffset);
    field(at + kNdUpReference, n.vUpReference);
    field(at + kNdUpAxis, n.dwUpAxis);
    field(at + kNdKeepBindPose, n.bKeepBindPose);
    field(at + kNdBind, n.mBind);
    field(at + kNdDeathLocal, n.mDeathLocal);
    field(at + kNdDeathWorld, n.mDeathWorld);
    ExchangePose(n.BlendSource, at + kNdBlendSource, field);
    ExchangePose(n.BlendTarget, at + kNdBlendTarget, field);
    field(at + kNdLocal, n.mLocal);
    field(at + kNdWorld, n.mWorld);
    ExchangePose(n.Current, at + kNdCurrent, field);
}

// Reads n bytes, counted like the binary primitives; false when fewer came.
bool ReadWhole(std::FILE* f, void* p, size_t n) {
    const size_t got = n ? std::fread(p, 1, n, f) : 0;
    g_BytesRead += uint32_t(got);
    return got == n;
}

uint32_t Word(const uint8_t* p) {
    uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return v;
}

} // namespace

template <class Field> void ESkinMesh::ExchangeSaveFields(const Field& field) {
    field(kFrameTime, m_fFrameTime);
    for (uint32_t i = 0; i < 2; ++i) {
        field(kControllers + 24 * i, m_AngleControllers[i].dTarget);
        field(kControllers + 24 * i + 8, m_AngleControllers[i].dCurrent);
        field(kControllers + 24 * i + 16, m_AngleControllers[i].dSpeed);
    }
    field(kUnsetValues, m_dUnsetValues);
    field(kTimeSinceDeath, m_dTimeSinceDeath);
    field(kPoseResetDone, m_bRagDollPoseResetDone);
    field(kDeathValues, m_dDeathValues);
    for (uint32_t c = 0; c < NUM_CHANNELS; ++c)
        ExchangeChannel(m_Channels[c], kChannels + kChannelSize * c, field);
    field(kPosition, m_vPosition);
    field(kOrientation, m_Orientation);
    field(kScale, m_vScale);
    field(kRadius, m_fRadius);
    field(kCameraDistance, m_fCameraDistance);
    field(kWorldMin, m_vWorldMin);
    field(kWorldMax, m_vWorldMax);
    field(kObjectFlags, m_dwObjectFlags);
    field(kObjectFlags + 4, m_dwObjectFlags2);
    field(kWorld, m_mWorld);
    field(kChannelStates, m_dwChannelState);
    field(kDrawInReducedMode, m_bDrawInReducedMode);
    field(kKeepAttached, m_bKeepAttachedObjects);
    field(kLowPoly, m_bLowPoly);
    field(kTrunkControl, m_bTrunkControl);
    field(kAnimationSpeed, m_dAnimationSpeed);
    field(kHeldModel, m_bHeldModel);
    for (uint32_t i = 0; i < m_iNumNodes; ++i)
        ExchangeNode(m_pNodes[i], kInstanceSize + kNodeSize * i, field);
}

size_t ESkinMesh::SaveBlockSize() const {
    return kInstanceSize + kNodeSize * m_iNumNodes + 4;
}

void ESkinMesh::SaveGame(std::FILE* f) {
    if (!f) return;
    std::vector<uint8_t> image(SaveBlockSize(), 0);
    ExchangeSaveFields(saveio::ImageWriter{image.data()});
    // Fields kept for the layout's sake: the created flag as it is, spares
    // as a fresh instance has them.
    image[kCreated] = m_bCreated;
    image[kSpareByte] = 1;
    saveio::Put(image.data() + image.size() - 4, uint32_t(m_pRagDoll ? 1 : 0));
    FileWriteBytes(f, image.data(), uint32_t(image.size()));
    if (m_pRagDoll) m_pRagDoll->SaveState(f);
}

bool ESkinMesh::LoadGame(std::FILE* f, std::optional<uint32_t> length) {
    if (!f) return false;
    const char* model = m_szFileName[0] ? m_szFileName : "?";
    if (!m_bCreated) {
        g_Console.Printf("ESkinMesh::LoadGame(): %s is not created; its block is not read", model);
        return false;
    }
    const size_t size = SaveBlockSize();
    auto refuseSkeleton = [&] {
        g_Console.Printf("ESkinMesh::LoadGame(): %s: a block of %u bytes was not written for its %u nodes; "
                         "the character keeps its state",
                         model, unsigned(*length), unsigned(m_iNumNodes));
        return false;
    };
    if (length && *length < size) return refuseSkeleton();
    std::vector<uint8_t> image(size);
    if (!ReadWhole(f, image.data(), size)) {
        g_Console.Printf("ESkinMesh::LoadGame(): %s: the block ends early; the character keeps its state",
                         model);
        return false;
    }
    const uint32_t follows = Word(image.data() + size - 4);
    if (follows > 1) {
        // With another length, the word is most likely a byte of another
        // skeleton's nodes.
        if (length && *length != size) return refuseSkeleton();
        g_Console.Printf(
            "ESkinMesh::LoadGame(): %s: the ragdoll word is %u, not 0 or 1; the character keeps its "
            "state",
            model, unsigned(follows));
        return false;
    }
    // A ragdoll's block is read whole in any case; an instance without a
    // ragdoll drops it.
    uint64_t left = length ? *length - size : 0;
    std::vector<uint8_t> ragdollBlock;
    if (follows == 1) {
        const ragdoll::BlockRead r = ragdoll::ReadBlock(f, length ? &left : nullptr, ragdollBlock);
        if (r != ragdoll::BlockRead::Whole) {
            g_Console.Printf(
                "ESkinMesh::LoadGame(): %s: the ragdoll's block %s; the character keeps its state", model,
                ragdoll::BlockReadText(r));
            return false;
        }
    }
    if (length && left != 0) return refuseSkeleton();

    ExchangeSaveFields(saveio::ImageReader{image.data()});
    m_bZonesOnNodes = 0;
    if (follows == 1 && m_pRagDoll) m_pRagDoll->ApplyState(ragdollBlock);
    // A block neither creates the instance nor gives it a twin it lacks.
    if (!m_bHasLowPoly) m_bLowPoly = 0;
    // Animation indices follow the order animations were loaded in: each
    // channel finds its animation again by name.
    for (AnimationChannel& c : m_Channels) {
        c.szAnimationName[sizeof c.szAnimationName - 1] = 0;
        c.iAnimation = c.szAnimationName[0] ? FindAnimationAndLoadIfNotPresent(c.szAnimationName) : -1;
    }
    return true;
}
