#pragma once
#include "Array.h"
#include "Hash.h"
#include "List.h"
#include "MdlApi.h"
#include "AvChar.h"
#include "Profile.h"
#include <cstdint>

// Animation sets: a character model's sequence codes grouped into runs of
// variants and its keys sorted, built once per model file and shared by
// every character view with that file. The cache keeps one reference of
// its own, so a set whose last character let go stays a minute in case the
// model comes back.

constexpr uint32_t kAvAnimResolutionCount = 756;
constexpr uint32_t kAvAnimSweepMs = 15000;
constexpr uint32_t kAvAnimIdleMs = 60000;
constexpr uint32_t kAvAnimMaxRows = 65534;  // the resolution cache names row + 1 in 16 bits

struct AvCharAnimRow {
    uint32_t code;
    uint32_t first;     // sequence index of the run's first variant
    uint32_t variants;  // run length
};

struct AvCharAnimSet {
    AvCharAnimSet();
    virtual ~AvCharAnimSet();
    AvCharAnimSet(const AvCharAnimSet&) = delete;
    AvCharAnimSet& operator=(const AvCharAnimSet&) = delete;

    volatile int32_t refCount = 0;  // one reference is the cache's
    CNamedObject name;              // the model file name, the case-insensitive key
    Array<uint16_t> resolution;     // per (selector, kind), 0 until resolved
    Array<AvCharAnimRow> rows{21};  // one per run of equal sequence codes
    Array<uint32_t> fidgets;        // fidget codes (fidget option only)
    Array<uint32_t> keys{64};       // sequence keys, ascending
    uint32_t releasedAt = 0;        // when only the cache still held it (TimeGetMs)
    HashLink hashLink{};            // hash bucket and the list of all sets
    ListLink idleLink{};            // list of idle sets
};

// True for the six fidget codes.
bool AvCharAnimIsFidget(uint32_t code);

// Fills a set from the model: name stored, keys sorted, rows built.
void AvCharAnimBuild(AvCharAnimSet* set, HModel model, const wchar_t* name, bool fidgets);

// The shared set of the model's file with a reference for the caller.
AvCharAnimSet* AvCharAnimAcquire(HModel model, bool fidgets);
void AvCharAnimRelease(AvCharAnimSet* set);
// At agent-view shutdown: every idle set is dropped; none may be in use.
void AvCharAnimReleaseAll();

// Introspection for the views' tests and tools.
uint32_t AvCharAnimSetCount();  // all sets the cache holds
bool AvCharAnimIsIdle(const AvCharAnimSet* set);

class AvCharView;
// Lets go of the view's sets (its own and its costume's).
void AvCharReleaseAnimSets(AvCharView* view);

// ---- Lookups in a set -------------------------------------------------------

// Weapon selectors 0-11 (the view's weaponSet): a letter each and the order
// of selectors to fall back to, the first the selector itself.
constexpr uint32_t kAvAnimSelectorCount = 12;
char AvCharAnimSelectorLetter(uint32_t selector);
const uint8_t* AvCharAnimSelectorOrder(uint32_t selector);  // eight entries

// The resolution cache's words: 0 not yet resolved, kAvAnimResolvedNone
// nothing found, else the row + 1.
constexpr uint16_t kAvAnimResolvedNone = 0xFFFF;

// The row of a sequence code, or -1.
int32_t AvCharAnimFindRow(const AvCharAnimSet* set, uint32_t code);
// The sequence of (selector, kind): the row's code and one of its variants
// at random. Not found: key 0xFFFFFFFF and index -1.
bool AvCharAnimLookup(AvCharAnimSet* set, uint32_t selector, uint32_t kind, uint32_t* key, int32_t* index);
// A key the caller names, with the letters of the selector, its second and
// third fallbacks, then 'u'.
bool AvCharAnimFindKey(const AvCharAnimSet* set, uint32_t selector, uint32_t key, int32_t* index);
bool AvCharAnimHasKey(const AvCharAnimSet* set, uint32_t key);
// A fidget code of the set at random, or -1 when it has none.
int32_t AvCharAnimRandomFidget(const AvCharAnimSet* set);
// The view's current set (its costume's while worn) looked up with its
// weapon selector: the character views' kind lookup.
bool AvCharLookupKind(AvCharView* view, uint32_t kind, uint32_t* key, int32_t* index);

// The speed a frame of dt seconds advances the view's model by: the view's
// speed, 1.0 when it is 0. The speed comes from the server's timings and a
// frame can be long, so an advance below 0 or of 10000 s or more is logged
// and the frame goes on at speed 1.0.
float AvCharFrameSpeed(const AvCharView* view, float dt);


// ---- Attack timing ------------------------------------------------------------

struct AvCharAttackTiming {
    float duration;  // the scaled sequence length, or the attack time after a wind-up
    float release;   // seconds from now
    bool windUp;
};
// Plays an attack of the kind whose release falls at the attack time's
// share (half, 0.4 with the off hand) and starts its spark, impact,
// release and later-impact triggers. secondImpact: the weapon glows at
// the sequence's event 19. streakKind (0 none) draws the weapon's streak
// until the release.
AvCharAttackTiming AvCharTimeAttack(AvCharView* view, uint32_t kind, uint32_t key, int32_t index, bool offHand,
                                    float attackTime, bool secondImpact, uint32_t streakKind = 0);
// Trigger 4: the attack after its wind-up, at natural speed.
void AvCharPlayAttackAfterWindUp(AvCharView* view, const IAgentView::CTrigger* trigger);
// The views' attack begin (kinds 41-44 by hand, flags and state), skill
// attack and cast, and their trigger handler for the kinds timed here.
void AvCharTimeBeginAttack(AvCharView* view, IAgentView::ActionChar* action);
void AvCharTimeBeginActivation(AvCharView* view, IAgentView::ActionChar* action);
void AvCharTimeBeginCast(AvCharView* view, IAgentView::ActionChar* action);
// Trigger 5: the cast after its wind-up loop, at natural speed.
void AvCharPlayCastAfterWindUp(AvCharView* view, const IAgentView::CTrigger* trigger);
void AvCharTimingTrigger(AvCharView* view, IAgentView::CTrigger* trigger);

// ---- Between the server's reports --------------------------------------------

// The animation bits a change of kind sets and clears: the new kind's
// start and attack bits; attacking unless the new kind keeps it, and the
// current kind's start bits (none for kAvCharKindNone).
struct AvCharKindBits {
    uint32_t set;
    uint32_t clear;
};
AvCharKindBits AvCharAnimKindBits(uint32_t current, uint32_t next);
// In the frame after a kind was chosen: the model starts the sequence and
// the triggers of its end and footsteps start.
void AvCharApplySequence(AvCharView* view);
// Trigger 3: what follows the kind that was playing.
void AvCharSequenceEnds(AvCharView* view, uint32_t kind);
// Idle fidgets: re-armed after each, at random intervals by character.
void AvCharArmFidget(AvCharView* view);
void AvCharFidget(AvCharView* view);
// A view made in a pose plays it (the character's pose 1-5, or kind 16).
void AvCharEnterPose(AvCharView* view);
// Cinematic scripts: a sequence of the model by key and variant, once or
// looping, unless something outranks it; the loop ends in the resting kind.
void AvCharPlayScripted(AvCharView* view, uint32_t key, bool loop, uint32_t variant);
void AvCharEndScripted(AvCharView* view);
// Layers of the model by key: played at full weight, once (held at its
// end) or held in its pose; stopped; reweighted (0..1).
void AvCharPlayLayer(AvCharView* view, uint32_t key, bool once);
void AvCharStopLayer(AvCharView* view, uint32_t key);
void AvCharSetLayerWeight(AvCharView* view, uint32_t key, float weight);
// Lip-sync: while the view's speech sound plays, the mouth layer follows
// its level (at most 1); when the sound ends the layer stops and the
// sound is released.
constexpr uint32_t kAvLipSyncKey = 866041874;
void AvCharStartLipSync(AvCharView* view);
// A speech the caller plays (null: none) replaces the view's; stopping
// ends the mouth layer and lets the sound go.
void AvCharSetSpeechSound(AvCharView* view, HHandle sound);
void AvCharStopSpeech(AvCharView* view);
void AvCharAdvanceSpeech(AvCharView* view, float dt);
// Trigger 10: the surface under the foot (0 left, 1 right), a splash for
// the observed, the footstep's sounds and print.
void AvCharFootstep(AvCharView* view, uint32_t foot);

// Effect type 19: fall (kind 56) and get up (58) within the seconds, both
// compressed alike when they are longer; trigger 19 ends it.
void AvCharRunKnockDown(AvCharView* view, float seconds);
void AvCharKnockDownEnds(AvCharView* view, const IAgentView::CTrigger* trigger);
