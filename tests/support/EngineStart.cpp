#include "tests/support/EngineStart.h"

#include <unistd.h>

#include <cstdlib>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/FocusMgr.h"
#include "app/Options.h"
#include "app/VideoConfig.h"
#include "platform/os/Os.h"
#include "platform/window/Window.h"
#include "render/Renderer.h"
#include "sound/SoundMgr.h"
#include "tests/support/CharacterRegions.h"
#include "world/Engine.h"
#include "world/EngineFrameHooks.h"

namespace support {

namespace {

// The program scans its data's texture files once, at the engine's start,
// and keeps the list until it exits. A test process starts the engine again
// and again, each time on a data copy of its own: were the lists of the
// copies before kept, each start would add its own to them and pair the
// textures' twins across all of them, which makes every start slower than
// the one before (a late panel test took five times as long as alone).
void ForgetTexturePaths() {
    g_Renderer.ReleaseTexturePaths();
}

} // namespace

ConsoleVariablesKept::ConsoleVariablesKept() {
    for (const ConsoleVariable* v = g_Console.Variables(); v; v = v->pNext)
        m_saved.push_back({v->szName, v->fValue, v->bFromConfig});
}

ConsoleVariablesKept::~ConsoleVariablesKept() {
    g_Console.FreeVariables();
    // Each store goes before the others: the first saved is stored last.
    for (auto v = m_saved.rbegin(); v != m_saved.rend(); ++v)
        g_Console.StoreVariable(v->name.c_str(), v->value, v->fromConfig);
}

DataCopy::DataCopy(const std::string& tag) {
    namespace fs = std::filesystem;
    std::string name = tag;
    for (char& c : name)
        if (c == ' ' || c == '-') c = '_';
    m_saved = os::StartDirectory();
    m_dir = fs::temp_directory_path() / ("zt_" + name + "_" + std::to_string(::getpid()));
    fs::remove_all(m_dir);
    fs::copy(fs::path(ZT_SOURCE_DIR) / "data", m_dir, fs::copy_options::recursive);
    WearRegionColours(m_dir);
    os::SetStartDirectory(m_dir.string());
}

DataCopy::~DataCopy() {
    os::SetStartDirectory(m_saved);
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
}

EngineOnDevice::EngineOnDevice(const std::string& title, uint32_t width, uint32_t height)
    : m_screen(screenwidth, screenheight) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ZT_UNATTENDED", "1", 1); // no logo pause, message boxes to standard error
    screenwidth = width;
    screenheight = height;
    window::CreateParams p;
    p.title = title.c_str();
    m_win = window::CreateWindow(p);
    if (!m_win) {
        m_error = "no window: " + std::string(window::LastError());
        return;
    }
    g_pD3D = gfx::CreateInterface();
    if (!g_pD3D) {
        m_error = "no graphics interface";
        return;
    }
    // Records a test without a device named (and found missing) would
    // otherwise stand for their files on this device.
    g_Renderer.ReleaseTextures();
    // The device's maker starts the engine through these, with or without
    // the game's start-up.
    InstallEngineFrame();
    if (!g_D3DMain.Create(m_win.get())) {
        m_error = "no device";
        return;
    }
    g_FocusMgr.Start();
    m_started = true;
}

EngineOnDevice::~EngineOnDevice() {
    if (m_started) g_Engine.StartWorld("*");
    if (m_win) g_D3DMain.Release();
    CloseSoundDevice();
    g_FocusMgr.m_bOnFocus = false;
    g_FocusMgr.m_bStarted = false;
    m_win.reset();
    window::ClearMessageQueue();
    ForgetTexturePaths();
}

EngineWithoutDevice::EngineWithoutDevice(audio::Backend sound) {
    g_SoundMgr.SetBackend(sound);
    g_Engine.Init(nullptr);
}

EngineWithoutDevice::~EngineWithoutDevice() {
    g_Engine.StartWorld("*");
    g_Engine.Release();
    CloseSoundDevice();
    g_SoundMgr.SetBackend(audio::Backend::Auto);
    ForgetTexturePaths();
}

} // namespace support
