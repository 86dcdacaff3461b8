#pragma once
#include "Array.h"
#include <cstdint>
#include <string>

// The in-game UI state that outlives the windows: a window may be closed and
// opened again and the game view is rebuilt on every map, but this record
// stays from UI start-up to UI shutdown and is reset only when the district
// key changes. Main event context only.

namespace GmContext {

struct CCommanderEntry {
    uint32_t value;  // 0xFFFFFFFF for a new entry
    uint32_t slot;   // commander slot 0-6
    uint32_t heroKey;
};

}  // namespace GmContext

enum : uint32_t {
    kGmCommanderSlots = 7,
    kGmDeckChoices = 8,  // the player, then the heroes in roster order
    kGmBattleGuideDefault = 11,
};

struct GmContextRec {
    uint32_t deckChoices[kGmDeckChoices];
    Array<GmContext::CCommanderEntry> commanderEntries{21};  // sorted by hero key
    uint32_t commanderSlots[kGmCommanderSlots];               // hero key per slot, 0 = free
    float worldMapZoom;                                       // kept within 1.0-3.5 by the world map
    uint32_t battleGuideChoice;
    std::wstring battleGuideTexts[2];  // one remembered search per mode
    uint32_t partySearchTab;           // 0-2
};

// A second creation, or any use before creation, asserts.
void GmContextCreate();
GmContextRec* GmGetContext();
// The owners' per-game contexts, then the record, back to their defaults.
void GmContextReset();
// The UI context calls this when its four-word district key changes.
void GmContextOnDistrictChange();
// Nothing to do without a record.
void GmContextDestroy();
