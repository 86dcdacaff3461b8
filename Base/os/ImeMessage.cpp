/*
 * Sorts the input method's window messages as they arrive and later turns them into input records.
 * ImeFilterMessage runs first, in message order: it updates composition, candidate and layout
 * state, stores any block it builds in the raw message's extra field, and may push raw messages of
 * the private kinds below. ImeTranslate later turns extra into a record, and ImeRawOwnsBlock tells
 * which raw messages carry a block. Status records are read fresh from the context at translation
 * time.
 */
#include "ImeLocal.h"
#include "EdError.h"
#include "Mem.h"
#include "OsInput.h"

// The input method's window messages: filtered as they arrive (the state
// they change and the blocks they carry are taken then, in message order)
// and turned into IME records when the input layer reads them.

enum : uint32_t {
    // Raw message kinds not sent by the window procedure; ImeCompose.cpp pushes 0x8002 itself for
    // a reading shown as the composition.
    kRawReading = 0x8002,
    kRawChar = 0x8003,
    kRawRecord = 0x8004,
    kRawComposition = 0x8005,
    kRawCandidatesOpened = 0x8006,
    kRawCandidatesChanged = 0x8007,
    kRawCandidatesClosed = 0x8008,
    kRawReadingBlock = 0x8009,
    kRawReadingClosed = 0x800A,
};

// True when any of the top three bits of the layout's low 32 bits is set.
static bool IsImeLayout(HKL layout) { return uint32_t(uintptr_t(layout)) > 0x1FFFFFFF; }

static uint32_t StatusVariant() {
    if (g_ime.language == kImeLangChineseTraditional) {
        // For traditional Chinese the variant is bits 16 to 28 of the layout: 1 to 9 are kept, 31
        // and 32 become 10 and 11, anything else 0.
        uint32_t word = (uint32_t(uintptr_t(g_ime.layout)) >> 16) & 0x1FFF;
        return word >= 1 && word <= 9 ? word : word == 31 || word == 32 ? word - 21 : 0;
    }
    if (g_ime.language == kImeLangChineseSimplified) {
        // For simplified Chinese g_ime.variant is remapped, so 14 gives 6 and 16 gives 4.
        uint32_t v = g_ime.variant;
        return v >= 1 && v <= 5 ? v : v == 14 ? 6 : v == 16 ? 4 : v == 33 ? 7 : v == 34 ? 8 : 0;
    }
    return 0;
}

static void StatusRecord(HWND window, OsInputRecord* record) {
    HIMC context = ImeImmGetContext(window);
    // Open and conversion state come fresh from the window's context; for Korean and both Chinese
    // languages the IME counts as closed unless native conversion mode is on.
    DWORD conversion = 0, sentence = 0;
    uint32_t open = ImeImmGetOpenStatus(context) ? 1 : 0;
    ImeImmGetConversionStatus(context, &conversion, &sentence);
    ImeImmReleaseContext(window, context);
    bool needsNative = g_ime.language == kImeLangKorean || g_ime.language == kImeLangChineseTraditional ||
                       g_ime.language == kImeLangChineseSimplified;
    if (needsNative && !(conversion & IME_CMODE_NATIVE))
        open = 0;
    // When open, the variant goes in the high 16 bits: variant 10 gives 0x000A0001.
    if (open)
        open |= StatusVariant() << 16;
    *record = {kOsInputImeMode, 0, 0, open, g_ime.language, 0};
}

static bool ReadingIdKeepsMessage(uint32_t id, LPARAM lparam) {
    // Only IMEs with known reading layouts keep private notifications, each group for its own
    // lparam values; unknown ids give false.
    switch (id) {
    case 0x04010804: case 0x04020404: case 0x04020804: case 0x04030404: case 0x04040404:
        return lparam == 1 || lparam == 2;
    case 0x05000404: case 0x05010404: case 0x05020404: case 0x05030804: case 0x06000404: case 0x06000804:
        return lparam == 16 || lparam == 17 || lparam == 26 || lparam == 27 || lparam == 28;
    default:
        return false;
    }
}

static intptr_t FilterNotify(OsInputRaw* raw, HWND window) {
    switch (raw->wparam) {
    case IMN_OPENCANDIDATE:
    case IMN_CHANGECANDIDATE:
        // Candidate notifications are handled only for lparam 1; the page is read now so it
        // matches the state at this message, and a failed read gives 0.
        if (raw->lparam != 1)
            return 1;
        raw->extra = uintptr_t(ImeCandidatePageRead(window));
        if (raw->extra)
            g_ime.candidatesOpen = true;
        return raw->extra ? 1 : 0;
    case IMN_CLOSECANDIDATE:
        if (raw->lparam != 1)
            return 1;
        // With lparam 1, closing clears candidatesOpen; the result is 0 only for simplified
        // Chinese variant 16.
        g_ime.candidatesOpen = false;
        return g_ime.language == kImeLangChineseSimplified && g_ime.variant == 16 ? 0 : 1;
    case IMN_PRIVATE:
        // Readings are read only for an identified IME while no candidate list is open; the block
        // is built before the keep decision.
        if (!g_ime.id || g_ime.candidatesOpen)
            return 0;
        raw->extra = uintptr_t(ImeReadingRead(window));
        return ReadingIdKeepsMessage(g_ime.id, raw->lparam) ? 1 : 0;
    case IMN_CLOSESTATUSWINDOW:
    case IMN_OPENSTATUSWINDOW:
    case IMN_SETSTATUSWINDOWPOS:
    case IMN_SETCONVERSIONMODE:
    case IMN_SETSENTENCEMODE:
    case IMN_SETOPENSTATUS:
        return 0;
    default:
        return 1;
    }
}

intptr_t ImeFilterMessage(OsInputRaw* raw) {
    ASSERT(raw && g_ime.composition);
    HWND window = static_cast<HWND>(raw->window);
    if (g_ime.tsf) {
        // The text services take nothing from the window procedure.
        if (raw->message == WM_INPUTLANGCHANGE)
            ImeLayoutChanged(reinterpret_cast<HKL>(raw->lparam));
        return 0;
    }
    switch (raw->message) {
    case WM_CHAR:
        // For simplified Chinese variant 16 on an IME layout, a character other than '!' or '"'
        // typed without Shift is pushed again as kRawChar while the IME is open, its status is
        // read and the mode is not 0x500; the WM_CHAR itself gives 0.
        if (g_ime.language == kImeLangChineseSimplified && IsImeLayout(g_ime.layout) && g_ime.variant == 16 &&
            !(GetKeyState(VK_SHIFT) & 0x8000) && raw->wparam != '!' && raw->wparam != '"') {
            HIMC context = ImeImmGetContext(window);
            DWORD conversion = 0, sentence = 0;
            bool open = ImeImmGetOpenStatus(context) && ImeImmGetConversionStatus(context, &conversion, &sentence);
            ImeImmReleaseContext(window, context);
            if (open && conversion != 0x500) {
                OsInputRaw character = {raw->window, kRawChar, raw->wparam, raw->lparam, 0};
                OsInputPushRecord(&character);
            }
        }
        return 0;
    case WM_IME_COMPOSITION:
        // The composition is updated before the snapshot, so the block reflects this message's
        // changes.
        ImeCompositionUpdate(window, raw->lparam);
        raw->extra = uintptr_t(ImeCompositionSnapshot());
        return 1;
    case WM_IME_ENDCOMPOSITION:
        ImeCompositionCommit();
        raw->extra = uintptr_t(ImeCompositionSnapshot());
        return 1;
    case WM_INPUTLANGCHANGE: {
        HKL layout = reinterpret_cast<HKL>(raw->lparam);
        ImeLayoutChanged(layout);
        // This runs after ImeLayoutChanged, so the reading-window export that g_ime holds by then
        // is the one asked to hide its window.
        if (g_ime.showReadingWindow) {
            HIMC context = ImeImmGetContext(window);
            g_ime.showReadingWindow(context, FALSE);
            ImeImmReleaseContext(window, context);
        }
        return 1;
    }
    case WM_IME_STARTCOMPOSITION:
        return 1;
    case WM_IME_NOTIFY:
        return FilterNotify(raw, window);
    case WM_IME_SETCONTEXT:
        // 1 only for popup-style windows.
        return (GetWindowLongA(window, GWL_STYLE) & WS_POPUP) ? 1 : 0;
    default:
        return 0;
    }
}

bool ImeRawOwnsBlock(const OsInputRaw& raw) {
    // Raw kinds whose extra field can hold a heap block; kRawChar and the two closing kinds carry
    // none.
    switch (raw.message) {
    case WM_IME_COMPOSITION:
    case WM_IME_ENDCOMPOSITION:
    case WM_IME_NOTIFY:
    case kRawReading:
    case kRawRecord:
    case kRawComposition:
    case kRawCandidatesOpened:
    case kRawCandidatesChanged:
    case kRawReadingBlock:
        return raw.extra != 0;
    default:
        return false;
    }
}

static bool BlockRecord(uint32_t type, const OsInputRaw& raw, OsInputRecord* record) {
    // A missing block gives no record; otherwise the record takes the raw message's block.
    if (!raw.extra)
        return false;
    *record = {type, 0, 0, 0, 0, 0};
    record->block = reinterpret_cast<void*>(raw.extra);
    return true;
}

bool ImeTranslate(const OsInputRaw& raw, OsInputRecord* record) {
    HWND window = static_cast<HWND>(raw.window);
    *record = {};
    switch (raw.message) {
    case WM_IME_NOTIFY:
        switch (raw.wparam) {
        case IMN_CHANGECANDIDATE:
            return BlockRecord(kOsInputImeCandidates, raw, record);
        case IMN_OPENCANDIDATE:
            return BlockRecord(kOsInputImeCandidatesChanged, raw, record);
        case IMN_CLOSECANDIDATE:
            record->type = kOsInputImeCandidatesClosed;
            return true;
        case IMN_SETCONVERSIONMODE:
        case IMN_SETOPENSTATUS:
            // Status is read at translation time, not from anything stored during filtering.
            StatusRecord(window, record);
            return true;
        case IMN_PRIVATE:
            return BlockRecord(kOsInputImeReading, raw, record);
        default:
            return false;
        }
    case WM_IME_SETCONTEXT:
        // A wparam of 0 gives no record.
        if (!raw.wparam)
            return false;
        StatusRecord(window, record);
        return true;
    case WM_INPUTLANGCHANGE:
        if (g_ime.tsf)
            return false;
        StatusRecord(window, record);
        return true;
    case WM_IME_COMPOSITION:
    case WM_IME_ENDCOMPOSITION:
        return BlockRecord(kOsInputImeComposition, raw, record);
    case kRawReading:
    case kRawReadingBlock:
        return BlockRecord(kOsInputImeReading, raw, record);
    case kRawChar:
        *record = {kOsInputImeChar, 0, 0, uint32_t(raw.wparam), (uint32_t(raw.lparam) >> 16) & 0x4000, 0};
        return true;
    case kRawRecord: {
        // A whole record from the text services: used as it is.
        if (!raw.extra)
            return false;
        // The carried record is copied with its block cleared, and the heap copy is freed here.
        auto* carried = reinterpret_cast<OsInputRecord*>(raw.extra);
        *record = *carried;
        record->block = nullptr;
        MemFree(carried);
        return true;
    }
    case kRawComposition:
        return BlockRecord(kOsInputImeComposition, raw, record);
    case kRawCandidatesOpened:
        return BlockRecord(kOsInputImeCandidatesChanged, raw, record);
    case kRawCandidatesChanged:
        return BlockRecord(kOsInputImeCandidates, raw, record);
    case kRawCandidatesClosed:
        record->type = kOsInputImeCandidatesClosed;
        return true;
    case kRawReadingClosed:
        record->type = kOsInputImeReadingClosed;
        return true;
    default:
        return false;
    }
}
