/*
 * Starts and stops the chat library and keeps the two edit texts that the chat window saves across
 * its rebuilds. Init creates the chat log, clears the edit lists, calls the filter's free and
 * hooks posted events, and leaves each saved text as a lone terminator with value 0. Shutdown does
 * the same clearing, then also frees the saved texts' storage, so reading a saved text afterwards
 * needs another Init. CtApiCopyName cuts a display name at its first bracketed suffix.
 */
#include "CtApi.h"
#include "CtChatLog.h"
#include "Array.h"
#include "CtLocal.h"
#include "EdError.h"
#include "EvtApi.h"
#include "Str.h"

// The chat library's start and end, the two edit texts the chat window
// keeps across its rebuilds, and the name cut that completions share.

namespace {

struct CSavedText {
    Array<wchar_t> text{128};
    uint32_t value = 0;
};
CSavedText s_saved[2];

// Leaving a single terminator keeps the Count assert in GetSaved true and makes it copy at least
// one character.
void Empty(CSavedText* saved) {
    saved->text.Clear();
    saved->text.Add(0);
    saved->value = 0;
}

// Copies the whole stored text with its terminator and returns the value whether or not value is
// null.
uint32_t GetSaved(const CSavedText& saved, Array<wchar_t>* out, uint32_t* value) {
    ASSERT(out && saved.text.Count());
    out->Clear();
    out->AddRange(saved.text.Data(), saved.text.Count());
    if (value)
        *value = saved.value;
    return saved.value;
}

void SetSaved(CSavedText* saved, const wchar_t* text, uint32_t value) {
    ASSERT(text);
    saved->text.Clear();
    // The length plus one keeps the terminator in the copy.
    saved->text.AddRange(text, StrLenW(text) + 1);
    saved->value = value;
}

// A space, or a control character from tab to carriage return (9 to 13).
bool IsSpace(wchar_t c) { return c == L' ' || (c >= 9 && c <= 13); }

}  // namespace

void CtApiInit() {
    CtChatLogCreate();
    CtChatEditClear();
    CtFilterFree();
    EvtHookEvent(kEvtPosted, CtOnPostedEvent, 0);
    Empty(&s_saved[0]);
    Empty(&s_saved[1]);
}

void CtApiShutdown() {
    CtChatLogDestroy();
    CtChatEditClear();
    CtFilterFree();
    for (CSavedText& saved : s_saved) {
        Empty(&saved);
        saved.text.Free();
    }
    CtRebuildNameCompletions();
    EvtUnhookEvent(kEvtPosted, CtOnPostedEvent);
}

void CtApiPauseWhispers() {
    if (CtChatLogExists())
        CtChatLogSetDelivery(0);
}

uint32_t CtGetSavedText1(Array<wchar_t>* out, uint32_t* value) { return GetSaved(s_saved[0], out, value); }
uint32_t CtGetSavedText2(Array<wchar_t>* out, uint32_t* value) { return GetSaved(s_saved[1], out, value); }
void CtSetSavedText1(const wchar_t* text, uint32_t value) { SetSaved(&s_saved[0], text, value); }
void CtSetSavedText2(const wchar_t* text, uint32_t value) { SetSaved(&s_saved[1], text, value); }

uint32_t CtApiCopyName(wchar_t* destination, const wchar_t* source, uint32_t capacity) {
    ASSERT(destination && source && capacity);
    uint32_t n = 0;
    const wchar_t* at = source;
    for (;;) {
        const wchar_t* space = at;
        while (IsSpace(*at))
            ++at;
        // Stopping here drops the white space just skipped, so trailing spaces never reach the
        // destination.
        if (!*at || *at == L'(' || *at == L'[') {
            destination[n] = 0;
            return *at;
        }
        const wchar_t* end = at;
        while (*end && !IsSpace(*end))
            ++end;
        // The copy starts at space, so each word brings the white space before it: "Ann Lee (x)"
        // gives "Ann Lee" and returns '('.
        for (const wchar_t* c = space; c < end; ++c) {
            // n + 1 keeps room for the terminator: with capacity 4, "Ann Lee" stores "Ann" and
            // returns 1.
            if (n + 1 >= capacity) {
                destination[n] = 0;
                return 1;
            }
            destination[n++] = *c;
        }
        at = end;
    }
}
