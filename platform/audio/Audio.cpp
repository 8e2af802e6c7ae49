/*
 * Opens an audio device for a backend, either at once or on a worker thread started early by
 * PrepareDevice. OpenDevice then waits for that worker and takes its device when the backend
 * matches. Otherwise it drops that device and opens the requested backend itself. Auto falls back
 * to the silent device, so it always returns Ok.
 */
#include "platform/audio/Audio.h"

#include <thread>

#include "platform/audio/Backends.h"
#include "platform/audio/Capture.h"

namespace audio {
namespace {

Result OpenNow(Backend backend, std::unique_ptr<Device>* device) {
    switch (backend) {
    case Backend::None:
        return Result::NoDriver;
    case Backend::Silent:
        *device = silent::OpenDevice();
        return Result::Ok;
    case Backend::OpenAl:
        return al::OpenDevice(device);
    case Backend::OpenAlLoopback:
        return al::OpenLoopbackDevice(device);
    case Backend::Auto:
        // A capture hears only what it mixes itself.
        if ((Capturing() ? al::OpenLoopbackDevice(device) : al::OpenDevice(device)) == Result::Ok)
            return Result::Ok;
        *device = silent::OpenDevice();
        return Result::Ok;
    }
    // Reached only for a value outside the enum's named cases.
    return Result::InvalidParam;
}

// The device PrepareDevice is opening or has opened, until OpenDevice takes
// it. Main thread only, apart from the worker's own fields.
struct Prepared {
    std::thread worker;
    Backend backend = Backend::None;
    Result result = Result::NoDriver;
    std::unique_ptr<Device> device;

    // Joining here keeps static teardown from destroying a joinable thread, which would call
    // std::terminate.
    ~Prepared() {
        if (worker.joinable()) worker.join();
    }
};

Prepared& ThePrepared() {
    static Prepared prepared;
    return prepared;
}

} // namespace

void PrepareDevice(Backend backend) {
    Prepared& p = ThePrepared();
    // A second call is ignored until OpenDevice has joined the worker, even when the worker has
    // already finished.
    if (p.worker.joinable()) return;
    p.backend = backend;
    p.device.reset();
    // Capturing p by reference is sound because p is a function-local static.
    p.worker = std::thread([&p, backend] { p.result = OpenNow(backend, &p.device); });
}

Result OpenDevice(Backend backend, std::unique_ptr<Device>* device) {
    if (!device) return Result::InvalidParam;
    device->reset();
    Prepared& p = ThePrepared();
    if (p.worker.joinable()) {
        p.worker.join();
        if (p.backend == backend) {
            *device = std::move(p.device);
            return p.result;
        }
        // On a backend mismatch the prepared device is dropped, and the requested one is opened
        // synchronously below.
        p.device.reset();
    }
    return OpenNow(backend, device);
}

} // namespace audio
