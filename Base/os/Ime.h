#pragma once
#include <cstdint>

// Chinese, Japanese and Korean text input through the input method
// editor, while the game draws the composition, candidate and reading
// windows itself. The input method's messages are taken from the game
// window, kept as a composition state, and handed to the input layer as IME
// input records (OsInput.h, types 4 to 12). Main thread only; a window
// travels as an opaque value.

struct OsInputRaw;
struct OsInputRecord;

void ImeInit();
bool ImeIsReady();  // between ImeInit and ImeShutdown
void ImeAttachWindow(void* window);
void ImeShutdown(void* window);
// The input method is on only while an edit box has the focus.
void ImeEnable(void* window);
void ImeDisable(void* window);

// For every window message before it is buffered; may store a heap block
// in raw->extra for the record built later. 1: the window procedure must
// not pass the message to the default handler.
intptr_t ImeFilterMessage(OsInputRaw* raw);
// The IME record of a buffered raw message (or of a raw record the input
// method pushed); false when it gives none. The block of records 4, 5, 9
// and 12 moves into record->block.
bool ImeTranslate(const OsInputRaw& raw, OsInputRecord* record);
// Whether a buffered raw record owns a heap block (freed with MemFree by
// whoever drops the record unread).
bool ImeRawOwnsBlock(const OsInputRaw& raw);

// The message pump: eaten = 1 when the message must be neither translated
// nor dispatched. Return as PeekMessageA and GetMessageA; msg is a MSG.
uint32_t ImePeekMessage(void* msg, uint32_t* eaten);
uint32_t ImeGetMessage(void* msg, uint32_t* eaten);

// The edit control's view of the composition.
void ImeSetComposition(uint32_t caret, uint32_t start, uint32_t end);
void ImeSetText(const wchar_t* text, uint32_t length);
void ImeCloseCandidates(uint32_t list);
void ImeSelectCandidate(uint32_t list, uint32_t candidate);
void ImeSelectCandidatePage(uint32_t list, uint32_t candidate);
void ImeCancelComposition();
void ImeCompleteComposition();
void ImeHideToolbar();
void ImeRestoreToolbar();
// With the text services: whether the game draws the IME's windows (1) or
// the service shows its own (0).
void ImeSetOwnUi(uint32_t own);
// Whether the game runs full-screen, where the text services' own windows
// cannot show: passed on to them when it changes.
void ImeSetFullScreen(uint32_t fullScreen);

// Payload blocks (little-endian u32 words, then the data).
struct ImeCandidateHeader {
    uint32_t vertical;
    uint32_t total;
    uint32_t second;
    int32_t selection;  // within the page, -1 when none is shown
    uint32_t pageStart;
    uint32_t pageSize;
    uint32_t strings;
    uint32_t stringBytes;
};
struct ImeReadingHeader {
    uint32_t horizontal;
    uint32_t count;
    int32_t selection;
    uint32_t bytes;  // 4 per character: u16 character, u16 0
};
struct ImeCompositionHeader {
    uint32_t start;
    uint32_t end;
    uint32_t caret;
    uint32_t active;
    uint32_t flag;
    uint32_t clauseCount;
    uint32_t textBytes;
    uint32_t clauseBytes;
};
struct ImeClause {
    uint32_t start;
    uint32_t end;
    uint32_t attribute;  // 0 input ... 5 fixed conversion, 6 other
};
static_assert(sizeof(ImeCandidateHeader) == 32 && sizeof(ImeReadingHeader) == 16);
static_assert(sizeof(ImeCompositionHeader) == 32 && sizeof(ImeClause) == 12);

constexpr uint32_t kImeCandidateBlockBytes = 5152;
constexpr uint32_t kImeCandidatePageMax = 10;
constexpr uint32_t kImeStringMax = 255;
