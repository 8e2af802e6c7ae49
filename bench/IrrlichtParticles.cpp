/*
 * Times Irrlicht's particle and billboard work on its null driver, which needs no window or GPU.
 * Each function makes a 64 x 64 null device, builds a scene, runs untimed warm-up work, then times
 * a loop with steady_clock. It returns seconds per frame and drops the device at the end. Particle
 * and quad counts are read from the driver's primitive count after one render, at two triangles a
 * quad.
 */
#ifdef ZT_HAVE_IRRLICHT
#include "bench/IrrlichtParticles.h"

#include <chrono>

#include <irrlicht/irrlicht.h>

double IrrlichtParticleFrame(int frames, float frameSeconds, int perFrame, int lifeMs, int* live) {
    using namespace irr;
    if (live) *live = 0;
    IrrlichtDevice* device = createDevice(video::EDT_NULL, core::dimension2d<u32>(64, 64));
    if (!device) return 0.0;
    scene::ISceneManager* smgr = device->getSceneManager();
    scene::IParticleSystemSceneNode* ps = smgr->addParticleSystemSceneNode(false);
    // Emission rate per second from the per-frame count, e.g. 100 a frame at 1/60 s gives 6000.
    // Min and max both take it, so the rate is fixed.
    const u32 perSecond = u32(float(perFrame) / frameSeconds);
    const video::SColor colour(255, 255, 200, 100);
    scene::IParticleEmitter* em =
        ps->createBoxEmitter(core::aabbox3d<f32>(-400, -100, -400, 400, 100, 400),
                             core::vector3df(0, 0.01f, 0), perSecond, perSecond, colour, colour, u32(lifeMs),
                             u32(lifeMs), 30, core::dimension2df(8, 8), core::dimension2df(8, 8));
    ps->setEmitter(em);
    // setEmitter keeps its own reference to the emitter, so the node stays its owner after this
    // drop; the affectors below follow the same pattern.
    em->drop();
    scene::IParticleAffector* gravity = ps->createGravityAffector(core::vector3df(0, -0.0005f, 0), 1000);
    ps->addAffector(gravity);
    gravity->drop();
    scene::IParticleAffector* fade =
        ps->createFadeOutParticleAffector(video::SColor(0, 0, 0, 0), u32(lifeMs));
    ps->addAffector(fade);
    fade->drop();
    // Truncated to whole milliseconds, so 1/60 s becomes 16 ms.
    const u32 step = u32(frameSeconds * 1000.0f);
    u32 time = 0;
    // Warm-up of two lifetimes plus two steps, e.g. lifeMs 1000 and step 16 give 127 steps. Births
    // and deaths balance before the clock starts.
    for (int i = 0; i < 2 * lifeMs / int(step) + 2; ++i)
        ps->doParticleSystem(time += step);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i)
        ps->doParticleSystem(time += step);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (live) {
        // A render draws one quad of every live particle.
        smgr->addCameraSceneNode(nullptr, core::vector3df(0, 0, -900), core::vector3df(0, 0, 0));
        video::IVideoDriver* driver = device->getVideoDriver();
        driver->beginScene(false, false);
        ps->render();
        driver->endScene();
        *live = int(driver->getPrimitiveCountDrawn(0) / 2);
    }
    device->drop();
    return seconds / frames;
}

double IrrlichtParticleQuads(int frames, int count, int* quads) {
    using namespace irr;
    if (quads) *quads = 0;
    IrrlichtDevice* device = createDevice(video::EDT_NULL, core::dimension2d<u32>(64, 64));
    if (!device) return 0.0;
    scene::ISceneManager* smgr = device->getSceneManager();
    video::IVideoDriver* driver = device->getVideoDriver();
    smgr->addCameraSceneNode(nullptr, core::vector3df(0, 0, -900), core::vector3df(0, 0, 0));
    scene::IParticleSystemSceneNode* ps = smgr->addParticleSystemSceneNode(false);
    // Every particle born in one step of a second and living long after it.
    const video::SColor colour(255, 255, 200, 100);
    scene::IParticleEmitter* em = ps->createBoxEmitter(
        core::aabbox3d<f32>(-400, -100, -400, 400, 100, 400), core::vector3df(0, 0.0f, 0), u32(count),
        u32(count), colour, colour, 1000000, 1000000, 0, core::dimension2df(8, 8), core::dimension2df(8, 8));
    ps->setEmitter(em);
    em->drop();
    // The first call sets the system's clock. The second, 1000 ms later, emits count particles at
    // count a second.
    ps->doParticleSystem(1);
    ps->doParticleSystem(1001);
    // With no emitter, no later step adds particles, so every timed render builds the same set.
    ps->setEmitter(nullptr);
    // One build outside the clock, as ours: the first grows the vertex
    // arrays; it also tells how many quads a build writes.
    driver->beginScene(false, false);
    ps->render();
    driver->endScene();
    if (quads) *quads = driver->getPrimitiveCountDrawn(0) / 2;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i)
        ps->render();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    device->drop();
    return seconds / frames;
}

double IrrlichtBillboardFrame(int frames, const float* xyz, int count, float size, const float eye[3],
                              const float at[3], float farZ) {
    using namespace irr;
    IrrlichtDevice* device = createDevice(video::EDT_NULL, core::dimension2d<u32>(64, 64));
    if (!device) return 0.0;
    scene::ISceneManager* smgr = device->getSceneManager();
    scene::ICameraSceneNode* camera = smgr->addCameraSceneNode(
        nullptr, core::vector3df(eye[0], eye[1], eye[2]), core::vector3df(at[0], at[1], at[2]));
    // Nodes beyond farZ are culled by drawAll, like any node outside the view.
    camera->setFarValue(farZ);
    for (int i = 0; i < count; ++i) {
        // xyz must hold 3 * count floats.
        const float* p = xyz + 3 * i;
        scene::IBillboardSceneNode* node = smgr->addBillboardSceneNode(
            nullptr, core::dimension2df(size, size), core::vector3df(p[0], p[1], p[2]));
        node->setMaterialFlag(video::EMF_LIGHTING, false);
    }
    // An untimed first draw, so the timed frames start from a warm state.
    smgr->drawAll();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i)
        smgr->drawAll();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    device->drop();
    return seconds / frames;
}
#endif
