#pragma once
#include <cstdint>
#include "FrApi.h"

// The message-of-the-day panel of the login screen (its child 4): a list
// of collapsible announcements, each a header over a body. They come from
// the sections of the message-of-the-day file (content file 10, an
// INI-style profile) that match the player's text language and the
// server's region, from the built-in seasonal entries whose date window
// holds the present, and from one entry of each weekly rotation. The panel
// is transparent until a fill yields an entry. Main event context only.

constexpr uint32_t kActMotdFileId = 10;
// The text id that means "show the string, not a text".
constexpr uint32_t kActMotdNoText = 100298;

// Flag words of a section's "exact" and "partial" keys: language bits are
// 1 << language, region bits 0x10000 << region.
uint32_t ActMotdPlayerMask(uint32_t textLanguage, int32_t region);
// The tokens of a key's value, separated by blanks or tabs, ORed together.
// An unknown token (or one longer than 256 characters) is logged and makes
// the section fail: false, *flags unchanged. An empty value gives 0.
bool ActMotdParseFlags(const wchar_t* value, uint32_t* flags);
// Every exact bit must be the player's, and at least one partial bit when
// any is given.
bool ActMotdFlagsMatch(uint32_t mask, uint32_t exact, uint32_t partial);

// The built-in seasonal entries of the year that a moment (file time, UTC)
// falls in whose window holds it, in table order: their header and text
// ids, at most capacity of them; the count found.
struct ActMotdTextIds {
    uint32_t headerId;
    uint32_t textId;
};
uint32_t ActMotdDatedEntries(uint64_t fileTime, ActMotdTextIds* out, uint32_t capacity);
// The entry of a rotation (0 A, 1 B) for a week's value; false when the
// value has no entry.
bool ActMotdWeeklyEntry(uint32_t rotation, uint32_t minutes, ActMotdTextIds* out);

// An entry's creation parameter (CtlFrameList item parameter): a text id
// of kActMotdNoText shows the string, any other id is shown instead.
struct MotdEntryParam {
    const wchar_t* header;
    const wchar_t* text;
    uint32_t headerId;
    uint32_t textId;
    uint32_t expanded;
};

// Children of the panel and of an entry.
enum : int32_t {
    kActMotdChildAnnounce = 0,
    kActMotdChildList = 1,
    kActMotdEntryChildButton = 0,
    kActMotdEntryChildHeader = 1,
    kActMotdEntryChildBody = 2,
};

uintptr_t ActMotdProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t ActMotdEntryProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Refills the panel (it does so itself on creation, a language change and
// account events 10 and 51).
void ActMotdBuild(HFrame panel);
// The frame list of the entries, or 0 before the first fill.
HFrame ActMotdGetList(HFrame panel);
// What an entry shows, for tests: its ids and strings as created and
// whether it is expanded now. False for a frame that is no entry.
struct ActMotdEntryState {
    uint32_t headerId;
    uint32_t textId;
    wchar_t header[64];
    wchar_t text[64];
    uint32_t expanded;
};
static_assert(sizeof(ActMotdEntryState) == 268);
bool ActMotdGetEntry(HFrame entry, ActMotdEntryState* out);
// A link's address as the panel opens it: the target, or the link's own
// text when the target is empty; an address without a scheme is taken as
// "https://". False when both are empty.
bool ActMotdLinkAddress(const wchar_t* target, const wchar_t* text, wchar_t* out, uint32_t capacity);
