// An input script played in this process as the real program plays it: its
// keys go to the key table, its mouse motion, buttons and wheel through the
// mouse's own weighting, its console lines to the console, each on its frame.
#pragma once

#include "app/CommandMgr.h"
#include "app/Console.h"
#include "app/InputScript.h"
#include "app/Mouse.h"
#include "platform/input/Input.h"

class KeyTableSink final : public InputScriptSink {
  public:
    // Each event is a frame's reading of the mouse: what earlier ones
    // weighted is not added again.
    static void NewReading() {
        g_Mouse.m_State.weightedX = g_Mouse.m_State.weightedY = g_Mouse.m_State.weightedWheel = 0;
    }
    void Key(uint32_t code, bool down) override { g_CommandMgr.m_KeyStates[code] = down ? 1 : 0; }
    void Mouse(int32_t dx, int32_t dy) override {
        input::MouseEvent e[2];
        e[0].offset = input::mouseofs::X;
        e[0].data = dx;
        e[1].offset = input::mouseofs::Y;
        e[1].data = dy;
        NewReading();
        g_Mouse.ApplyEvents(e, 2, GatherMouseFrame());
    }
    void Button(int32_t button, bool down) override {
        input::MouseEvent e;
        e.offset = input::mouseofs::Button0 + uint32_t(button);
        e.data = down ? 0x80 : 0;
        NewReading();
        g_Mouse.ApplyEvents(&e, 1, GatherMouseFrame());
    }
    // A step of the wheel is 120, as the window gives it.
    void Wheel(int32_t steps) override {
        input::MouseEvent e;
        e.offset = input::mouseofs::Z;
        e.data = steps * 120;
        NewReading();
        g_Mouse.ApplyEvents(&e, 1, GatherMouseFrame());
    }
    void Console(const char* line) override { g_Console.ExecLine(line); }
    bool Cursor(int32_t x, int32_t y) override {
        int32_t dx = 0, dy = 0;
        const bool done = m_Steer.Follow(x, y, &dx, &dy);
        if (dx || dy) Mouse(dx, dy);
        return done;
    }

  private:
    CursorSteer m_Steer;
};
