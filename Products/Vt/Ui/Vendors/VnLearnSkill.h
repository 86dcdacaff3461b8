#pragma once
#include <cstdint>
#include "FrApi.h"
#include "Vn.h"

// The skill trainer's page (kind 10): the skills the trainer teaches in a
// skill list, the known ones marked, the cost of the selected one (a skill
// point and gold that grows with the points already spent), and Accept,
// which asks the server to teach it. On maps of the variant rules every
// skill shows as its variant and the request names the base skill.

// The open record of kind 10: the character client's pairs event.
using VnLearnSkillPair = ChCliDialogPair;
using VnLearnSkillRecord = ChCliDialogPairsEvent;

// Children of the page.
enum : int32_t {
    kVnLearnChildAccept = 0,
    kVnLearnChildCancel = 1,
    kVnLearnChildError = 2,
    kVnLearnChildList = 3,
    kVnLearnChildCost = 4,
};
// The request's word: the skill with this mark.
constexpr uint32_t kVnLearnRequestMark = 0x0A000000;

// What the page reads of the map and sends to the server; tests put their
// own in place (null: the real ones).
struct VnLearnSkillServices {
    uint32_t (*variantMode)();           // the map's flags have 0x40000, or its type is 4
    uint32_t (*sendChoice)(uint32_t value);  // the dialog choice message
};
void VnLearnSkillSetServices(const VnLearnSkillServices* services);
