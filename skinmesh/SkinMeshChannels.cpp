// The animation channels of a skinned-mesh instance: starting animations,
// the cross-fade into a new animation's first frame, playback through the
// shared pose records, and the fix-ups of animations made for the common
// skeleton.
#include <cmath>
#include <cstdio>

#include "app/Console.h"
#include "app/FileHelpers.h"
#include "app/Options.h"
#include "platform/math/Math.h"
#include "skinmesh/SkinMesh.h"
#include "skinmesh/SkinMeshAnimation.h"
#include "skinmesh/SkinMeshBase.h"
#include "skinmesh/SkinMeshMgr.h"

namespace {

// Added to the y of Bip01's local translation row (m[3][1]) after each write of the nodes while
// channel 0 plays a common animation; a sampled height of 0.2 becomes 2.0.
constexpr float kCommonLift = 1.8f; // common animations stand Bip01 this much lower

// A time advance that is not a number (or not finite) moves nothing: one bad
// frame time, speed or factor must not leave a channel stuck on NaN.
double Finite(double step) {
    // Infinity and NaN both become 0.0, while an ordinary step such as 0.016 passes unchanged.
    return std::isfinite(step) ? step : 0.0;
}

// Linear interpolation computed in double and narrowed to float: w 0 gives from, w 1 gives to, and
// from 2, to 6, w 0.25 gives 3.
float Towards(float from, float to, double w) {
    return from + float(double(to - from) * w);
}

// The same interpolation applied to each component on its own.
math::Vec3 Towards(const math::Vec3& from, const math::Vec3& to, double w) {
    return {Towards(from.x, to.x, w), Towards(from.y, to.y, w), Towards(from.z, to.z, w)};
}

// A linear search that ignores case and skips null slots; a count of zero or less finds nothing.
bool NameIn(char* const* names, int32_t count, const char* name) {
    for (int32_t i = 0; i < count; ++i)
        if (names[i] && StrCmpNoCase(names[i], name) == 0) return true;
    return false;
}

} // namespace

// ---- Finding animations ---------------------------------------------------------------

bool ESkinMesh::InChannelMask(const SkinMeshNode& node, uint32_t c) {
    // Channel 0 is the whole body and covers every node; 1, 2 and 3 cover the nodes flagged upper
    // body, lower body and face; any other number covers none. A node with several flags is
    // written by each of those channels.
    switch (c) {
    case 0:
        return true;
    case 1:
        return node.bUpperBody != 0;
    case 2:
        return node.bLowerBody != 0;
    case 3:
        return node.bFace != 0;
    default:
        return false;
    }
}

// Gives null when there is no base, when the slot index lies outside the base's count or the
// array, when the slot is empty or when the animation has no tracks, so every caller treats a
// trackless animation as none at all.
strSkinMeshAnimation* ESkinMesh::ChannelAnimation(uint32_t c) const {
    const int32_t i = m_Channels[c].iAnimation;
    if (!m_pSkinMeshBase || i < 0 || i >= m_pSkinMeshBase->m_iNumAnimations ||
        i >= ESkinMeshBase::MAX_ANIMATIONS)
        return nullptr;
    strSkinMeshAnimation* anim = m_pSkinMeshBase->m_pAnimations[i];
    return anim && anim->dwNumTracks != 0 ? anim : nullptr;
}

// Returns the slot index or -1 after three tries in order: an animation already in the base's
// slots, then a name from the model's own folder, then a common name. Each load is followed by a
// rescan of the slots, so a name in both lists is loaded from the model's folder.
int32_t ESkinMesh::FindAnimationAndLoadIfNotPresent(const char* name) {
    if (!name || !m_pSkinMeshBase) return -1;
    ESkinMeshBase& base = *m_pSkinMeshBase;
    auto loaded = [&]() -> int32_t {
        for (int32_t i = 0; i < base.m_iNumAnimations && i < ESkinMeshBase::MAX_ANIMATIONS; ++i) {
            const strSkinMeshAnimation* anim = base.m_pAnimations[i];
            if (anim && anim->dwNumTracks != 0 && StrCmpNoCase(anim->szName, name) == 0) return i;
        }
        return -1;
    };
    // An animation already loaded is found without touching any file.
    if (const int32_t i = loaded(); i >= 0) return i;
    if (NameIn(base.m_szAnimationNames, base.m_iNumAnimationNames, name)) {
        g_SkinMeshMgr.LoadAnimationForSkinMesh(this, name);
        const int32_t i = loaded();
        // A damaged file is remembered for the world and fails every request
        // at once: the line is held back as the other per-frame lines are.
        if (i < 0)
            g_Console.PrintRepeated(&base, nullptr,
                                    "FATAL INTERNAL ERROR in FindAnimationAndLoadIfNotPresent(): #1");
        // Gives -1 after a failed load, the same as an unknown name.
        return i;
    }
    // The common list is tried only after the folder's names, and the rescan below must find the
    // result among this base's slots.
    if (NameIn(g_SkinMeshMgr.m_szCommonNames, g_SkinMeshMgr.m_iNumCommonNames, name)) {
        g_SkinMeshMgr.LoadAnimationToCommonCache(name);
        const int32_t i = loaded();
        if (i < 0)
            g_Console.PrintRepeated(&base, nullptr,
                                    "FATAL INTERNAL ERROR in FindAnimationAndLoadIfNotPresent(): #2");
        return i;
    }
    return -1;
}

// Checks only the names of the animation files, not whether they are loaded; ownFolderOnly leaves
// out the common list.
bool ESkinMesh::HasAnimation(const char* name, bool ownFolderOnly) const {
    if (!name || !m_pSkinMeshBase) return false;
    if (NameIn(m_pSkinMeshBase->m_szAnimationNames, m_pSkinMeshBase->m_iNumAnimationNames, name)) return true;
    return !ownFolderOnly && NameIn(g_SkinMeshMgr.m_szCommonNames, g_SkinMeshMgr.m_iNumCommonNames, name);
}

// ---- Starting -------------------------------------------------------------------------------

void ESkinMesh::ClearChannels() {
    // Each channel keeps its own number in dwChannel, and the never-started state makes
    // StepChannels skip channels 1 to 3 until an animation is set on them.
    for (uint32_t c = 0; c < NUM_CHANNELS; ++c) {
        m_Channels[c] = AnimationChannel{};
        m_Channels[c].dwChannel = c;
        m_dwChannelState[c] = CHANNEL_NEVER_STARTED;
    }
}

// The first loaded animation flagged as default is played at once and looping. After it, the
// folder's default name, when there is one, is played too, so it replaces the flagged animation.
void ESkinMesh::StartDefaultAnimation() {
    if (!m_pSkinMeshBase) return;
    const ESkinMeshBase& base = *m_pSkinMeshBase;
    for (int32_t i = 0; i < base.m_iNumAnimations && i < ESkinMeshBase::MAX_ANIMATIONS; ++i) {
        const strSkinMeshAnimation* anim = base.m_pAnimations[i];
        if (anim && anim->dwNumTracks != 0 && anim->bDefault) {
            char name[sizeof anim->szName];
            std::snprintf(name, sizeof name, "%s", anim->szName);
            PlayAnimationImmediately(name, true);
            break;
        }
    }
    if (base.m_szDefaultAnimationName[0]) {
        char name[sizeof base.m_szDefaultAnimationName];
        std::snprintf(name, sizeof name, "%s", base.m_szDefaultAnimationName);
        PlayAnimationImmediately(name, true);
    }
}

// Every other field (times, finished flag, time step) returns to its default. The blend length
// sets both the total and the time left, and the name is truncated to the channel's buffer.
void ESkinMesh::ResetChannel(uint32_t c, int32_t animation, const char* name, bool loop, double blendTime,
                             double speed) {
    AnimationChannel& ch = m_Channels[c];
    ch = AnimationChannel{};
    ch.iAnimation = animation;
    ch.bLoop = loop;
    // A blend of no finite length would never end: it is no blend.
    ch.dBlendTime = ch.dBlendTimeLeft = std::isfinite(blendTime) ? blendTime : 0.0;
    ch.dSpeed = speed;
    std::snprintf(ch.szAnimationName, sizeof ch.szAnimationName, "%s", name);
}

// A whole-body animation on channel 0 that cross-fades from the current pose. Channels 1 to 3 are
// switched off so no body-part animation keeps overriding it. An unknown name changes nothing.
void ESkinMesh::SetAnimation(const char* name, bool loop, double blendTime, double speed) {
    const int32_t index = FindAnimationAndLoadIfNotPresent(name);
    if (index < 0) return;
    for (uint32_t c = 1; c < NUM_CHANNELS; ++c)
        m_dwChannelState[c] = CHANNEL_OFF;
    ResetChannel(0, index, name, loop, blendTime, speed);
    m_dwChannelState[0] = CHANNEL_BLENDING;
    StartChannelBlend(0);
}

// c is not range-checked and must be below NUM_CHANNELS. Speed is fixed at 1.0, and channel 0 and
// the other parts keep playing.
void ESkinMesh::SetPartAnimation(uint32_t c, const char* name, bool loop, double blendTime) {
    const int32_t index = FindAnimationAndLoadIfNotPresent(name);
    if (index < 0) return;
    ResetChannel(c, index, name, loop, blendTime, 1.0);
    m_dwChannelState[c] = CHANNEL_BLENDING;
    StartChannelBlend(c);
}

void ESkinMesh::SetUpperAnimation(const char* name, bool loop, double blendTime) {
    SetPartAnimation(1, name, loop, blendTime);
}

void ESkinMesh::SetLowerAnimation(const char* name, bool loop, double blendTime) {
    SetPartAnimation(2, name, loop, blendTime);
}

void ESkinMesh::SetFaceAnimation(const char* name, bool loop, double blendTime) {
    SetPartAnimation(3, name, loop, blendTime);
}

// No blend: the channel goes straight to playing, so the next step samples the animation and the
// pose jumps to it.
void ESkinMesh::PlayAnimationImmediately(const char* name, bool loop) {
    const int32_t index = FindAnimationAndLoadIfNotPresent(name);
    if (index < 0) return;
    for (uint32_t c = 1; c < NUM_CHANNELS; ++c)
        m_dwChannelState[c] = CHANNEL_OFF;
    ResetChannel(0, index, name, loop, 0.0, 1.0);
    m_dwChannelState[0] = CHANNEL_PLAYING;
}

// ---- Queries ----------------------------------------------------------------------------------

bool ESkinMesh::IsAnimationFinished() const {
    // A blend is never finished, and any state other than playing or blending (off, never started
    // or rag doll) counts as finished.
    switch (m_dwChannelState[0]) {
    case CHANNEL_PLAYING:
        return m_Channels[0].bFinished;
    case CHANNEL_BLENDING:
        return false;
    default:
        return true;
    }
}

// Undoes the time factor: a local time of 3.0 with a factor of 2.0 gives 1.5. Without an
// animation, or with a factor of 0, the local time is returned as it is.
double ESkinMesh::GetAnimationProgress() const {
    const double local = m_Channels[0].dLocalTime;
    const strSkinMeshAnimation* anim = ChannelAnimation(0);
    if (!anim || anim->dTimeFactor == 0.0) return local;
    return local / anim->dTimeFactor;
}

// ---- The steps of a frame --------------------------------------------------------------------

void ESkinMesh::StepChannels() {
    // A dead character's skeleton belongs to its ragdoll.
    if (m_dwChannelState[0] == CHANNEL_RAGDOLL) return;
    // Channel 0 goes first so the body parts can overwrite its nodes, and each channel blends
    // before it plays so a blend ending this frame already plays.
    UpdateChannelBlend(0);
    UpdateChannelPlayback(0);
    // Later channels overwrite earlier ones: a node flagged both lower and upper takes the upper
    // pose, and the face channel writes last.
    for (const uint32_t c : {2u, 1u, 3u}) {
        if (m_dwChannelState[c] == CHANNEL_NEVER_STARTED || m_dwChannelState[c] == CHANNEL_OFF) continue;
        UpdateChannelBlend(c);
        UpdateChannelPlayback(c);
    }
}

// Runs only in the blending state with an animation and a node table. It saves every node's pose
// as the blend source and samples the animation at time zero for the blend target of the nodes in
// the mask.
void ESkinMesh::StartChannelBlend(uint32_t c) {
    strSkinMeshAnimation* anim = ChannelAnimation(c);
    if (m_dwChannelState[c] != CHANNEL_BLENDING || !anim || !m_pNodes) return;
    for (uint32_t i = 0; i < m_iNumNodes; ++i)
        m_pNodes[i].BlendSource = m_pNodes[i].Current;
    AnimationChannel& ch = m_Channels[c];
    ch.dTimeStep = ch.dTime = 0.0;
    // Records written by this sampling carry the number it returns, so a record left from an
    // earlier sampling can be told apart below.
    const uint32_t sampling = g_LinkFieldList.BeginSampling();
    ESkinMeshAnimation::Sample(anim, &ch);
    for (uint32_t i = 0; i < m_iNumNodes; ++i) {
        SkinMeshNode& n = m_pNodes[i];
        if (!InChannelMask(n, c)) continue;
        // A record this sampling did not write reads as the identity pose.
        if (const strLinkField* f = n.pLinkField; f && f->dwSampling == sampling)
            n.BlendTarget = {f->vTranslation, f->qRotation, f->vScale};
        else
            n.BlendTarget = SkinMeshPoseKey{};
    }
    // wroteNodes false: only the targets changed and mLocal did not, so Bip01 is not lifted here.
    FixCommonAnimationPose(c, false);
}

// The time left shrinks by the frame time scaled by SkinMeshSpeed alone, without the channel speed
// or time factor. A blend of 0.5 with 0.2 left gives w = 0.6.
void ESkinMesh::UpdateChannelBlend(uint32_t c) {
    if (m_dwChannelState[c] != CHANNEL_BLENDING || !m_pNodes) return;
    AnimationChannel& ch = m_Channels[c];
    ch.dBlendTimeLeft -= Finite(double(m_fFrameTime) * double(SkinMeshSpeed));
    // Strictly below zero: with a zero frame time a zero-length blend stays at w 0 and writes the
    // source pose.
    if (ch.dBlendTimeLeft < 0.0) {
        // Over: the playback step of this same frame plays.
        m_dwChannelState[c] = CHANNEL_PLAYING;
        ch.dBlendTimeLeft = 0.0;
        return;
    }
    double w = 0.0;
    if (ch.dBlendTime > 0.0) w = std::fmin(std::fmax(1.0 - ch.dBlendTimeLeft / ch.dBlendTime, 0.0), 1.0);
    for (uint32_t i = 0; i < m_iNumNodes; ++i) {
        SkinMeshNode& n = m_pNodes[i];
        if (!InChannelMask(n, c)) continue;
        n.Current.vTranslation = Towards(n.BlendSource.vTranslation, n.BlendTarget.vTranslation, w);
        n.Current.vScale = Towards(n.BlendSource.vScale, n.BlendTarget.vScale, w);
        // Rotations are slerped, while translation and scale move linearly; mLocal is rebuilt from
        // scale, rotation and translation.
        n.Current.qRotation = math::QuatSlerp(n.BlendSource.qRotation, n.BlendTarget.qRotation, float(w));
        n.mLocal = math::MatrixTransformation(n.Current.vScale, n.Current.qRotation, n.Current.vTranslation);
    }
    // Only channel 0 appends the animation's description rotation to the root node (node 0).
    if (c == 0)
        if (const strSkinMeshAnimation* anim = ChannelAnimation(0))
            m_pNodes[0].mLocal = m_pNodes[0].mLocal * anim->mRotation;
    FixCommonAnimationPose(c, true);
}

// The step multiplies frame time, SkinMeshSpeed, channel speed, instance speed and the animation's
// time factor: 0.02 × 1 × 1 × 1 × 0.5 advances 0.01.
void ESkinMesh::UpdateChannelPlayback(uint32_t c) {
    strSkinMeshAnimation* anim = ChannelAnimation(c);
    if (m_dwChannelState[c] != CHANNEL_PLAYING || !anim || !m_pNodes) return;
    AnimationChannel& ch = m_Channels[c];
    const double step = Finite(double(m_fFrameTime) * double(SkinMeshSpeed) * ch.dSpeed * m_dAnimationSpeed *
                               anim->dTimeFactor);
    const double time = ch.dTime + step;
    // A time run past every finite value stays where it was.
    ch.dTimeStep = std::isfinite(time) ? step : 0.0;
    ch.dTime += ch.dTimeStep;
    const uint32_t sampling = g_LinkFieldList.BeginSampling();
    // The node table lies cold by now (the frame's drawing came between):
    // its lines that the copy below reads are asked for before the
    // sampling, so that their misses overlap it instead of coming one by one.
    for (uint32_t i = 0; i < m_iNumNodes; ++i)
        __builtin_prefetch(&m_pNodes[i].pLinkField, 1);
    ESkinMeshAnimation::Sample(anim, &ch);
    for (uint32_t i = 0; i < m_iNumNodes; ++i) {
        SkinMeshNode& n = m_pNodes[i];
        if (!InChannelMask(n, c)) continue;
        // A node with no record takes its bind pose under channel 0 on a held model, and the
        // identity otherwise.
        if (const strLinkField* f = n.pLinkField) {
            // A record this sampling did not write reads as the identity pose.
            if (f->dwSampling == sampling) {
                n.mLocal = f->mLocal;
                n.Current = {f->vTranslation, f->qRotation, f->vScale};
            } else {
                n.mLocal = math::Matrix::Identity();
                n.Current = SkinMeshPoseKey{};
            }
        } else {
            n.mLocal = c == 0 && m_bHeldModel ? n.mBind : math::Matrix::Identity();
            n.Current = SkinMeshPoseKey{};
        }
    }
    // Applied after the copy so the description's turn is not overwritten by the sampled root
    // pose.
    if (c == 0) m_pNodes[0].mLocal = m_pNodes[0].mLocal * anim->mRotation;
    FixCommonAnimationPose(c, true);
}

// Acts only while channel 0's animation is common, whichever channel called. The foretwist bones
// take their forearm's local matrix, while foretwist1, neck, head, head nub and the clavicles go
// back to their bind pose on every call.
void ESkinMesh::FixCommonAnimationPose(uint32_t c, bool wroteNodes) {
    const strSkinMeshAnimation* anim = ChannelAnimation(0);
    if (!anim || !anim->bCommon) return;
    // Indexed by the BIPED_ constants; a bone the model lacks is null and is skipped.
    SkinMeshNode* const* bone = m_pBipedBones;
    // Lifted once per write: a step that left Bip01 as it was (another
    // body part's, or a blend start) would lift it again and again.
    if (SkinMeshNode* bip = bone[BIPED_BIP01]; bip && wroteNodes && InChannelMask(*bip, c))
        bip->mLocal.m[3][1] += kCommonLift;
    if (bone[BIPED_L_FORETWIST] && bone[BIPED_L_FOREARM])
        bone[BIPED_L_FORETWIST]->mLocal = bone[BIPED_L_FOREARM]->mLocal;
    if (bone[BIPED_R_FORETWIST] && bone[BIPED_R_FOREARM])
        bone[BIPED_R_FORETWIST]->mLocal = bone[BIPED_R_FOREARM]->mLocal;
    if (bone[BIPED_L_FORETWIST1] && bone[BIPED_L_FOREARM])
        bone[BIPED_L_FORETWIST1]->mLocal = bone[BIPED_L_FORETWIST1]->mBind;
    if (bone[BIPED_R_FORETWIST1] && bone[BIPED_R_FOREARM])
        bone[BIPED_R_FORETWIST1]->mLocal = bone[BIPED_R_FORETWIST1]->mBind;
    for (const uint32_t b : {BIPED_NECK, BIPED_HEAD, BIPED_HEADNUB, BIPED_L_CLAVICLE, BIPED_R_CLAVICLE})
        if (bone[b]) bone[b]->mLocal = bone[b]->mBind;
}
