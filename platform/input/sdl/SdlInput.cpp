// The input devices on SDL. Each device watches the SDL events of the
// window's message pump (window::sdl::AddEventObserver) and keeps what the
// engine reads: the keyboard its 256-byte table, the mouse a bounded buffer of
// events and the motion since the last state read.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/input/Input.h"
#include "platform/input/sdl/SdlInput.h"
#include "platform/window/Window.h"
#include "platform/window/sdl/SdlWindow.h"

namespace input {
namespace {

// A Device fed by the SDL events of one window. It listens to the pump from construction to
// destruction but records input only while m_active, that is after Acquire and while its window
// has the focus. SetDataFormat and SetCooperativeLevel must succeed before Acquire;
// SetCooperativeLevel and SetBufferSize are refused while acquired.
class SdlDevice final : public Device {
  public:
    explicit SdlDevice(DeviceKind kind) : m_kind(kind) {
        // The observer is registered with this as the context handed back to Observe; the
        // destructor removes the same pair.
        window::sdl::AddEventObserver(&SdlDevice::Observe, this);
    }
    ~SdlDevice() override {
        // The observer is removed first so no event reaches the device during teardown; Deactivate
        // then turns relative mouse mode off if this device turned it on.
        window::sdl::RemoveEventObserver(&SdlDevice::Observe, this);
        Deactivate();
    }

    DeviceKind Kind() const override { return m_kind; }

    Result SetDataFormat(DataFormat format) override {
        // A keyboard accepts only the keyboard format and a mouse only the others: a mouse given
        // DataFormat::Keyboard compares false with true and fails.
        const bool fits = (m_kind == DeviceKind::Keyboard) == (format == DataFormat::Keyboard);
        if (!fits) return Result::InvalidParam;
        m_formatSet = true;
        return Result::Ok;
    }

    Result SetCooperativeLevel(window::Window* w, uint32_t flags) override {
        if (!w || !window::sdl::NativeWindow(w)) return Result::NoWindow;
        if (m_acquired) return Result::InvalidParam;
        m_window = w;
        // The SDL id is cached so each event is matched to this window by comparing numbers.
        m_windowId = SDL_GetWindowID(window::sdl::NativeWindow(w));
        m_flags = flags;
        return Result::Ok;
    }

    Result SetBufferSize(uint32_t events) override {
        if (m_acquired) return Result::InvalidParam;
        // The ring is made here, once: taking events allocates nothing.
        m_ring.assign(events, MouseEvent{});
        // Any buffered events are discarded. A size of 0 leaves the ring empty, so Push drops
        // every event and GetDeviceData fails with InvalidParam.
        m_first = m_count = 0;
        return Result::Ok;
    }

    Result Acquire() override {
        if (!m_window) return Result::NoWindow;
        if (!m_formatSet) return Result::InvalidParam;
        // The request is kept even when the focus is elsewhere, so a later focus-gained event in
        // OnEvent activates the device without a second Acquire.
        m_acquired = true;
        // Acquired while another window has the focus: the device starts
        // delivering once this window gets it.
        if (!m_window->HasFocus()) return Result::OtherAppHasPrio;
        Activate();
        return Result::Ok;
    }

    Result Unacquire() override {
        if (!m_acquired) return Result::NotAcquired;
        m_acquired = false;
        // A pending loss is cleared so the next Acquire does not begin by reporting InputLost.
        m_lost = false;
        Deactivate();
        return Result::Ok;
    }

    Result GetDeviceState(void* data, uint32_t size) override {
        if (!data) return Result::InvalidParam;
        // InputLost comes at most once after the focus went, then NotAcquired until the device is
        // active again.
        if (Result r = ReadableState(); r != Result::Ok) return r;
        if (m_kind == DeviceKind::Keyboard) {
            // The keyboard state is the whole 256-byte table indexed by DikFromScancode codes;
            // 0x80 marks a held key.
            if (size != sizeof m_keys) return Result::InvalidParam;
            std::memcpy(data, m_keys, sizeof m_keys);
            return Result::Ok;
        }
        if (size != sizeof(MouseState)) return Result::InvalidParam;
        std::memcpy(data, &m_mouse, sizeof m_mouse);
        // Motion and wheel are reset after each copy, so every read returns the movement since the
        // previous one; button bytes are kept.
        m_mouse.x = m_mouse.y = m_mouse.z = 0;
        return Result::Ok;
    }

    Result GetDeviceData(MouseEvent* events, uint32_t* count) override {
        // On entry *count is the caller's capacity, on return the number copied; a zero capacity
        // with null events is allowed and only reports status.
        if (!count || (*count > 0 && !events)) return Result::InvalidParam;
        if (m_kind != DeviceKind::Mouse || m_ring.empty()) {
            *count = 0;
            return Result::InvalidParam;
        }
        if (Result r = ReadableState(); r != Result::Ok) {
            *count = 0;
            return r;
        }
        // Events come out oldest first. Example: a ring of 8 with m_first 6 and m_count 4, asked
        // for 3, copies slots 6, 7 and 0, leaving m_first 1 and m_count 1.
        const uint32_t n = std::min(*count, m_count);
        for (uint32_t i = 0; i < n; ++i)
            events[i] = m_ring[(m_first + i) % m_ring.size()];
        m_first = uint32_t((m_first + n) % m_ring.size());
        m_count -= n;
        *count = n;
        // The overflow is reported once, together with the events copied, then cleared.
        const bool overflow = m_overflow;
        m_overflow = false;
        return overflow ? Result::BufferOverflow : Result::Ok;
    }

    // The device deletes itself; the caller's pointer dangles afterwards.
    void Release() override { delete this; }

  private:
    // Ok when the state may be read; reports the loss of the focus once.
    Result ReadableState() {
        if (m_lost) {
            m_lost = false;
            return Result::InputLost;
        }
        return m_active ? Result::Ok : Result::NotAcquired;
    }

    void Activate() {
        // Clearing the tables keeps keys or buttons held while the window lacked the focus from
        // reading as pressed. Relative mouse mode is switched on only for a mouse in exclusive
        // mode.
        if (m_active) return;
        m_active = true;
        std::memset(m_keys, 0, sizeof m_keys);
        m_mouse = {};
        if (m_kind == DeviceKind::Mouse && (m_flags & coop::Exclusive)) SDL_SetRelativeMouseMode(SDL_TRUE);
    }

    void Deactivate() {
        if (!m_active) return;
        m_active = false;
        std::memset(m_keys, 0, sizeof m_keys);
        m_mouse = {};
        // Deactivation also empties the buffer and drops a pending overflow, while m_sequence
        // keeps counting across focus changes.
        m_first = m_count = 0;
        m_overflow = false;
        if (m_kind == DeviceKind::Mouse && (m_flags & coop::Exclusive)) SDL_SetRelativeMouseMode(SDL_FALSE);
    }

    void Push(uint32_t offset, int32_t data, uint32_t time) {
        if (m_ring.empty()) return;
        // A full ring keeps its oldest events and drops the new one, marking the overflow for the
        // next GetDeviceData.
        if (m_count >= m_ring.size()) {
            m_overflow = true;
            return;
        }
        // Only stored events take a sequence number; dropped ones take none.
        m_ring[(m_first + m_count) % m_ring.size()] = {offset, data, time, m_sequence++};
        ++m_count;
    }

    // The context is the this pointer registered in the constructor.
    static void Observe(const SDL_Event& e, void* context) { static_cast<SdlDevice*>(context)->OnEvent(e); }

    void OnEvent(const SDL_Event& e) {
        if (!m_window) return;
        // Focus events are handled even while inactive, since they switch the device on and off; a
        // loss while active sets m_lost so the next read reports InputLost.
        if (e.type == SDL_WINDOWEVENT && e.window.windowID == m_windowId) {
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && m_active) {
                Deactivate();
                m_lost = true;
            } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED && m_acquired) {
                Activate();
            }
            return;
        }
        // Every other event is ignored unless the device is acquired and focused.
        if (!m_active) return;
        if (m_kind == DeviceKind::Keyboard) {
            OnKeyboardEvent(e);
        } else {
            OnMouseEvent(e);
        }
    }

    void OnKeyboardEvent(const SDL_Event& e) {
        if (e.type != SDL_KEYDOWN && e.type != SDL_KEYUP) return;
        if (e.key.windowID != m_windowId) return;
        const uint8_t code = sdl::DikFromScancode(e.key.keysym.scancode);
        // Code 0 means the scancode has no mapping, so the event is ignored.
        if (code != 0) m_keys[code] = e.type == SDL_KEYDOWN ? 0x80 : 0;
    }

    void OnMouseEvent(const SDL_Event& e) {
        switch (e.type) {
        case SDL_MOUSEMOTION:
            // Touch-generated mouse events are skipped. One motion event may buffer two entries, X
            // then Y, with the same timestamp; a zero axis buffers nothing.
            if (e.motion.windowID != m_windowId || e.motion.which == SDL_TOUCH_MOUSEID) return;
            if (e.motion.xrel != 0) {
                m_mouse.x += e.motion.xrel;
                Push(mouseofs::X, e.motion.xrel, e.motion.timestamp);
            }
            if (e.motion.yrel != 0) {
                m_mouse.y += e.motion.yrel;
                Push(mouseofs::Y, e.motion.yrel, e.motion.timestamp);
            }
            break;
        case SDL_MOUSEWHEEL: {
            if (e.wheel.windowID != m_windowId || e.wheel.which == SDL_TOUCH_MOUSEID) return;
            // A flipped report is negated, then scaled: y 1 with SDL_MOUSEWHEEL_FLIPPED gives
            // steps -1 and lowers z by WheelDelta.
            int32_t steps = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
            if (steps == 0) return;
            m_mouse.z += steps * WheelDelta;
            Push(mouseofs::Z, steps * WheelDelta, e.wheel.timestamp);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.windowID != m_windowId || e.button.which == SDL_TOUCH_MOUSEID) return;
            const int b = sdl::ButtonFromSdl(e.button.button);
            // A negative index means the SDL button has no slot in MouseState, so it is dropped.
            if (b < 0) return;
            const uint8_t data = e.type == SDL_MOUSEBUTTONDOWN ? 0x80 : 0;
            m_mouse.buttons[b] = data;
            Push(mouseofs::Button0 + uint32_t(b), data, e.button.timestamp);
            break;
        }
        default:
            break;
        }
    }

    DeviceKind m_kind;
    window::Window* m_window = nullptr;
    // 0 until SetCooperativeLevel; before that OnEvent returns early because m_window is still
    // null.
    uint32_t m_windowId = 0;
    uint32_t m_flags = 0;
    bool m_formatSet = false;
    bool m_acquired = false; // asked for by the program
    bool m_active = false;   // acquired and the window has the focus
    bool m_lost = false;     // the focus went since the last read

    uint8_t m_keys[256] = {};
    MouseState m_mouse;
    std::vector<MouseEvent> m_ring; // the buffered events, m_count of them from m_first
    uint32_t m_first = 0;
    uint32_t m_count = 0;
    // Running number for buffered events, never reset.
    uint32_t m_sequence = 0;
    bool m_overflow = false;
};

class SdlInterface final : public Interface {
  public:
    // Any kind is accepted; the device belongs to the caller and is freed through its Release.
    Result CreateDevice(DeviceKind kind, Device** device) override {
        if (!device) return Result::InvalidParam;
        *device = new SdlDevice(kind);
        return Result::Ok;
    }
    void Release() override { delete this; }
};

} // namespace

Interface* Create() {
    // Returns null when window::sdl::InitVideo reports failure.
    if (!window::sdl::InitVideo()) return nullptr;
    return new SdlInterface;
}

namespace {

// The SDL id of the window, 0 without a window or an event system.
uint32_t EventWindowId(window::Window* w) {
    SDL_Window* native = window::sdl::NativeWindow(w);
    // The Push functions below treat 0 as failure.
    return native && SDL_WasInit(SDL_INIT_EVENTS) ? SDL_GetWindowID(native) : 0;
}

bool Push(SDL_Event& e) {
    // SDL_PushEvent returns 1 when the event was queued; a filtered (0) or failed (negative) push
    // gives false.
    return SDL_PushEvent(&e) == 1;
}

} // namespace

namespace {

// The one observer of ObserveInput and its window.
struct Observed {
    Observer* observer = nullptr;
    uint32_t windowId = 0;
    bool watching = false; // registered with the pump
};
Observed& TheObserved() {
    // Function-local static, made on first use and shared by ObserveInput and HandOn.
    static Observed observed;
    return observed;
}

// Forwards this window's keyboard and mouse events to the single observer. Unlike SdlDevice there
// is no focus or acquisition gate, and wheel steps are passed without WheelDelta scaling.
void HandOn(const SDL_Event& e, void*) {
    const Observed& o = TheObserved();
    if (!o.observer) return;
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (e.key.windowID != o.windowId) return;
        if (const uint8_t code = sdl::DikFromScancode(e.key.keysym.scancode))
            o.observer->Key(code, e.type == SDL_KEYDOWN);
        break;
    case SDL_MOUSEMOTION:
        if (e.motion.windowID != o.windowId || e.motion.which == SDL_TOUCH_MOUSEID) return;
        if (e.motion.xrel || e.motion.yrel) o.observer->Motion(e.motion.xrel, e.motion.yrel);
        break;
    case SDL_MOUSEWHEEL: {
        if (e.wheel.windowID != o.windowId || e.wheel.which == SDL_TOUCH_MOUSEID) return;
        const int32_t steps = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        if (steps) o.observer->Wheel(steps);
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (e.button.windowID != o.windowId || e.button.which == SDL_TOUCH_MOUSEID) return;
        if (const int b = sdl::ButtonFromSdl(e.button.button); b >= 0)
            o.observer->Button(b, e.type == SDL_MOUSEBUTTONDOWN);
        break;
    default:
        break;
    }
}

} // namespace

bool ObserveInput(window::Window* w, Observer* observer) {
    Observed& o = TheObserved();
    // An id needs both a window and an observer; otherwise it is 0 and watching stops.
    const uint32_t id = w && observer ? EventWindowId(w) : 0;
    // A new call replaces the previous observer.
    o.observer = id ? observer : nullptr;
    o.windowId = id;
    // watching tracks the pump registration, so repeated calls add HandOn once and remove it once.
    if (id && !o.watching) window::sdl::AddEventObserver(&HandOn, nullptr);
    if (!id && o.watching) window::sdl::RemoveEventObserver(&HandOn, nullptr);
    o.watching = id != 0;
    // True when watching started or when a null observer asked to stop; false when an observer was
    // given but its window has no event id, which also drops the previous observer.
    return id != 0 || !observer;
}

// Puts a synthetic key event in the SDL queue, so it reaches SdlDevice and HandOn through the same
// pump as real input. Fails when the code maps to no scancode or the window has no id.
bool PushKey(window::Window* w, uint8_t code, bool down) {
    const uint32_t id = EventWindowId(w);
    const SDL_Scancode scancode = sdl::ScancodeFromDik(code);
    if (!id || scancode == SDL_SCANCODE_UNKNOWN) return false;
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.timestamp = SDL_GetTicks();
    e.key.windowID = id;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    return Push(e);
}

bool PushMouseMotion(window::Window* w, int32_t dx, int32_t dy) {
    const uint32_t id = EventWindowId(w);
    if (!id) return false;
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.timestamp = SDL_GetTicks();
    // Only relative motion is set; which stays 0, not SDL_TOUCH_MOUSEID, so the touch filters keep
    // it.
    e.motion.windowID = id;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    return Push(e);
}

bool PushMouseButton(window::Window* w, int button, bool down) {
    const uint32_t id = EventWindowId(w);
    const uint8_t sdlButton = sdl::SdlButton(button);
    // SdlButton gives 0 for a button with no SDL equivalent.
    if (!id || !sdlButton) return false;
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.timestamp = SDL_GetTicks();
    e.button.windowID = id;
    e.button.button = sdlButton;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    return Push(e);
}

bool PushMouseWheel(window::Window* w, int32_t steps) {
    const uint32_t id = EventWindowId(w);
    if (!id) return false;
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.timestamp = SDL_GetTicks();
    e.wheel.windowID = id;
    e.wheel.y = steps;
    // Normal direction, so the steps keep their sign in OnMouseEvent and HandOn.
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    return Push(e);
}

} // namespace input
