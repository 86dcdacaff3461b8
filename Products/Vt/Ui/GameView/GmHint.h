#pragma once
#include "FrApi.h"
#include "GmViewInput.h"
#include <cstdint>
#include "FrPayload.h"
#include "GmViewCodes.h"

// The hint: a tip with a picture, one at a time in the game view's "Hint"
// frame queue (child 95). It shows for its display time (the record's
// milliseconds, or the reading time of its text), fades and tells the
// queue that it is done; each show broadcasts its kind (0x1000019A) so that
// other windows can point at what it talks about. Kinds 6 to 13 show the
// skill in skill bar slot kind - 6 of the controlled agent; other kinds
// show the record's texture. Main event context only.

enum : uint32_t {
    kGmHintChildText = 0,
    kGmHintChildImage = 1,
    kGmHintChildSkill = 2,
    kGmHintNoKind = 18,
};

// What the hint reads, as one table of the real functions; tests put
// doubles in their place.
struct GmHintServices {
    uint32_t (*slotSkill)(uint32_t slot);       // the controlled agent's bar slot, 0 for none
    HHandle (*imageMaterial)(uint32_t fileId);  // null when the file cannot be loaded
};
const GmHintServices* GmHintGetServices();
void GmHintSetServices(const GmHintServices* services);  // null: the real ones

// The creation data is a GmViewHintRecord, read during the call.
uintptr_t GmHintItemProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// UI event 0x100000DF: queues the hint unless the hint window is placed
// away or already holds a hint of that id.
void GmViewQueueHint(HFrame view, const GmViewHintRecord* hint);
