// An input script played in this process as the real program plays it: its
// keys go to the key table, its mouse motion through the mouse's own
// weighting, its console lines to the console, each on its frame.
#pragma once

#include "app/CommandMgr.h"
#include "app/Console.h"
#include "app/InputScript.h"
#include "app/Mouse.h"
#include "platform/input/Input.h"

class KeyTableSink final : public InputScriptSink {
  public:
    void Key(uint32_t code, bool down) override { g_CommandMgr.m_KeyStates[code] = down ? 1 : 0; }
    void Mouse(int32_t dx, int32_t dy) override {
        input::MouseEvent e[2];
        e[0].offset = input::mouseofs::X;
        e[0].data = dx;
        e[1].offset = input::mouseofs::Y;
        e[1].data = dy;
        g_Mouse.ApplyEvents(e, 2, GatherMouseFrame());
    }
    void Button(int32_t, bool) override {}
    void Wheel(int32_t) override {}
    void Console(const char* line) override { g_Console.ExecLine(line); }
};
