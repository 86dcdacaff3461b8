#pragma once
#include <cstdint>
#include "FrApi.h"

// The vote window: six votes about a named player, one of them checked,
// the choice sent to the game server. The last vote chosen is kept in the
// number preference "Vote" and offered again next time; every click on a
// choice is stored at once, so an abandoned window still changes what is
// offered next. Main event context only.

// The creation parameter of GmVoteProc: the game view's copy of the
// event's record, valid during creation only (the window copies the name).
struct VoteRecord {
    uint32_t allChoices;  // 0: vote value 3 is not offered
    const wchar_t* name;  // never null
};

enum : int32_t {
    kGmVoteChildFirstChoice = 0,  // 0 to 5
    kGmVoteChildCancel = 6,
    kGmVoteChildVote = 7,
    kGmVoteChildImage = 8,
    kGmVoteChildDescription = 9,
    kGmVoteChildTitle = 10,
};

constexpr uint32_t kGmVotePref = 29;        // number preference "Vote"
constexpr uint32_t kGmVoteChoices = 6;
constexpr uint32_t kGmVoteNone = 6;         // the value of no button
constexpr uint32_t kGmVoteNameMax = 31;     // characters the server takes

uintptr_t GmVoteProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The button that sends a vote value, 6 for a value without one; the value
// a button sends, 6 for no button.
uint32_t GmVoteButtonOf(uint32_t value);
uint32_t GmVoteValueOf(uint32_t button);
// The stored preference as the window shows and sends it: a value no
// button sends (an edited preference file) reads as 0, the default.
uint32_t GmVoteStoredValue();

// The client library's send; tests put a double in its place. Null
// restores the real one.
struct GmVoteServices {
    uint32_t (*send)(const wchar_t* name, uint32_t value);
};
void GmVoteSetServices(const GmVoteServices* services);
