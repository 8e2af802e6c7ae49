// What tests and benchmarks share to run the engine in their own process:
// the option globals put back as they were, a copy of the demo data as the
// start directory, and the engine started and stopped through the program's
// own entry points (D3DMain::Create runs EEngine::Init, D3DMain::Release
// runs EEngine::Release), so a fixture starts every manager the game does.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/Audio.h"
#include "sound/SoundMgr.h"
#include "tests/support/Restore.h"

namespace window {
class Window;
}

namespace support {

// The console's stored variables as they were when this was made come back
// when it goes. The program frees them only at its exit, and a world start
// sends each again (typed "CombatMode 1" draws the first carried weapon), so
// one test's console lines would reach every world of the tests after it.
class ConsoleVariablesKept {
  public:
    ConsoleVariablesKept();
    ~ConsoleVariablesKept();
    ConsoleVariablesKept(const ConsoleVariablesKept&) = delete;
    ConsoleVariablesKept& operator=(const ConsoleVariablesKept&) = delete;

  private:
    struct Saved {
        std::string name;
        float value;
        uint8_t fromConfig;
    };
    std::vector<Saved> m_saved; // last stored first, as the list holds them
};

// A copy of the bundled data directory in the temporary folder, named after
// `tag` and the process, made the start directory; the previous start
// directory comes back and the copy goes when this does.
class DataCopy {
  public:
    explicit DataCopy(const std::string& tag);
    ~DataCopy();
    DataCopy(const DataCopy&) = delete;
    DataCopy& operator=(const DataCopy&) = delete;

    const std::filesystem::path& Dir() const { return m_dir; }

  private:
    std::filesystem::path m_dir;
    std::string m_saved;
};

// The socket files a data directory holds (scripts/mesh_sockets): what the
// engine's start reads, so a test can tell it read them all.
inline size_t SocketFilesIn(const std::filesystem::path& data) {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(data / "scripts" / "mesh_sockets"))
        n += e.is_regular_file();
    return n;
}

// Closes the sound manager's output device, as the program's exit does. The
// engine's release keeps the device (the next start opens its own), so a
// test that started the engine would leave OpenAL's device and its mixer
// thread to every test after it, and a death test's child, a fork without
// that thread, would fail closing it at its exit.
inline void CloseSoundDevice() {
    g_SoundMgr.Release();
    g_SoundMgr.m_pDS.reset();
}

// The engine started as the program starts it, headless: a hidden window of
// `width` x `height` (the screen size options for as long as this lives),
// the graphics interface, the device made by D3DMain::Create, which starts
// the engine, and the focus opened. Where no window or device can be made,
// Started() is false and Error() says why. Destruction closes the world
// and releases the device, which releases the engine, and closes the sound
// device the engine's start opened.
class EngineOnDevice {
  public:
    EngineOnDevice(const std::string& title, uint32_t width, uint32_t height);
    ~EngineOnDevice();
    EngineOnDevice(const EngineOnDevice&) = delete;
    EngineOnDevice& operator=(const EngineOnDevice&) = delete;

    bool Started() const { return m_started; }
    const std::string& Error() const { return m_error; }
    window::Window* Window() const { return m_win.get(); }

  private:
    ConsoleVariablesKept m_console;
    Restore<uint32_t, uint32_t> m_screen;
    std::unique_ptr<window::Window> m_win;
    bool m_started = false;
    std::string m_error;
};

// The engine started as the program starts it but without a window or a
// device, for runs of the world's frames that draw nothing: EEngine::Init,
// which loads the texture descriptions, effects and socket files and opens
// the sound manager on `sound` (no device at all unless asked), and
// EEngine::Release after the world is closed, with the sound device closed.
class EngineWithoutDevice {
  public:
    explicit EngineWithoutDevice(audio::Backend sound = audio::Backend::None);
    ~EngineWithoutDevice();
    EngineWithoutDevice(const EngineWithoutDevice&) = delete;
    EngineWithoutDevice& operator=(const EngineWithoutDevice&) = delete;

  private:
    ConsoleVariablesKept m_console;
};

} // namespace support
