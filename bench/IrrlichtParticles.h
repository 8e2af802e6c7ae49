// Irrlicht's particle system as the peer of the effects' step, and its
// billboard scene nodes as the peer of the sprites' step, in a translation
// unit of its own: its headers are not C++20 (built as C++17).
#pragma once

// Seconds per frame of a particle system on Irrlicht's null driver: an
// emitter of perFrame particles a frame living lifeMs, with a gravity and a
// fade-out affector, advanced frames times by frameSeconds after a warm-up
// that fills it; `live` (when given) gets the particles alive after the last
// step. 0 when no device can be made.
double IrrlichtParticleFrame(int frames, float frameSeconds, int perFrame, int lifeMs, int* live = nullptr);

// Seconds to build the camera-facing quads of `count` particles once (the
// particle system's render on Irrlicht's null driver), over `frames` builds
// after one untimed build; `quads` (when given) gets the quads a build
// submits. 0 when no device can be made.
double IrrlichtParticleQuads(int frames, int count, int* quads);

// Seconds per frame of `count` billboard scene nodes of size x size units at
// the points `xyz` (three floats each), seen by a camera at `eye` looking at
// `at` with the far distance `farZ`: the scene manager's drawAll on the null
// driver, which culls every node against the view and builds the
// camera-facing quads of those it keeps, over `frames` frames. 0 when no
// device can be made.
double IrrlichtBillboardFrame(int frames, const float* xyz, int count, float size, const float eye[3],
                              const float at[3], float farZ);
