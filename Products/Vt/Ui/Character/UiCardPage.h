#pragma once
#include "CrCodes.h"
#include <cstdint>
#include "FrApi.h"

// The page on which the player picks the kind of a new character: a
// role-playing or a player-versus-player card in the card selector, with
// "Back" and "Next". Create it with FrCreate(parent, style, id,
// UiCardPageProc, 0, name). It tells its parent 6 when the player goes
// back (and disables itself), and 7 with the chosen card's index when the
// player goes on. Main event context only.


enum : int32_t {
    kUiCardPageTitle = 1,
    kUiCardPageSelector = 2,
    kUiCardPageBack = 3,
    kUiCardPageNext = 4,
    kUiCardPagePvmRestriction = 5,
    kUiCardPagePvpRestriction = 6,
};

uintptr_t UiCardPageProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Where the page reads the account's two chapter sets (a card is greyed
// while its set is empty): null restores the map client's; for tests.
struct UiCardPageChapters {
    uint32_t (*first)();
    uint32_t (*second)();
};
void UiCardPageSetChapterSource(const UiCardPageChapters* source);
