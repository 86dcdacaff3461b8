#pragma once
#include "FrApi.h"
#include "Array.h"
#include "Handle.h"
#include <cstdint>
#include "ChCli.h"

// The quest complete window: a 3-D banner in the middle of the view, a
// title line and a reward line for 7 seconds, both echoed in the chat, for
// a completed quest, a mission result or a match result. The game view
// makes it as its child 8 on the first outcome event and passes each
// outcome on to it as a message of the event's code; the window ends itself
// once its banner, title and reward line have all gone. Main event context
// only.

enum : uint32_t {
    kGmQuestChild = 8,
    kGmQuestTitle = 0,   // child ids
    kGmQuestReward = 1,
    // The character client's outcome events. Each carries a title (or none),
    // reward entries of four words {kind, value 1, value 2, value 3} and, for
    // 0x10000152 and 0x10000153, further words.
    kGmQuestEntryWords = 4,
};

// What the window reads and shows beyond its frames, as one table of the
// real functions; tests put doubles in their place.
struct GmQuestServices {
    void (*chatLine)(uint32_t channel, const uint16_t* text);
    uint32_t (*partyBit)();            // bit 0x10 of the party client's state word
    uint32_t (*missionType)();         // the current map's type word; ~0 without a map
    const uint16_t* (*missionName)();  // the current map's name text; null without a map
    // The banner: a model of the content file, playing the sequence; the
    // sequence's length in seconds, or a negative value when the model has
    // no such sequence (the model is released then).
    HHandle (*bannerCreate)(uint32_t fileId);
    float (*bannerPlay)(HHandle model, uint32_t sequence);
    void (*bannerRelease)(HHandle model);
    // Advances the banner's animation by the seconds and appends the
    // graphics models to draw (models null: only advances).
    void (*bannerAnimate)(HHandle model, float seconds, Array<HHandle>* models);
};
const GmQuestServices* GmQuestGetServices();
// null puts the real ones back.
void GmQuestSetServices(const GmQuestServices* services);

// The banner's model file and sequence for an outcome; false (with a log
// line) when the outcome or the mission type has no row.
bool GmQuestBanner(uint32_t event, uint32_t partyBit, uint32_t missionType, uint32_t word3, uint32_t word4,
                   uint32_t* fileId, uint32_t* sequence);
// The reward line of the entries, or null (with a log line) when they make
// none: a summary entry (kind 4) among others, an unknown kind.
const uint16_t* GmQuestRewardText(const uint32_t* entries, uint32_t count);

uintptr_t GmQuestCompleteProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// Makes the window on the view when it is not there and hands it the event.
void GmViewShowOutcome(HFrame view, uint32_t code, uintptr_t record);
