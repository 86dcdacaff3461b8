/*
 * Connects the game to the system input method in one of two modes chosen at ImeInit: the text
 * services through the Tsf calls, or the input-method manager, whose imm32 entry points are looked
 * up by name into g_ime.imm. Each manager wrapper returns 0 or null when its entry is missing, so
 * a failed load leaves that path inert. For Chinese layouts the layout's IME file is loaded for
 * its reading exports and identified by file name and version, which decides the variant, the id
 * and the candidate orientation; the locale's code page sets the lead-byte table. All state lives
 * in g_ime, and the calls run ImeInit, ImeAttachWindow, ImeEnable or ImeDisable as focus moves,
 * then ImeShutdown, while the pump functions flag keys the input method consumed.
 */
#include "ImeLocal.h"
#include "EdError.h"
#include "Mem.h"
#include "Ctf.h"
#include "OsInput.h"
#include <new>

// The input method's process-wide state, on the main thread only.
ImeState g_ime;

// Names in the order of ImeImm's function pointers: ImeLoadImm fills the table by position, and
// the static_assert below checks only the count.
static const char* const kImmNames[] = {
    "ImmGetContext",     "ImmLockIMC",        "ImmUnlockIMC",          "ImmReleaseContext",
    "ImmAssociateContext", "ImmCreateContext", "ImmDestroyContext",    "ImmLockIMCC",
    "ImmUnlockIMCC",     "ImmGetIMCCSize",    "ImmGetConversionStatus", "ImmGetOpenStatus",
    "ImmGetCompositionStringW", "ImmGetCandidateListW", "ImmGetIMEFileNameA", "ImmGetVirtualKey",
    "ImmNotifyIME",      "ImmDisableTextFrameService", "CtfImmRestoreToolbarWnd", "CtfImmHideToolbarWnd",
};
static_assert(sizeof(kImmNames) / sizeof(kImmNames[0]) == sizeof(ImeImm) / sizeof(void*));

// Runs once while the module is loaded; when imm32 cannot be loaded every slot is set null and the
// next call tries again.
static void ImeLoadImm() {
    if (g_ime.immModule)
        return;
    g_ime.immModule = LoadLibraryA("imm32.dll");
    auto** slots = reinterpret_cast<FARPROC*>(&g_ime.imm);
    for (size_t i = 0; i < sizeof(kImmNames) / sizeof(kImmNames[0]); ++i)
        slots[i] = g_ime.immModule ? GetProcAddress(g_ime.immModule, kImmNames[i]) : nullptr;
}

// A non-null table replaces the entry points wholesale and leaves the loaded module alone; null
// drops any injected table, unloads imm32 and looks every entry up anew.
void ImeSetImm(const ImeImm* imm) {
    if (imm) {
        g_ime.imm = *imm;
        return;
    }
    g_ime.imm = {};
    if (g_ime.immModule) {
        FreeLibrary(g_ime.immModule);
        g_ime.immModule = nullptr;
    }
    ImeLoadImm();
}

HIMC ImeImmGetContext(HWND window) { return g_ime.imm.getContext ? g_ime.imm.getContext(window) : nullptr; }
BOOL ImeImmReleaseContext(HWND window, HIMC context) {
    return g_ime.imm.releaseContext ? g_ime.imm.releaseContext(window, context) : 0;
}
LONG ImeImmGetCompositionString(HIMC context, DWORD index, void* buffer, DWORD bytes) {
    return g_ime.imm.getCompositionString ? g_ime.imm.getCompositionString(context, index, buffer, bytes) : 0;
}
DWORD ImeImmGetCandidateList(HIMC context, DWORD index, CANDIDATELIST* list, DWORD bytes) {
    return g_ime.imm.getCandidateList ? g_ime.imm.getCandidateList(context, index, list, bytes) : 0;
}
BOOL ImeImmGetConversionStatus(HIMC context, DWORD* conversion, DWORD* sentence) {
    return g_ime.imm.getConversionStatus ? g_ime.imm.getConversionStatus(context, conversion, sentence) : 0;
}
BOOL ImeImmGetOpenStatus(HIMC context) { return g_ime.imm.getOpenStatus ? g_ime.imm.getOpenStatus(context) : 0; }
UINT ImeImmGetVirtualKey(HWND window) { return g_ime.imm.getVirtualKey ? g_ime.imm.getVirtualKey(window) : 0; }
BOOL ImeImmNotify(HIMC context, DWORD action, DWORD index, DWORD value) {
    return g_ime.imm.notifyIme ? g_ime.imm.notifyIme(context, action, index, value) : 0;
}
ImeInputContext* ImeImmLockImc(HIMC context) { return g_ime.imm.lockImc ? g_ime.imm.lockImc(context) : nullptr; }
BOOL ImeImmUnlockImc(HIMC context) { return g_ime.imm.unlockImc ? g_ime.imm.unlockImc(context) : 0; }
void* ImeImmLockImcc(HIMCC block) { return g_ime.imm.lockImcc ? g_ime.imm.lockImcc(block) : nullptr; }
BOOL ImeImmUnlockImcc(HIMCC block) { return g_ime.imm.unlockImcc ? g_ime.imm.unlockImcc(block) : 0; }
DWORD ImeImmGetImccSize(HIMCC block) { return g_ime.imm.getImccSize ? g_ime.imm.getImccSize(block) : 0; }
UINT ImeImmGetImeFileName(HKL layout, char* name, UINT capacity) {
    return g_ime.imm.getImeFileName ? g_ime.imm.getImeFileName(layout, name, capacity) : 0;
}
static HIMC ImeImmAssociate(HWND window, HIMC context) {
    return g_ime.imm.associateContext ? g_ime.imm.associateContext(window, context) : nullptr;
}

// The text starts as a single 0, so even an empty composition is terminated.
static void ImeCompositionCreate() {
    if (g_ime.composition)
        return;
    void* block = MemAlloc(sizeof(ImeComposition), kMemZero, "Ime", __LINE__);
    g_ime.composition = new (block) ImeComposition;
    g_ime.composition->text.Add(0);
}

static void ImeCompositionFree() {
    if (!g_ime.composition)
        return;
    g_ime.composition->text.Free();
    g_ime.composition->~ImeComposition();
    MemFree(g_ime.composition);
    g_ime.composition = nullptr;
}

// Keeps the manager's table and module, so a test can reset all other state without reloading the
// library or losing an injected table.
void ImeResetForTest() {
    ImeCompositionFree();
    ImeImm imm = g_ime.imm;
    HMODULE module = g_ime.immModule;
    g_ime = {};
    g_ime.imm = imm;
    g_ime.immModule = module;
    ImeCompositionCreate();
}

// Reading exports of the layout's IME file; the previous file is freed.
static void ImeLoadReadingExports(HKL layout) {
    // Only one IME file is held at a time; the exports are cleared before any reload, so a failed
    // load leaves none pointing into a freed library.
    if (g_ime.imeFile) {
        FreeLibrary(g_ime.imeFile);
        g_ime.imeFile = nullptr;
    }
    g_ime.getReadingString = nullptr;
    g_ime.showReadingWindow = nullptr;
    char name[MAX_PATH];
    // A layout with no IME file, or a missing imm32 entry, ends with no reading exports.
    if (!ImeImmGetImeFileName(layout, name, sizeof name))
        return;
    g_ime.imeFile = LoadLibraryA(name);
    if (!g_ime.imeFile)
        return;
    g_ime.getReadingString =
        reinterpret_cast<ImeGetReadingStringProc>(reinterpret_cast<void*>(GetProcAddress(g_ime.imeFile, "GetReadingString")));
    g_ime.showReadingWindow =
        reinterpret_cast<ImeShowReadingWindowProc>(reinterpret_cast<void*>(GetProcAddress(g_ime.imeFile, "ShowReadingWindow")));
}

static const struct {
    const char* name;
    uint32_t variant;
} kVariants[] = {
    {"winabc.ime", 16}, {"chenhu4.ime", 32}, {"pyjj4.ime", 33}, {"unispim.ime", 34}, {"unispim5.ime", 34},
};
static const char* const kKnownFiles[] = {"TINTLGNT.IME", "CINTLGNT.IME", "MSTCIPHA.IME",
                                          "PINTLGNT.IME", "MSSCIPYA.IME", "IMSC40W.IME"};
static const uint32_t kKnownIds[] = {
    0x04020404, 0x04030404, 0x04040404, 0x05000404, 0x05010404, 0x05020404, 0x06000404,
    0x04010804, 0x04020804, 0x05030804, 0x06000804,
};

// Chinese layouts only; cached per layout.
static void ImeIdentify(HKL layout) {
    // Cached per layout; ImeSetLayoutForTest depends on this to keep its own id and variant.
    if (g_ime.idLayout == layout && g_ime.identified)
        return;
    g_ime.idLayout = layout;
    g_ime.identified = true;
    g_ime.id = 0;
    g_ime.variant = 0;
    g_ime.versionWords[0] = g_ime.versionWords[1] = 0;
    uint32_t word = uint32_t(uintptr_t(layout));
    uint32_t language = word & 0xFFFF;
    // The low ten bits of the language word are the primary language, and only 0x04 goes on.
    if ((language & 0x3FF) != 0x04)
        return;
    char name[MAX_PATH];
    if (!ImeImmGetImeFileName(layout, name, sizeof name))
        return;
    // A variant is looked for only when the layout's high word masked to 13 bits is above 5, and
    // only the first five characters are compared, case-insensitively, with the first match in
    // table order winning.
    if (((word >> 16) & 0x1FFF) > 5) {
        for (const auto& v : kVariants) {
            if (CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, name, 5, v.name, 5) == CSTR_EQUAL) {
                g_ime.variant = v.variant;
                break;
            }
        }
    }
    // An IME that exports GetReadingString needs no id, so its version is never read.
    if (g_ime.getReadingString)
        return;
    bool known = false;
    for (const char* file : kKnownFiles)
        known = known || lstrcmpiA(name, file) == 0;
    if (!known)
        return;
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(name, &handle);
    // Version data larger than the 8192-byte stack buffer is skipped.
    if (!size || size > 8192)
        return;
    char info[8192];
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!GetFileVersionInfoA(name, handle, size, info) ||
        !VerQueryValueA(info, "\\", reinterpret_cast<void**>(&fixed), &length) || length < sizeof *fixed)
        return;
    g_ime.versionWords[0] = fixed->dwFileVersionMS;
    g_ime.versionWords[1] = fixed->dwFileVersionLS;
    uint32_t major = HIWORD(fixed->dwFileVersionMS) & 0xFF, minor = LOWORD(fixed->dwFileVersionMS) & 0xFF;
    // File version 4.2 (major 4 from the high word, minor 2 from the low) with language 0x0404
    // gives 0x04020404, the first known id; an id not in kKnownIds leaves 0.
    uint32_t id = major << 24 | minor << 16 | language;
    for (uint32_t knownId : kKnownIds) {
        if (knownId == id)
            g_ime.id = id;
    }
}

void ImeLanguageUpdate(HKL layout) {
    g_ime.layout = layout;
    // Defaults for any non-Chinese layout; only Traditional Chinese with high word 0x0006 clears
    // second.
    g_ime.second = 1;
    uint32_t word = uint32_t(uintptr_t(layout));
    uint32_t language = word & 0xFFFF;
    uint32_t primary = language & 0x3FF, sub = language >> 10;
    g_ime.language = kImeLangOther;
    g_ime.vertical = 0;
    if (primary == 0x04) {
        ImeIdentify(layout);
        g_ime.vertical = 1;
        if (sub == 1) {
            g_ime.language = kImeLangChineseTraditional;
            if (((word >> 16) & 0x1FFF) == 0x0006)
                g_ime.second = 0;
        } else if (sub == 2) {
            g_ime.language = kImeLangChineseSimplified;
            // Simplified Chinese lays candidates out vertically only when ImeIdentify found no
            // known id.
            g_ime.vertical = g_ime.id ? 0 : 1;
        }
    } else if (primary == 0x11) {
        g_ime.language = kImeLangJapanese;
        g_ime.vertical = 1;
    } else if (primary == 0x12) {
        g_ime.language = kImeLangKorean;
    }
    char text[8] = {};
    uint32_t codePage = CP_ACP;
    // The locale's default ANSI code page, or CP_ACP when the lookup fails; the 256-entry
    // lead-byte table is rebuilt only when that code page changes.
    if (GetLocaleInfoA(MAKELCID(language, SORT_DEFAULT), LOCALE_IDEFAULTANSICODEPAGE, text, sizeof text))
        codePage = strtoul(text, nullptr, 10);
    if (codePage != g_ime.codePage) {
        g_ime.codePage = codePage;
        for (uint32_t b = 0; b < 256; ++b)
            g_ime.leadBytes[b] = IsDBCSLeadByteEx(codePage, BYTE(b)) ? 1 : 0;
    }
}

// Marking the layout as identified first makes ImeIdentify, reached through ImeLanguageUpdate,
// return at once and keep the given id and variant.
void ImeSetLayoutForTest(HKL layout, uint32_t id, uint32_t variant, ImeGetReadingStringProc getReadingString) {
    g_ime.getReadingString = getReadingString;
    g_ime.idLayout = layout;
    g_ime.identified = true;
    g_ime.id = id;
    g_ime.variant = variant;
    ImeLanguageUpdate(layout);
}

bool ImeIsReady() { return g_ime.composition != nullptr; }

// The major version sits in the low byte of GetVersion's low word.
static bool VistaOrLater() { return LOBYTE(LOWORD(GetVersion())) >= 6; }

// The input-method manager's side: its entry points, the layout's IME and
// the game's own context.
static void ImeStartImm(HKL layout) {
    ImeLoadImm();
    // The reading exports must be loaded before ImeLanguageUpdate, since ImeIdentify skips the
    // version check when GetReadingString is present.
    ImeLoadReadingExports(layout);
    ImeLanguageUpdate(layout);
    // Thread id -1 turns the text frame service off for every thread of the process, leaving input
    // to the manager.
    if (g_ime.imm.disableTextFrameService)
        g_ime.imm.disableTextFrameService(DWORD(-1));
    ImeHideToolbar();
}

void ImeInit() {
    HKL layout = GetKeyboardLayout(0);
    ImeCompositionCreate();
    // A text service (not an IME layout) is served by the text services
    // where the system has them.
    if (VistaOrLater() && (uint32_t(uintptr_t(layout)) >> 16) < 0x2000 && TsfInit()) {
        g_ime.tsf = true;
        g_ime.layout = layout;
        return;
    }
    ImeStartImm(layout);
}

void ImeAttachWindow(void* window) {
    g_ime.window = static_cast<HWND>(window);
    if (g_ime.tsf) {
        TsfAttach(window);
        return;
    }
    // The window's current context is saved in previous for ImeShutdown, and the window has none
    // until ImeEnable associates the own context.
    g_ime.previous = ImeImmAssociate(g_ime.window, nullptr);
    g_ime.own = g_ime.imm.createContext ? g_ime.imm.createContext() : nullptr;
}

void ImeShutdown(void* window) {
    // The original context is put back only when both the window and that context are known.
    if (window && g_ime.previous)
        ImeImmAssociate(static_cast<HWND>(window), g_ime.previous);
    if (g_ime.tsf)
        TsfShutdown();
    if (g_ime.own && g_ime.imm.destroyContext)
        g_ime.imm.destroyContext(g_ime.own);
    g_ime.own = nullptr;
    ImeCompositionFree();
    // Runs before the libraries are freed and g_ime is cleared, since it calls through the
    // manager's table and reads the saved toolbar state.
    ImeRestoreToolbar();
    if (g_ime.imeFile)
        FreeLibrary(g_ime.imeFile);
    if (g_ime.immModule)
        FreeLibrary(g_ime.immModule);
    // Clears every flag as well, so ImeIsReady is false and ImeInit starts from nothing.
    g_ime = {};
}

void ImeEnable(void* window) {
    g_ime.enabled = true;
    if (g_ime.tsf) {
        TsfEnable();
        return;
    }
    ImeImmAssociate(static_cast<HWND>(window), g_ime.own);
}

void ImeDisable(void* window) {
    g_ime.enabled = false;
    if (g_ime.tsf) {
        TsfDisable();
        return;
    }
    ImeImmAssociate(static_cast<HWND>(window), nullptr);
}

// A new layout: an IME layout takes the text services' place.
void ImeLayoutChanged(HKL layout) {
    if (g_ime.tsf) {
        // Text-service mode ends only for a layout word at 0xE0000000 or above, and this path
        // never switches back.
        if (uint32_t(uintptr_t(layout)) < 0xE0000000u)
            return;
        TsfShutdown();
        g_ime.tsf = false;
        ImeStartImm(layout);
        if (g_ime.window) {
            // A context is created only when a window is attached, and associated now only if an
            // edit box already has the focus.
            g_ime.own = g_ime.imm.createContext ? g_ime.imm.createContext() : nullptr;
            if (g_ime.enabled)
                ImeImmAssociate(g_ime.window, g_ime.own);
        }
        return;
    }
    ImeLoadReadingExports(layout);
    ImeLanguageUpdate(layout);
}

void ImeSetOwnUi(uint32_t own) {
    if (g_ime.tsf)
        TsfSetShowImeUi(own ? 0 : 1);
}

void ImeSetFullScreen(uint32_t fullScreen) {
    // Starts at 0; the argument is normalised to 0 or 1, so only a real change reaches the text
    // services.
    static uint32_t s_fullScreen;
    fullScreen = fullScreen ? 1 : 0;
    if (fullScreen == s_fullScreen)
        return;
    s_fullScreen = fullScreen;
    if (g_ime.tsf)
        TsfSetShowImeUi(fullScreen ? 0 : 1);
}

void ImeHideToolbar() {
    if (g_ime.tsf) {
        g_ime.enabled ? TsfEnable() : TsfDisable();
        return;
    }
    // A second hide would overwrite the saved toolbar state, so it does nothing until
    // ImeRestoreToolbar runs.
    if (g_ime.toolbarHidden || !g_ime.imm.hideToolbar)
        return;
    g_ime.toolbar = g_ime.imm.hideToolbar();
    g_ime.toolbarHidden = true;
}

void ImeRestoreToolbar() {
    if (g_ime.tsf) {
        g_ime.enabled ? TsfEnable() : TsfDisable();
        return;
    }
    if (!g_ime.toolbarHidden)
        return;
    // The toolbar is put back only when bit 0 of the state saved by the hide is set.
    if ((g_ime.toolbar & 1) && g_ime.imm.restoreToolbar)
        g_ime.imm.restoreToolbar(nullptr, g_ime.toolbar);
    g_ime.toolbarHidden = false;
}

void ImeCloseCandidates(uint32_t list) {
    if (g_ime.tsf)
        TsfCloseCandidates();
    else
        ImeImmNotify(g_ime.own, NI_CLOSECANDIDATE, list, 0);
}
void ImeSelectCandidate(uint32_t list, uint32_t candidate) {
    if (g_ime.tsf)
        TsfSelectCandidate(candidate);
    else
        ImeImmNotify(g_ime.own, NI_SELECTCANDIDATESTR, list, candidate);
}
// The manager selects the candidate, then starts its page at that index; the text services get
// nothing.
void ImeSelectCandidatePage(uint32_t list, uint32_t candidate) {
    if (g_ime.tsf)
        return;
    ImeImmNotify(g_ime.own, NI_SELECTCANDIDATESTR, list, candidate);
    ImeImmNotify(g_ime.own, NI_SETCANDIDATE_PAGESTART, list, candidate);
}
void ImeCancelComposition() {
    if (g_ime.tsf)
        TsfEndComposition();
    else
        ImeImmNotify(g_ime.own, NI_COMPOSITIONSTR, CPS_CANCEL, 0);
}
void ImeCompleteComposition() {
    if (g_ime.tsf)
        TsfEndComposition();
    else
        ImeImmNotify(g_ime.own, NI_COMPOSITIONSTR, CPS_COMPLETE, 0);
}

// (Ctrl, Shift, virtual key).
static const uint8_t kEatenKeys[][3] = {
    {1, 0, 0x08}, {1, 0, 0x38}, {1, 0, 0x59}, {1, 0, 0x20}, {1, 0, 0x2E}, {0, 0, 0x5D}, {0, 0, VK_F2},
    {0, 0, VK_F3}, {0, 0, VK_F4}, {0, 0, VK_F5}, {0, 1, VK_F6}, {1, 0, VK_F7}, {0, 1, VK_F7}, {0, 1, VK_F8},
    {1, 0, VK_F9}, {1, 0, VK_F10}, {1, 1, VK_F10}, {1, 0, VK_F11}, {1, 0, VK_F12},
};
static_assert(sizeof(kEatenKeys) / sizeof(kEatenKeys[0]) == 19);

// Both modifier flags must match exactly: Ctrl+Shift+F10 matches {1, 1, F10}, while Shift+F10
// matches no entry.
bool ImeIsEatenKey(bool ctrl, bool shift, uint32_t virtualKey) {
    for (const auto& k : kEatenKeys) {
        if (k[0] == ctrl && k[1] == shift && k[2] == virtualKey)
            return true;
    }
    return false;
}

static uint32_t Eaten(const MSG& msg) {
    if (g_ime.tsf) {
        // The service's own keys.
        if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN)
            return TsfKeyDown(&msg) ? 1 : 0;
        if (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP)
            return TsfKeyUp(&msg) ? 1 : 0;
        return 0;
    }
    // In manager mode only a key the IME took as VK_PROCESSKEY can be eaten; the real key comes
    // from ImeImmGetVirtualKey and the modifiers from the high bit of their current state.
    if ((msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) || msg.wParam != VK_PROCESSKEY)
        return 0;
    bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    return ImeIsEatenKey(ctrl, shift, ImeImmGetVirtualKey(msg.hwnd)) ? 1 : 0;
}

uint32_t ImePeekMessage(void* msg, uint32_t* eaten) {
    ASSERT(msg && eaten);
    auto* m = static_cast<MSG*>(msg);
    *eaten = 0;
    // Eaten is worked out only when a message was taken.
    if (g_ime.tsf ? !TsfPeekMessage(m) : !PeekMessageA(m, nullptr, 0, 0, PM_REMOVE))
        return 0;
    *eaten = Eaten(*m);
    return 1;
}

uint32_t ImeGetMessage(void* msg, uint32_t* eaten) {
    ASSERT(msg && eaten);
    auto* m = static_cast<MSG*>(msg);
    *eaten = 0;
    // GetMessageA gives -1 on error and 0 for WM_QUIT; only a positive result is checked for eaten
    // keys, and the value is returned as it is, so -1 becomes 0xFFFFFFFF.
    BOOL result = g_ime.tsf ? BOOL(TsfGetMessage(m)) : GetMessageA(m, nullptr, 0, 0);
    if (result > 0)
        *eaten = Eaten(*m);
    return uint32_t(result);
}
