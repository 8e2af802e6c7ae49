// The full-screen menu, `CMenu` (global g_Menu): the start menu before any
// game and the pause menu over a game. While it is open the world is paused,
// the game's sounds are silent, the menu music plays and the menu draws in
// place of the game. A page is a list of entries built anew only when a page
// change was requested; activating an entry runs the page's handler for its
// index.
//
// Entries live in a fixed table (no allocation per frame or per page); a page
// never holds more than MAX_ENTRIES. Sliders edit floats in 0..1; key capture
// edits the command manager's bindings.
//
// The load page's selection points into the save manager's list of saves:
// every rebuild of that list drops it and the page selects again, so nothing
// reads a freed entry; the page's own rebuilds keep its place in the list.
//
// Failure policy: a missing picture leaves its quad undrawn (the black cover
// and the entries still work); a load of a missing save is ignored, one the
// version check refuses keeps the menu open; disabled entries cannot be
// activated. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/ERect.h"
#include "app/ImageSurface.h"
#include "app/Mouse.h"
#include "app/Orientation.h"

struct SaveListEntry;

class CMenu {
  public:
    static constexpr uint32_t MAX_ENTRIES = 40;
    static constexpr uint32_t MAX_SLIDERS = 16;
    static constexpr uint32_t TEXT_LEN = 130;
    static constexpr uint32_t EDIT_MAX = 31; // a text entry grows while shorter
    static constexpr uint32_t NUM_KEY_ROWS = 16;
    static constexpr float FADE_PER_SECOND = 2.0f;

    enum Page : int32_t {
        PAGE_MAIN = 0,
        PAGE_NEW_GAME = 1,
        PAGE_LOAD = 2,
        PAGE_VIDEO = 3,
        PAGE_AUDIO = 4,
        PAGE_OPTIONS = 5,
        PAGE_KEYS = 6,
        PAGE_INFO = 7,
        PAGE_QUIT = 100,
    };
    enum Selectable : uint32_t { LABEL = 0, BUTTON = 1, TEXT_ENTRY = 2 };

    static constexpr uint32_t COLOUR_LABEL = 0xFFD9D5BF;
    static constexpr uint32_t COLOUR_DISABLED = 0xFF808080;
    static constexpr uint32_t COLOUR_BUTTON = 0xFF40FF40;
    static constexpr uint32_t COLOUR_HOVERED = 0xFFFCEC96;
    static constexpr uint32_t COLOUR_PRESSED = 0xFFE9BF4D;
    static constexpr uint32_t COLOUR_EDITED = 0xFF20FFD0;
    static constexpr uint32_t COLOUR_BINDING = 0xFFB0B070;
    static constexpr uint32_t COLOUR_CAPTURED = 0xFF00FF00;

    struct Entry {
        uint32_t index = 0;
        uint32_t selectable = LABEL;
        int32_t appearGroup = -1;
        bool disabled = false;
        bool checkbox = false;
        char text[TEXT_LEN] = {};
        float x = 0, y = 0;
        float alpha = 1.0f;
        uint32_t colour = 0xFF000000;
        float unalignedX = 0;
        float width = 0;
        float scale = 1.0f;
    };
    struct Slider {
        float x = 0, y = 0, width = 0, height = 0;
        float* value = nullptr;
    };
    // A row of the key page: its label and the command it binds.
    struct KeyRow {
        const char* label;
        uint32_t command;
    };
    static const KeyRow KEY_ROWS[NUM_KEY_ROWS];
    // A check square: the option it shows and its place in virtual units
    // (`indent` adds one row step measured down).
    struct CheckSquare {
        const bool* option;
        float left, top;
        bool indent;
    };
    // A checkbox of the video page and the option it edits (none: changes
    // nothing); `indent` moves it one row step right.
    struct VideoCheck {
        const char* label;
        bool* option;
        bool indent;
        bool shadowTargets; // toggling it rebuilds the shadow targets
    };

    CMenu() = default;
    virtual ~CMenu() = default;
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    // ---- Open, close and the frame -------------------------------------------------
    void Open(bool startMenu = false, int32_t page = PAGE_MAIN);
    void Close();
    void Update();
    void Render();
    void OnKeyDown(uint32_t key);
    void OnKeyUp(uint32_t key);
    void OnDeviceReset() { RequestPage(m_iPage); }
    void InitOverlay();
    void ReleaseOverlay();
    // A world opens or closes: nothing of the menu's survives it.
    void ResetWorld() {}
    bool IsOpen() const { return m_bOpen; }
    // Render's first drawing covers the whole screen: the background at the
    // screen's size, or the black under a smaller one.
    bool CoversScreen() const;

    // ---- Pages -------------------------------------------------------------------
    uint32_t AddEntry(uint32_t selectable, const char* text, float x, float y, float scale, bool centred,
                      int32_t appearGroup, bool disabled, bool rightAligned, bool checkbox);
    void RequestPage(int32_t page) {
        m_iRequestedPage = page;
        m_bPageChange = true;
    }
    void BuildPage();
    void OnActivate(uint32_t index);
    // The entry whose box holds a point (first match), -1 for none.
    int32_t HitEntry(float x, float y) const;
    // The colour an entry's text is drawn in (alpha from the page fade).
    uint32_t EntryColour(uint32_t index) const;
    // Replaces an entry's text (nothing for a null text or an index the page
    // does not hold); centred, it is centred again on its unaligned x.
    void SetEntryText(uint32_t index, const char* text, bool centred, bool disabled);
    // The key page's binding cell under a point: row and column, false for none.
    static bool KeyCellAt(float x, float y, uint32_t* row, uint32_t* column);
    // The number of saves the load page lists, refreshing its list. The list
    // itself belongs to the save manager's list of saves; the selection
    // pointed into the old list and is dropped (SelectSave takes it anew).
    uint32_t RefreshSaveList();

    // ---- Mouse and keys (Update's parts) --------------------------------------------
    void UpdateMouse();
    void UpdateKeyCapture();
    // The cursor from the mouse's accumulated angles (kept within 0..pi).
    void PlaceCursor();
    float CursorX() const { return m_fCursorX; }
    float CursorY() const { return m_fCursorY; }

    // ---- State -------------------------------------------------------------------
    bool m_bOpen = false;
    bool m_bStartMenu = false;
    int32_t m_iPage = PAGE_MAIN;
    int32_t m_iRequestedPage = PAGE_MAIN;
    bool m_bPageChange = false;
    Entry m_Entries[MAX_ENTRIES];
    uint32_t m_dwNumEntries = 0;
    int32_t m_iHovered = -1;
    int32_t m_iPressed = -1;
    int32_t m_iEdited = -1; // the text entry being edited
    uint32_t m_dwEditCursor = 0;
    bool m_bButtonDown = false; // the left button as last seen
    bool m_bIgnoreHeld = false; // a button held across a page build, until released
    float m_fMenuTime = 0, m_fFrameTime = 0;
    float m_fPageFade = 0;
    float m_fCursorX = 0, m_fCursorY = 0;
    float m_fStoredTimeSpeed = 1.0f;
    EMouse::State m_StoredMouse;
    orientation m_StoredOrientation;
    char m_szOK[64] = {};
    char m_szCancel[64] = {};
    Slider m_Sliders[MAX_SLIDERS];
    uint32_t m_dwNumSliders = 0;
    float m_fGammaSlider = 0;     // gamma / 3
    float m_fGammaSliderSet = -1; // what the camera was last given
    bool m_bCapturing = false;
    bool m_bCaptureCell = false;
    uint32_t m_dwCaptureRow = 0, m_dwCaptureColumn = 0;
    bool m_bShift = false, m_bCaps = false;
    // The load page's list: the view of VISIBLE_ROWS rows from `first
    // shown`, the selection within it, the delete question shown.
    static constexpr uint32_t VISIBLE_ROWS = 9;
    static constexpr uint32_t TITLE_ROOM = 36; // 35 characters shown
    static constexpr float ARROW_REPEAT = 0.3f;
    static constexpr float DOUBLE_CLICK = 0.4f;
    bool m_bConfirmDelete = false;
    uint32_t m_dwSaveCount = 0;
    uint32_t m_dwFirstShown = 0;
    uint32_t m_dwSelectedRow = 0;
    uint32_t m_dwVisibleRows = VISIBLE_ROWS;
    uint32_t m_dwRowsDrawn = 0;
    const SaveListEntry* m_pSelectedSave = nullptr;
    uint32_t m_dwSelectedBuild = 0; // the list build the pointer belongs to
    char m_szSelectedTitle[TITLE_ROOM] = {};
    float m_fThumbTop = 0; // where the scroll bar's thumb was last drawn, in pixels
    float m_fRepeatTimer = 0;
    uint32_t m_dwLastClickedRow = 0;
    float m_fTimeSinceClick = 0;
    bool m_bDoubleClick = false;
    // The load page is the page built, so that its own rebuilds (the delete
    // question, a device reset) keep the selection.
    bool m_bLoadPageShown = false;
    // The video page's best-filtering option, read by the sampler filters.
    bool m_bBestFiltering = false;
    bool m_bOverlay = false;
    bool m_bTexturesLoaded = false;
    // Counted for tests.
    uint32_t m_dwHoverSounds = 0;
    uint32_t m_dwActivations = 0;

    static const VideoCheck* VideoChecks(size_t* count);
    // The squares a page shows (none for pages without).
    static size_t CheckSquares(int32_t page, CheckSquare* out, size_t room);

    // ---- The load page's list ---------------------------------------------------------
    // The save at first shown + selected row, none when the list is shorter
    // (or was rebuilt since).
    const SaveListEntry* SelectedSave() const;
    // Refreshes the selection, its title and its thumbnail.
    void SelectSave();
    // What a save's row shows: its title, its save name without one.
    static const char* RowText(const SaveListEntry& e);
    // The left button went down on the load page: row pick, then the load on
    // a double click.
    void OnSaveListClick();
    bool PickSaveRow();
    bool ThumbnailShown() const { return m_Thumbnail.IsLoaded(); }
    // The backdrop (background and still strips) is drawn from its copy.
    bool BackdropCopied() const { return m_BackdropCopy.IsLoaded(); }
    // Test seam: the next frame draws the backdrop in full and copies it again.
    void ForgetBackdrop() {
        m_BackdropCopy.Release();
        m_bBackdropTried = false;
    }
    // Where the scroll bar's thumb stands (its top, in pixels) when not dragged.
    float ThumbTop() const;

    // ---- Widgets (drawn by Render) ---------------------------------------------------
    void DrawChecks();
    void DrawSliders();
    void DrawSaveScrollBar();
    void DrawSaveList();
    void DrawOpenFade();
    // Opening cover: 1 after Open, falls by the frame time each render.
    float m_fOpenFade = 0;

  private:
    void BuildMain(float sx, float sy);
    void BuildSettings(float sx, float sy);
    void AddSlider(float x, float y, float width, float* value);
    void ActivateMain(uint32_t index);
    void ActivateLoad(uint32_t index);
    void ActivateVideo(uint32_t index);
    void ActivateSettings(uint32_t index);
    void NewGame(int32_t difficulty);
    void ReloadLastSave();
    void EditKey(uint32_t key);
    void SetCapture(bool on);
    void LoadTextures();
    void ReleaseTextures();
    void DrawBackdrop();
    void DrawEntries();
    void DrawKeyTable();
    void DropSelection();
    void StepArrow(bool down);

    ImageSurface m_Background;
    ERect m_Black, m_Cursor, m_Highlight;
    ERect m_SquareOff, m_SquareOn, m_SliderBar, m_SliderFill;
    ERect m_OpenCover;
    ERect m_Panel, m_ListThumb, m_ArrowUp[2], m_ArrowDown[2]; // arrows: normal, pressed
    ImageSurface m_Thumbnail;
    // The background and the strips as drawn when the strips came to rest,
    // taken once an open (DrawBackdrop).
    ImageSurface m_BackdropCopy;
    bool m_bBackdropTried = false;
};

extern CMenu g_Menu;
