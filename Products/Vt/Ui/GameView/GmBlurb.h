#pragma once
#include "FrApi.h"
#include <cstdint>
#include "ChCli.h"
#include "GmViewCodes.h"

// The blurb: a short bulleted list of informational lines that the
// character client hands to the player (a heading and a few points). It
// pops up with a sound in the game view's "Blurb" frame queue (child 94),
// stays 21 seconds and fades; a click closes it. One item lives in the
// queue as long as the view and is shown and hidden again and again. The
// character client keeps the pending lines (its list of message 0xBA
// entries, {text, flags}); 0x10000147 says one was added, 0x10000148 that
// the list was emptied. Main event context only.

enum : uint32_t {
    // A line's flags.
    kGmBlurbHeading = 0x1,
    kGmBlurbNewList = 0x2,
    kGmBlurbWidth = 500,  // lines wrap at most this wide
};

// What the item reads and plays, as a table of the real functions; tests
// put doubles in their place.
struct GmBlurbServices {
    void (*playSound)();
    // The character client's pending lines in order: 1 and the line at
    // *index (advanced), 0 at the end or without a character.
    uint32_t (*nextLine)(uint32_t* index, const wchar_t** text, uint32_t* flags);
};
const GmBlurbServices* GmBlurbGetServices();
void GmBlurbSetServices(const GmBlurbServices* services);  // null: the real one

uintptr_t GmBlurbItemProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// A line of the list: its creation data is {encoded text, flags}; control
// code 70 with a flag shows or hides its bullet.
struct GmBlurbLineRecord {
    const uint16_t* text;
    uint32_t flags;
};
uintptr_t GmBlurbLineProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// Puts the one blurb item into the view's blurb queue.
void GmViewCreateBlurb(HFrame queue);
