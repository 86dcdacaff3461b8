#include "OsInput.h"
#include "Array.h"
#include "EdError.h"
#include "Ime.h"
#include "Mem.h"
#include "OsFpu.h"
#include <windows.h>
#include <shellapi.h>
#include <algorithm>
#include <iterator>
#include <cstring>

// Everything here runs on the thread that owns the game window: window
// procedures push while OsInputPumpMessage dispatches, the event pump pops
// afterwards. No lock.

static constexpr uint32_t kExtended = 0x80000000u;

struct KeyPair {
    uint32_t vk;   // bit 31: extended key
    uint32_t key;
};

// Keys by their virtual key as the US English layout names the scan code,
// so that a key code names a position on the keyboard. The keypad's
// navigation keys are the non-extended ones: a keypad key gives the same
// code whatever the Num Lock state.
static const KeyPair kKeys[] = {
    {0x12, 0x00}, {0x11, 0x01}, {0x10, 0x02}, {0xDE, 0x03}, {0xDC, 0x04}, {0x14, 0x05},
    {0xBC, 0x06}, {0xBD, 0x07}, {0xBB, 0x08}, {0x1B, 0x09}, {0xDB, 0x0A}, {0x90 | kExtended, 0x0B},
    {0xBE, 0x0C}, {0xDD, 0x0D}, {0xBA, 0x0E}, {0xBF, 0x0F}, {0xC0, 0x11}, {0x08, 0x12},
    {0x2E | kExtended, 0x13}, {0x0D, 0x14}, {0x20, 0x15}, {0x09, 0x16},
    {0x23 | kExtended, 0x17}, {0x24 | kExtended, 0x18}, {0x2D | kExtended, 0x19},
    {0x22 | kExtended, 0x1A}, {0x21 | kExtended, 0x1B}, {0x28 | kExtended, 0x1C},
    {0x25 | kExtended, 0x1D}, {0x27 | kExtended, 0x1E}, {0x26 | kExtended, 0x1F},
    {0x70, 0x20}, {0x71, 0x21}, {0x72, 0x22}, {0x73, 0x23}, {0x74, 0x24}, {0x75, 0x25},
    {0x76, 0x26}, {0x77, 0x27}, {0x78, 0x28}, {0x79, 0x29}, {0x7A, 0x2A}, {0x7B, 0x2B},
    {0x30, 0x30}, {0x31, 0x31}, {0x32, 0x32}, {0x33, 0x33}, {0x34, 0x34},
    {0x35, 0x35}, {0x36, 0x36}, {0x37, 0x37}, {0x38, 0x38}, {0x39, 0x39},
    {0x41, 0x41}, {0x42, 0x42}, {0x43, 0x43}, {0x44, 0x44}, {0x45, 0x45}, {0x46, 0x46},
    {0x47, 0x47}, {0x48, 0x48}, {0x49, 0x49}, {0x4A, 0x4A}, {0x4B, 0x4B}, {0x4C, 0x4C},
    {0x4D, 0x4D}, {0x4E, 0x4E}, {0x4F, 0x4F}, {0x50, 0x50}, {0x51, 0x51}, {0x52, 0x52},
    {0x53, 0x53}, {0x54, 0x54}, {0x55, 0x55}, {0x56, 0x56}, {0x57, 0x57}, {0x58, 0x58},
    {0x59, 0x59}, {0x5A, 0x5A},
    {0x6B, 0x5B}, {0x6E, 0x5C}, {0x2E, 0x5C}, {0x6F, 0x5D}, {0xBF | kExtended, 0x5D}, {0x6A, 0x5E},
    {0x60, 0x5F}, {0x61, 0x60}, {0x62, 0x61}, {0x63, 0x62}, {0x64, 0x63},
    {0x65, 0x64}, {0x66, 0x65}, {0x67, 0x66}, {0x68, 0x67}, {0x69, 0x68},
    {0x2D, 0x5F}, {0x23, 0x60}, {0x28, 0x61}, {0x22, 0x62}, {0x25, 0x63},
    {0x0C, 0x64}, {0x27, 0x65}, {0x24, 0x66}, {0x26, 0x67}, {0x21, 0x68},
    {0x0D | kExtended, 0x69}, {0x6D, 0x6A}, {0x15, 0x70}, {0x19, 0x71},
    {0x12 | kExtended, 0x72}, {0x11 | kExtended, 0x73},
};
static_assert(std::size(kKeys) == 111);

struct KeyTables {
    KeyPair byVk[std::size(kKeys)];
    KeyPair byKey[std::size(kKeys)];
    KeyTables() {
        std::copy(std::begin(kKeys), std::end(kKeys), byVk);
        std::copy(std::begin(kKeys), std::end(kKeys), byKey);
        std::sort(std::begin(byVk), std::end(byVk), [](const KeyPair& a, const KeyPair& b) { return a.vk < b.vk; });
        std::stable_sort(std::begin(byKey), std::end(byKey),
                         [](const KeyPair& a, const KeyPair& b) { return a.key < b.key; });
    }
};
static const KeyTables s_keys;

// The raw buffer: records behind the read position are unread. Compaction
// cuts what was read, and whatever was already there two compactions ago.
struct OsInputBuffer {
    Array<uint8_t> bytes{4096};
    uint32_t recordSize = 0;
    uint32_t read = 0;
    uint32_t mark = 0xFFFFFFFF;  // position of the last close request, or none
    uint32_t remembered[2] = {};
    uint32_t slot = 0;
};
static OsInputBuffer s_raw;

// Translation state of the window side.
static uint32_t s_captureMask;
static bool s_tracking;
static bool s_cursorHidden;
static POINT s_savedCursor;
static POINT s_lockCentre;
static HKL s_usLayout;

static void RawEmpty() {
    s_raw.bytes.Clear();
    s_raw.read = 0;
    s_raw.mark = 0xFFFFFFFF;
    s_raw.remembered[0] = s_raw.remembered[1] = 0;
}

static void RawPush(uint32_t size, const void* record, bool mark) {
    ASSERT(size > 0 && (!s_raw.recordSize || s_raw.recordSize == size));
    s_raw.recordSize = size;
    uint32_t at = s_raw.bytes.Count();
    memcpy(s_raw.bytes.Grow(size), record, size);
    if (mark)
        s_raw.mark = at;
}

static bool RawPop(uint32_t size, void* record) {
    if (s_raw.bytes.Count() - s_raw.read < size)
        return false;
    memcpy(record, s_raw.bytes.Data() + s_raw.read, size);
    s_raw.read += size;
    if (s_raw.read == s_raw.bytes.Count())
        RawEmpty();
    return true;
}

intptr_t OsInputPushMessage(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    OsInputRaw raw = {window, message, wparam, lparam, 0};
    intptr_t taken = ImeIsReady() ? ImeFilterMessage(&raw) : 0;
    RawPush(sizeof raw, &raw, message == WM_CLOSE);
    return taken;
}

// Raw records cut unread give back the input method's blocks they carry.
static void FreeBlocks(uint32_t from, uint32_t to) {
    if (s_raw.recordSize != sizeof(OsInputRaw))
        return;
    for (uint32_t at = from; at + sizeof(OsInputRaw) <= to; at += sizeof(OsInputRaw)) {
        OsInputRaw raw;
        memcpy(&raw, s_raw.bytes.Data() + at, sizeof raw);
        if (ImeRawOwnsBlock(raw))
            MemFree(reinterpret_cast<void*>(raw.extra));
    }
}

void OsInputPushRecord(const OsInputRaw* raw) { RawPush(sizeof *raw, raw, false); }

void OsInputCompact(void* window) {
    uint32_t length = s_raw.bytes.Count();
    uint32_t slot = s_raw.slot;
    s_raw.slot ^= 1;
    uint32_t cut = std::max(s_raw.read, s_raw.remembered[slot]);
    s_raw.remembered[slot] = length;
    if (!cut)
        return;
    if (cut > length)
        cut = length;
    FreeBlocks(s_raw.read < cut ? s_raw.read : cut, cut);
    s_raw.bytes.RemoveRange(0, cut);
    auto lower = [cut](uint32_t& position) { position = position > cut ? position - cut : 0; };
    lower(s_raw.read);
    lower(s_raw.remembered[0]);
    lower(s_raw.remembered[1]);
    if (s_raw.mark != 0xFFFFFFFF) {
        if (s_raw.mark < cut) {
            // The close request was never read: the window still goes.
            s_raw.mark = 0xFFFFFFFF;
            DestroyWindow(static_cast<HWND>(window));
        } else {
            s_raw.mark -= cut;
        }
    }
}

uint32_t OsInputBufferedBytes() { return s_raw.bytes.Count() - s_raw.read; }

uint32_t OsInputPumpMessage(uint32_t* quit) {
    MSG msg;
    uint32_t eaten = 0;
    if (!ImePeekMessage(&msg, &eaten))
        return 0;
    if (msg.message == WM_QUIT)
        *quit = 1;
    // The input method's own commands reach neither the game nor the
    // system's translation.
    if (eaten)
        return 1;
    // Window procedures of drivers may change the x87 precision.
    uint32_t precision = OsFpuPrecisionSave();
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    OsFpuPrecisionRestore(precision);
    return 1;
}

uint32_t OsInputMapKey(uintptr_t wparam, intptr_t lparam) {
    if (wparam == VK_SNAPSHOT)
        return kOsKeyPrintScreen;
    // A character sent as input (on-screen keyboards, input tools) comes
    // as VK_PACKET with the character where the scan code stands: it is no
    // key of the keyboard, so it presses none of the bound ones (by its
    // "scan code" a typed X was F12), yet it still goes down to the focus
    // so that the character after it is typed there.
    if (wparam == VK_PACKET)
        return kOsKeyOther;
    if (!s_usLayout)
        s_usLayout = LoadKeyboardLayoutA("00000409", 0);
    uint32_t scan = (uint32_t(lparam) >> 16) & 0xFF;
    int vk = int(MapVirtualKeyExA(scan, MAPVK_VSC_TO_VK, s_usLayout));
    ASSERT(vk >= 0);
    uint32_t wanted = uint32_t(vk) | ((uint32_t(lparam) & 0x1000000) ? kExtended : 0);
    const KeyPair* end = std::end(s_keys.byVk);
    const KeyPair* at = std::lower_bound(std::begin(s_keys.byVk), end, wanted,
                                         [](const KeyPair& pair, uint32_t v) { return pair.vk < v; });
    return at != end && at->vk == wanted ? at->key : kOsKeyOther;
}

static int32_t LowSigned(intptr_t lparam) { return int16_t(uint32_t(lparam) & 0xFFFF); }
static int32_t HighSigned(intptr_t lparam) { return int16_t((uint32_t(lparam) >> 16) & 0xFFFF); }

// The button of a mouse message and whether it goes down; -1 for others.
static int ButtonOf(uint32_t message, uintptr_t wparam, bool* down, bool* doubleClick) {
    uint32_t phase;
    int button;
    if (message >= WM_LBUTTONDOWN && message <= WM_MBUTTONDBLCLK) {
        static const int kButtons[3] = {0, 2, 1};  // left, right, middle
        button = kButtons[(message - WM_LBUTTONDOWN) / 3];
        phase = (message - WM_LBUTTONDOWN) % 3;
    } else if (message >= WM_XBUTTONDOWN && message <= WM_XBUTTONDBLCLK) {
        button = ((wparam >> 16) & 0xFFFF) == 1 ? 3 : 4;
        phase = message - WM_XBUTTONDOWN;
    } else {
        return -1;
    }
    *down = phase != 1;
    *doubleClick = phase == 2;
    return button;
}

bool OsInputTranslate(const OsInputRaw& raw, OsInputRecord* record) {
    HWND window = static_cast<HWND>(raw.window);
    *record = {};
    uint32_t message = raw.message;
    bool down, doubleClick;
    int button = ButtonOf(message, raw.wparam, &down, &doubleClick);
    if (button >= 0) {
        record->type = down ? kOsInputButtonDown : kOsInputButtonUp;
        record->x = LowSigned(raw.lparam);
        record->y = HighSigned(raw.lparam);
        record->a = uint32_t(button);
        record->b = doubleClick ? 1 : 0;
        if (down) {
            if (!s_captureMask)
                SetCapture(window);
            s_captureMask |= 1u << button;
        } else if (s_captureMask) {
            s_captureMask &= ~(1u << button);
            if (!s_captureMask)
                ReleaseCapture();
        }
        return true;
    }
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(window);
        return false;
    case WM_MOVE:
        *record = {kOsInputMove, LowSigned(raw.lparam), HighSigned(raw.lparam), 0, 0, 0};
        return true;
    case WM_SIZE:
        *record = {kOsInputSize, int32_t(raw.lparam & 0xFFFF), int32_t((raw.lparam >> 16) & 0xFFFF), 0, 0, 0};
        return true;
    case WM_ACTIVATE:
        *record = {kOsInputActivate, 0, 0, (raw.wparam & 0xFFFF) != 0 ? 1u : 0u, 0, 0};
        return true;
    case WM_ACTIVATEAPP:
        *record = {kOsInputActivateApp, 0, 0, uint32_t(raw.wparam), 0, 0};
        return true;
    case WM_SETFOCUS:
        record->type = kOsInputFocusGained;
        return true;
    case WM_KILLFOCUS:
        record->type = kOsInputFocusLost;
        return true;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: {
        if (raw.wparam == VK_PROCESSKEY)
            return false;
        uint32_t key = OsInputMapKey(raw.wparam, raw.lparam);
        // Alt+Enter and Alt+F4 stay with the system.
        if (message == WM_SYSKEYDOWN && (key == kOsKeyEnter || key == kOsKeyF4))
            return false;
        bool isDown = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
        *record = {isDown ? kOsInputKeyDown : kOsInputKeyUp, 0, 0, key, (uint32_t(raw.lparam) >> 16) & 0x4000, 0};
        return true;
    }
    case WM_CHAR:
        if (raw.wparam < 0x20 || raw.wparam == 0x7F || raw.wparam > 0xFFFF)
            return false;
        *record = {kOsInputChar, 0, 0, uint32_t(raw.wparam), (uint32_t(raw.lparam) >> 16) & 0x4000, 0};
        return true;
    case WM_MOUSEMOVE: {
        if (!s_tracking) {
            TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, window, 0};
            if (TrackMouseEvent(&track))
                s_tracking = true;
        }
        if (!s_cursorHidden) {
            *record = {kOsInputMouseMove, LowSigned(raw.lparam), HighSigned(raw.lparam), 0, 0, 0};
            return true;
        }
        POINT at;
        if (!GetCursorPos(&at))
            return false;
        SetCursorPos(s_lockCentre.x, s_lockCentre.y);
        *record = {kOsInputMouseMove, at.x - s_lockCentre.x, at.y - s_lockCentre.y, 0, 0, 0};
        return true;
    }
    case WM_MOUSEWHEEL: {
        POINT at = {LowSigned(raw.lparam), HighSigned(raw.lparam)};
        if (!ScreenToClient(window, &at))
            return false;
        *record = {kOsInputWheel, at.x, at.y, uint32_t(int32_t(int16_t((raw.wparam >> 16) & 0xFFFF))), 0, 0};
        return true;
    }
    case WM_CAPTURECHANGED:
        // The notice is read after the fact: the capture calls made while
        // earlier records were translated send theirs behind input already
        // queued. A release's notice read after the next press took the
        // capture again, or the notice of a press that took it anew, would
        // end that press at once; only a capture the window no longer holds
        // is lost.
        if (!s_captureMask || GetCapture() == window)
            return false;
        s_captureMask = 0;
        record->type = kOsInputCaptureLost;
        return true;
    case WM_MOUSELEAVE:
        s_tracking = false;
        record->type = kOsInputMouseLeave;
        return true;
    case WM_TIMER:
        *record = {kOsInputTimer, 0, 0, uint32_t(raw.wparam), 0, 0};
        return true;
    case 0x8000:
        record->type = kOsInputUser8000;
        return true;
    case 0x8001:
        record->type = kOsInputUser8001;
        return true;
    default:
        // Input-method messages and the records the input method pushed.
        return ImeIsReady() && ImeTranslate(raw, record);
    }
}

uint32_t OsInputNextRecord(OsInputRecord* record) {
    OsInputRaw raw;
    while (RawPop(sizeof raw, &raw)) {
        if (OsInputTranslate(raw, record))
            return 1;
    }
    return 0;
}

bool OsInputHideCursor() {
    if (s_cursorHidden)
        return true;
    POINT saved;
    RECT clip;
    if (!GetCursorPos(&saved) || !GetClipCursor(&clip))
        return false;
    POINT centre = {(clip.left + clip.right) / 2, (clip.top + clip.bottom) / 2};
    if (!SetCursorPos(centre.x, centre.y))
        return false;
    s_savedCursor = saved;
    s_lockCentre = centre;
    ShowCursor(FALSE);
    s_cursorHidden = true;
    return true;
}

void OsInputShowCursor() {
    if (!s_cursorHidden)
        return;
    SetCursorPos(s_savedCursor.x, s_savedCursor.y);
    ShowCursor(TRUE);
    s_cursorHidden = false;
}

bool OsInputIsCursorHidden() { return s_cursorHidden; }

uint32_t OsInputIsCapsLockToggled() { return (GetKeyState(VK_CAPITAL) & 1) ? 1 : 0; }

uint32_t OsInputIsShiftDown(uint32_t key) {
    ASSERT(key == kOsKeyShift);
    return (GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0;
}

static void PressKey(BYTE vk) {
    keybd_event(vk, 0, KEYEVENTF_EXTENDEDKEY, 0);
    keybd_event(vk, 0, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP, 0);
}
void OsInputPressPageDown() { PressKey(VK_NEXT); }
void OsInputPressPageUp() { PressKey(VK_PRIOR); }

uint32_t OsInputKeyName(uint32_t key) {
    const KeyPair* end = std::end(s_keys.byKey);
    const KeyPair* at = std::lower_bound(std::begin(s_keys.byKey), end, key,
                                         [](const KeyPair& pair, uint32_t k) { return pair.key < k; });
    if (at == end || at->key != key)
        return 0;
    if (!s_usLayout)
        s_usLayout = LoadKeyboardLayoutA("00000409", 0);
    UINT scan = MapVirtualKeyExA(at->vk & ~kExtended, MAPVK_VK_TO_VSC, s_usLayout);
    HKL user = GetKeyboardLayout(0);
    UINT vk = MapVirtualKeyExA(scan, MAPVK_VSC_TO_VK, user);
    return MapVirtualKeyExA(vk, MAPVK_VK_TO_CHAR, user) & 0xFFFF;
}

void OsLaunchMediaCenter() {
    if (!GetSystemMetrics(SM_MEDIACENTER))
        return;
    wchar_t path[MAX_PATH];
    DWORD length = ExpandEnvironmentStringsW(L"%SystemRoot%\\ehome\\ehshell.exe", path, MAX_PATH);
    if (!length || length > MAX_PATH || GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES)
        return;
    ShellExecuteW(nullptr, L"open", path, nullptr, nullptr, SW_SHOWNORMAL);
}

void OsInputReset() {
    FreeBlocks(s_raw.read, s_raw.bytes.Count());
    RawEmpty();
    s_raw.slot = 0;
    s_captureMask = 0;
    s_tracking = false;
    OsInputShowCursor();
}
