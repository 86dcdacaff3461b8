#pragma once
#include <cstdint>
#include "FrApi.h"
#include "ItCli.h"
#include "MsCli.h"
#include "ChCli.h"
#include "UiGame.h"

struct CCrContext;

// The root window of character creation: the screen manager's child 3,
// created with FrCreate(game, 128, 3, CharCreateProc, &arg, 0) while the
// client is connected to a game server's creation instance. It owns the
// creation context, shows the children of the current page, carries Back,
// Next, Cancel and Create, hands the game server's answers to the context,
// sends the finished character, and once the server has made it asks the
// account service to play it. Notifications to the parent: 6 back to
// character select, 7 cancelled, 8 played (wparam const
// CharCreatePlayRecord*). Main event context only.

struct CharCreateArg {
    uint32_t pvp;  // start a player-versus-player character
    HFrame scene;  // the pre-game scene
};

struct CharCreatePlayRecord {
    uint32_t createdWords[4];
    wchar_t name[20];
    uint32_t createdWord;
    uint32_t dataLength;  // at most 64
    uint8_t data[64];
};

// Child ids of the root (the row of its child table).
enum : int32_t {
    kCharCreateAppearance = 0,
    kCharCreateBodyScale = 1,
    kCharCreateCameraHelp = 2,
    kCharCreateChapter = 3,
    kCharCreateDoll = 4,
    kCharCreateItemColour = 5,
    kCharCreateName = 6,
    kCharCreateProfession = 7,
    kCharCreateSex = 8,
    kCharCreateState = 9,
    kCharCreateCancel = 10,
    kCharCreateCreate = 11,
    kCharCreateNext = 12,
    kCharCreatePrev = 13,
    kCharCreateTitle = 14,
    kCharCreateRowCount = 15,
    kCharCreateNetWait = 16,
    kCharCreateNameError = 17,
    kCharCreatePlayError = 18,
};

// Events the root handles beyond the context's.
enum : uint32_t {
    // Queries: wparam uint32_t* preset 0.
};

// The account event that answers the play request.
constexpr uint32_t kCharCreateAccountPlay = 35;

uintptr_t CharCreateProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The root's context, for the pages and tests.
CCrContext* CharCreateGetContext(HFrame root);

// The character order string (one character per account character in name
// order: its select-screen slot + 1) with the new character inserted at the
// place of its name: order is the stored string, names the account's
// characters not deleted, slot the select-screen slot chosen for the new
// character. out holds at least count + 2 characters.
void CharCreateInsertOrder(const wchar_t* order, const wchar_t (*names)[20], uint32_t count, const wchar_t* name,
                           uint32_t slot, wchar_t* out);
