#pragma once
#include "Array.h"
#include "Ime.h"
#include <windows.h>
#include <imm.h>

// The input method's own records: only Ime*.cpp and the tests see them.

// The input context as the input-method manager lays it out (the part up
// to the private block is all this module reads).
struct ImeInputContext {
    HWND window;
    BOOL open;
    POINT statusPosition;
    POINT softKeyboardPosition;
    DWORD conversion;
    DWORD sentence;
    union {
        LOGFONTA a;
        LOGFONTW w;
    } font;
    COMPOSITIONFORM compositionForm;
    CANDIDATEFORM candidateForms[4];
    HIMCC composition;
    HIMCC candidates;
    HIMCC guideLine;
    HIMCC privateData;
    DWORD messageCount;
    HIMCC messages;
    DWORD init;
    DWORD reserved[3];
};

// Entry points of "imm32.dll", each null when missing.
struct ImeImm {
    HIMC(WINAPI* getContext)(HWND);
    ImeInputContext*(WINAPI* lockImc)(HIMC);
    BOOL(WINAPI* unlockImc)(HIMC);
    BOOL(WINAPI* releaseContext)(HWND, HIMC);
    HIMC(WINAPI* associateContext)(HWND, HIMC);
    HIMC(WINAPI* createContext)();
    BOOL(WINAPI* destroyContext)(HIMC);
    LPVOID(WINAPI* lockImcc)(HIMCC);
    BOOL(WINAPI* unlockImcc)(HIMCC);
    DWORD(WINAPI* getImccSize)(HIMCC);
    BOOL(WINAPI* getConversionStatus)(HIMC, LPDWORD, LPDWORD);
    BOOL(WINAPI* getOpenStatus)(HIMC);
    LONG(WINAPI* getCompositionString)(HIMC, DWORD, LPVOID, DWORD);
    DWORD(WINAPI* getCandidateList)(HIMC, DWORD, LPCANDIDATELIST, DWORD);
    UINT(WINAPI* getImeFileName)(HKL, LPSTR, UINT);
    UINT(WINAPI* getVirtualKey)(HWND);
    BOOL(WINAPI* notifyIme)(HIMC, DWORD, DWORD, DWORD);
    BOOL(WINAPI* disableTextFrameService)(DWORD);
    void(WINAPI* restoreToolbar)(LPVOID, DWORD);
    DWORD(WINAPI* hideToolbar)();
};

// The current IME's own reading exports.
using ImeGetReadingStringProc = UINT(WINAPI*)(HIMC, UINT, LPWSTR, PINT, BOOL*, PUINT);
using ImeShowReadingWindowProc = BOOL(WINAPI*)(HIMC, BOOL);

enum : uint32_t {
    kImeLangOther = 0,
    kImeLangKorean = 1,
    kImeLangChineseTraditional = 2,
    kImeLangChineseSimplified = 3,
    kImeLangJapanese = 4,
};

struct ImeComposition {
    Array<wchar_t> text{256};  // always terminated; the terminator is counted
    uint32_t start = 0;
    uint32_t end = 0;
    uint32_t caret = 0;
    uint32_t active = 0;
    uint32_t flag = 0;
    uint32_t clauseCount = 0;
    ImeClause clauses[256];
};

struct ImeState {
    bool tsf;  // the text services serve input, not the input-method manager
    ImeImm imm;
    HMODULE immModule;
    HKL layout;
    uint32_t language;  // kImeLang...
    uint32_t vertical;
    uint32_t second;
    uint32_t codePage;
    uint8_t leadBytes[256];
    HKL idLayout;  // identification cache
    uint32_t id;
    uint32_t versionWords[2];
    uint32_t variant;
    HMODULE imeFile;
    ImeGetReadingStringProc getReadingString;
    ImeShowReadingWindowProc showReadingWindow;
    HWND window;
    HIMC previous;
    HIMC own;
    DWORD toolbar;
    bool toolbarHidden;
    bool enabled;
    bool candidatesOpen;
    bool identified;
    ImeComposition* composition;
};
extern ImeState g_ime;

// For tests: the input-method manager's entry points (null restores those
// of "imm32.dll"); the layout as if the system had switched to it, with the
// IME's identification and reading exports given rather than looked up.
void ImeSetImm(const ImeImm* imm);
void ImeSetLayoutForTest(HKL layout, uint32_t id, uint32_t variant, ImeGetReadingStringProc getReadingString);
void ImeResetForTest();

// Wrappers: each answers 0 when its entry point is missing.
HIMC ImeImmGetContext(HWND window);
BOOL ImeImmReleaseContext(HWND window, HIMC context);
LONG ImeImmGetCompositionString(HIMC context, DWORD index, void* buffer, DWORD bytes);
DWORD ImeImmGetCandidateList(HIMC context, DWORD index, CANDIDATELIST* list, DWORD bytes);
BOOL ImeImmGetConversionStatus(HIMC context, DWORD* conversion, DWORD* sentence);
BOOL ImeImmGetOpenStatus(HIMC context);
UINT ImeImmGetVirtualKey(HWND window);
BOOL ImeImmNotify(HIMC context, DWORD action, DWORD index, DWORD value);
ImeInputContext* ImeImmLockImc(HIMC context);
BOOL ImeImmUnlockImc(HIMC context);
void* ImeImmLockImcc(HIMCC block);
BOOL ImeImmUnlockImcc(HIMCC block);
DWORD ImeImmGetImccSize(HIMCC block);
UINT ImeImmGetImeFileName(HKL layout, char* name, UINT capacity);

// A layout switch: an IME layout ends the text services' service.
void ImeLayoutChanged(HKL layout);
// The language rules of a keyboard layout.
void ImeLanguageUpdate(HKL layout);
// The IME-specific pieces (ImeCompose.cpp).
void ImeCompositionUpdate(HWND window, LPARAM flags);
void ImeCompositionCommit();
void* ImeCompositionSnapshot();
void* ImeCandidatePageRead(HWND window);
void* ImeReadingRead(HWND window);
// Characters at or below U+0020 removed, at most 255 kept, terminated; the
// source is read up to its terminator or sourceLength characters.
uint32_t ImeCompactString(wchar_t* out, const wchar_t* source, uint32_t sourceLength);
// The combinations that an input method takes as its own commands.
bool ImeIsEatenKey(bool ctrl, bool shift, uint32_t virtualKey);
// Copies from memory the process may not be able to read (a pointer found
// in the IME's private data): false instead of a fault.
bool ImeReadGuarded(void* out, const void* from, uint32_t bytes);
