// Objectives, `Objective` (global g_Objective): the player's current task and
// the list of objective lines. A new task is announced on the next update
// with a sound and a panel that slides open and closes by itself; lines are
// listed for a while after each addition; two commands open the task panel
// and toggle the list. The HUD calls the two drawing hooks.
//
// Lifetimes: Clear at start-up; Init at each world open loads the frame and
// plain textures and preloads the announcement sound; Destroy at the world's
// close releases them and the cached task text. Failure policy: a missing
// texture or sound draws or plays nothing; a text key without a text gives an
// empty line, which is not stored; a 65th line is dropped. The save block is
// read into a scratch copy and refused whole when a count, state or number
// could not have been written by the game.
#pragma once

#include <cstdint>
#include <cstdio>

#include "app/ERect.h"

struct EText;

// What the save block holds: everything but the textures and cached text.
struct ObjectiveState {
    static constexpr uint32_t MAX_LINES = 64;
    static constexpr uint32_t LINE_LEN = 64;
    static constexpr uint32_t TASK_LEN = 256;
    static constexpr uint32_t KEY_LEN = 64;

    char m_szPendingKey[KEY_LEN] = {};
    char m_szTaskText[TASK_LEN] = {};
    char m_Lines[MAX_LINES][LINE_LEN] = {};
    uint32_t m_dwLineCount = 0;
    uint32_t m_dwLinesShown = 0;

    bool m_bPanelShown = false;
    bool m_bNewTask = false;
    float m_fTextAge = 0;
    uint32_t m_dwSlideState = 0; // 0 opening, 1 open, 2 closing
    float m_fSlide = 0;
    float m_fPanelOpenTime = 0;

    bool m_bListShown = false;
    bool m_bListAfterAddition = false;
    float m_fSinceAddition = 0;

    bool m_bTaskKeyHeld = false;
    bool m_bListKeyHeld = false;
    uint32_t m_dwTaskKeyFrames = 0;
    uint32_t m_dwListKeyFrames = 0;

    float m_fDisplayTime = 0;
    float m_fKept = 0; // carried in the save block only
};

class Objective : public ObjectiveState {
  public:
    static constexpr float PANEL_SECONDS = 10.0f; // the panel closes by itself
    static constexpr float LIST_SECONDS = 10.0f;  // the list hides after an addition
    static constexpr float SLIDE_SPEED = 24.0f;   // slide value per second
    static constexpr uint32_t LIST_ROWS = 4;      // lines the list shows at most
    static constexpr const char* NEW_TASK_SOUND = "sounds\\special\\new_task.wav";

    Objective() = default;
    virtual ~Objective();
    Objective(const Objective&) = delete;
    Objective& operator=(const Objective&) = delete;

    void Clear();
    void Init();
    void Destroy();
    void Update();

    // "*" clears the task; an empty or null key does nothing.
    void SetNewTask(const char* key);
    void AddText(const char* key);
    void OnShowTaskKey() { m_bTaskKeyHeld = true; }
    void OnShowListKey() { m_bListKeyHeld = true; }

    // The HUD's hooks: the box hook inside its 2D block, the text hook
    // inside its text block.
    void RenderBox();
    void RenderText();

    void Save(std::FILE* f);
    bool Load(std::FILE* f);

    // The text a key gives as an objective line: the table's text, with a
    // hint's "%s" completed by the name of its command's key.
    static void MakeText(const char* key, char* out, size_t room);
    // Wraps a text into at most three lines (empty ones unused).
    static void Wrap(const char* text, char (&lines)[3][LINE_LEN]);
    // The panel's line: the new-task or task caption, a blank, the task.
    void TaskLine(char* out, size_t room) const;

    // The task panel's frame and the list box share one rectangle, placed
    // for each; the places last given (left, top, right, bottom) are kept,
    // the list's left and top being the origin of its lines.
    ERect m_Box;
    ERect m_Plain;
    float m_fX = 0, m_fY = 0, m_fWidth = 0, m_fHeight = 0;
    float m_PanelBox[4] = {};
    float m_ListBox[4] = {};
    // The task line built for drawing, and the mark it was built with.
    EText* m_pTaskText = nullptr;
    bool m_bTaskTextNew = false;

  private:
    void Announce();
    void ReleaseTexts();
    // With no lines the list goes; false when nothing is to be listed.
    bool ListHasLines();
    uint32_t FirstListedLine() const;
};

extern Objective g_Objective;
