#pragma once
// The windows shown before the game's own user interface exists (splash,
// installer, archive repair, disc prompt, start-up errors): a native dialog
// window that owns self-drawn controls, paints them into its back buffer and
// turns mouse and key input into focus, hover, press and command. Dialogs
// run on the thread that made them; their owner pumps them
// (OsWindowPumpMessages) until they close.
#include "Array.h"
#include "OsInput.h"
#include "OsWindow.h"
#include <cstdint>
#include <initializer_list>

// Colours are 0xAARRGGBB; the alpha byte is ignored.
enum : uint32_t {
    kDnCtlDefaultCapable = 0x01,  // may become the default button
    kDnCtlTakesDefault = 0x04,    // takes the default marker when nothing else has it
    kDnCtlHoverable = 0x08,       // reacts to hovering and clicking
    kDnCtlFocusable = 0x10,
    kDnCtlDefault = 0x20,         // the default marker
    kDnCtlPressed = 0x40,
    kDnCtlFocused = 0x80,
    kDnCtlHovered = 0x100,
};

// Text flags: 1, 2, 4, 8 and 0x10 are OsWindowDrawText's.
constexpr uint32_t kDnTextBold = 0x20;
constexpr uint32_t kDnTextUnderline = 0x40;  // wins over bold
constexpr uint32_t kDnTextMedium = 0x80;
constexpr uint32_t kDnTextLarge = 0x100;     // wins over medium

// Input record types besides those of OsInputType: a command the owner
// queues for itself (a = the value).
enum : uint32_t { kDnInputCommand = 1 };

class DnDlg;

class DnCtl {
public:
    DnCtl(const OsRect& rect, uint32_t flags, uint32_t id);
    virtual ~DnCtl();
    DnCtl(const DnCtl&) = delete;
    DnCtl& operator=(const DnCtl&) = delete;
    virtual void Draw(DnDlg* dialog) = 0;

    // Copied in; 0 bytes frees the buffer.
    void SetData(const void* bytes, uint32_t size);
    void SetText(const char* text);     // data = the text and its terminator
    const char* Text() const;           // "" without data
    uint32_t Word() const;              // the first data word, 0 without one
    void SetWord(uint32_t value);

    uint8_t* data = nullptr;
    uint32_t dataSize = 0;
    uint32_t flags;
    uint32_t id;  // 0: none
    OsRect rect;
    int32_t width;
    int32_t height;
};

// An image built into the program: u32 width, u32 height, u32 compressed
// size, the compressed BC1 blocks (stored as they are when both sizes are
// equal), u32 decompressed size.
struct DnImage {
    uint32_t width;
    uint32_t height;
    uint32_t* texels;  // 0xAARRGGBB, alpha 0 transparent; null when the record was bad
};
// Decodes an image record of recordSize bytes; on a bad record the image
// is empty and one line is logged.
bool DnImageDecode(const uint8_t* record, uint32_t recordSize, DnImage* image);
void DnImageFree(DnImage* image);
// One BC1 block into 16 texels, rows of 4 from the top.
void DnDecodeBc1(const uint8_t block[8], uint32_t texels[16]);
// A rectangle of the image's size centred in the given one, held inside the
// window.
OsRect DnImageCentre(const DnImage& image, const OsRect& within, int32_t windowWidth, int32_t windowHeight);
// The download windows' background and logo (the background follows the
// interface language).
const DnImage& DnImageBackground();
const DnImage& DnImageLogo();

DnCtl* DnButton(uint32_t id, const OsRect& rect, uint32_t face, uint32_t textColor, uint32_t textFlags,
                const char* text);
DnCtl* DnFill(const OsRect& rect, uint32_t color);
DnCtl* DnOutline(const OsRect& rect, uint32_t color);
// Adds a ramp of 64 steps from colour a to b to the pixels whose channels
// lie within low..high, in a band of 128 pixels around the data word.
DnCtl* DnShimmer(const OsRect& rect, uint32_t a, uint32_t b, uint32_t low, uint32_t high);
DnCtl* DnBar(uint32_t id, const OsRect& rect, uint32_t color, uint32_t value);           // 0..4096
DnCtl* DnPercentBar(uint32_t id, const OsRect& rect, uint32_t frame, uint32_t fill, uint32_t textColor,
                    uint32_t percent);                                                   // 0..100
DnCtl* DnLabel(uint32_t id, const OsRect& rect, uint32_t color, uint32_t textFlags, const char* text);
DnCtl* DnChoice(uint32_t id, const OsRect& rect, uint32_t color, uint32_t focusColor, uint32_t textFlags,
                const char* text);
DnCtl* DnImageCtl(const OsRect& rect, const DnImage* image);        // not owned
DnCtl* DnTintImageCtl(const OsRect& rect, const DnImage* image);    // not owned
DnCtl* DnPattern(const OsRect& rect, uint32_t count, const uint32_t* colors);
// The download windows' striped background over the whole client area.
DnCtl* DnStripes(int32_t width, int32_t height);

// The fill of a bar with percentage: the right end of its inner fill.
int32_t DnPercentBarFillEnd(const OsRect& rect, uint32_t percent);
int32_t DnBarFillEnd(const OsRect& rect, uint32_t value);

class DnDlg : public OsDialogOwner {
public:
    DnDlg(const char* title, uint32_t width, uint32_t height, uint32_t systemMenu);
    virtual ~DnDlg();
    DnDlg(const DnDlg&) = delete;
    DnDlg& operator=(const DnDlg&) = delete;

    // The dialog's own operations.
    virtual void RedrawIfDirty();
    virtual void HandleInput(const OsInputRecord& record);
    virtual void PaintControls();
    virtual void Command(uint32_t value) {}
    virtual void ControlCommand(uint32_t id) {}

    void Idle() override { RedrawIfDirty(); }
    void Input(const OsInputRecord& record) override { HandleInput(record); }
    void Paint(uint8_t* pixels, uint32_t rowWidth) override;

    // The dialog owns the controls; later ones lie on top. Places the focus.
    void AddControls(std::initializer_list<DnCtl*> list);
    void RemoveControls();  // each destroyed, the last first
    void Close();           // removes the controls and destroys the window
    bool IsOpen() const;
    DnCtl* FindByFlags(uint32_t mask, uint32_t value);
    DnCtl* FindById(uint32_t id);
    void SetData(uint32_t id, const void* bytes, uint32_t size);  // the id must exist
    void SetWord(uint32_t id, uint32_t value);
    void SetText(uint32_t id, const char* text);
    // During painting only: the back buffer's pixel and its row stride in bytes.
    uint8_t* PixelAt(int32_t x, int32_t y, uint32_t* stride);
    uint32_t FontFor(uint32_t textFlags) const;
    // Draws text (wrapping line by line to the rectangle's bottom with 0x10).
    void DrawText(const OsRect& rect, uint32_t color, uint32_t textFlags, const char* text);
    void FillRect(const OsRect& rect, uint32_t color);

    Array<DnCtl*> controls{64};
    bool dirty = true;
    uint32_t width;
    uint32_t height;
    uint32_t fonts[9] = {};
    uint8_t* pixels = nullptr;  // while painting
    uint32_t rowWidth = 0;

private:
    DnCtl* ControlAt(int32_t x, int32_t y, uint32_t needFlags);
    void MoveFocus(int direction);  // 1 forward, -1 back, 0 start
    void Click(DnCtl* control);
    bool open = false;
};
