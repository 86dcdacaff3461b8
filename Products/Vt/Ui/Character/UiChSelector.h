#pragma once
#include "CrCodes.h"
#include <cstdint>
#include "Array.h"
#include "FrApi.h"
#include "GcApi.h"
#include "Handle.h"
#include "RtlMath.h"

class CUiChModel;

// The select screen's strip of characters: a card selector with one card
// per character slot, each showing a live portrait of its character
// rendered into one of eight small render targets in turn, over a
// background chosen by the region of the character's last map. When more
// cards are visible than there are targets, each portrait is copied into a
// picture of its card's own before its target is drawn into again. A blank
// slot keeps the default card. The characters are animated by their owner;
// the strip only renders them. Create it with FrCreate(parent, style, id,
// CharSelectorProc, 0, name). Main event context only.


// To the parent when a card is picked: wparam const CharSelectorPick*.

enum : int32_t { kCharSelectorChildCards = 0 };

constexpr uint32_t kCharSelectorTargets = 8;
constexpr uint32_t kCharSelectorTargetSide = 128;
constexpr uint32_t kCharSelectorDefaultRegion = 7;
constexpr uint32_t kCharSelectorRegionCount = 27;
constexpr uint32_t kCharSelectorDefaultCard = 164398;  // content file of a card without portrait

// A character's list entry and its preview model; both null add a blank
// slot. The strip copies the entry and takes its own model reference.
struct CharSelectorAddRecord {
    const GcApi::CCharacter* entry;
    CUiChModel* model;
};
struct CharSelectorRenameRecord {
    const wchar_t* oldName;
    const wchar_t* newName;
};
struct CharSelectorPick {
    const wchar_t* name;  // null for a blank slot
    uint32_t activate;    // a double click
    uint32_t index;
};

uintptr_t CharSelectorProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The region (0-26) of a character's background from its summary data:
// the region of the map table's row of its last map, the default region
// when the data cannot be used, the map has no row or its region is out of
// range.
uint32_t CharSelectorEntryRegion(uint32_t length, const uint8_t* data);
// The background's content file for a region; the default region's for any
// region past the table.
uint32_t CharSelectorRegionTexture(uint32_t region);

// For tests: the live strip's entries (null name for a blank), whether its
// portraits are on, and the live entries of all strips.
uint32_t CharSelectorGetEntryCount(HFrame selector);
const wchar_t* CharSelectorGetEntryName(HFrame selector, uint32_t index);
bool CharSelectorPortraitsEnabled(HFrame selector);
uint32_t CharSelectorLiveEntries();

// The drawing the strip does, one table of the real functions; tests put
// doubles in its place. Null restores the real.
struct CharSelectorServices {
    uint32_t (*deviceCaps)();  // device setting 19
    // A render target of side x side that took being set and flushed; null
    // when the device refused it.
    HHandle (*createTarget)(uint32_t side);
    HHandle (*textureOfFile)(uint32_t fileId, uint32_t flags);  // null when it cannot be had
    HHandle (*materialOfTexture)(HHandle texture, uint32_t flags);
    // A quad over the whole card (an orthographic transform of its own).
    HHandle (*backgroundQuad)(HHandle material);
    // Clears the target and renders the character's models, seen from in
    // front of the head, over the background quad.
    void (*renderPortrait)(HHandle target, Vec3 head, uint32_t count, const HHandle* models, HHandle background);
    // A quad that draws the material over a whole target, and the drawing
    // of it into another target.
    HHandle (*copyQuad)(HHandle material);
    void (*copyPicture)(HHandle quad, HHandle destination);
    void (*close)(HHandle handle);
};
void CharSelectorSetServices(const CharSelectorServices* services);
const CharSelectorServices& CharSelectorRealServices();

// A quad of the material that fills a portrait's whole target behind the
// character whatever camera draws it (a projection of its own); the
// caller's to close.
HHandle UiChBackgroundQuad(HHandle material);
