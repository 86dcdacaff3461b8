#pragma once
#include <cstdint>
#include "FrPayload.h"

// The records, codes and notifications of the NPC windows (the dialogue
// window and the agent dialogue balloon), declared once with what they
// carry; the game view that creates them and the windows both go through
// these declarations (FrPayload.h).

// ---- Dialogue window (GmNpcInteractProc) --------------------------------
// The game view's creation parameter (valid for the creation call).
struct NpcDialogRecord {
    uint32_t kind;          // 0 gadget, 1 agent; others answer nothing
    uint32_t agent;         // the speaker
    const uint16_t* body;   // encoded, not empty
};
// One choice (UI event 0x100000A1): its type picks the icon.
struct NpcChoiceRecord {
    uint32_t type;          // 0 to 28; 12 a bottom button, 27 a skill, 28 a web link
    const uint16_t* text;   // encoded
    uint32_t value;         // what is sent when chosen
    uint32_t extra;         // the skill of type 27, the web page 1 to 51 of type 28
};

// To the view or the content: the value to send.
inline constexpr FrCode<uint32_t> kGmNpcCodeSend{70};
// The choice picked: its type, value and extra word.
struct GmNpcPick {
    uint32_t type;
    uint32_t value;
    uint32_t extra;
};
static_assert(sizeof(GmNpcPick) == 12);
// A choice button tells the content it was picked.
inline constexpr FrNotice<const GmNpcPick*> kGmNpcChoiceNotifyPicked{6};
// The content tells the window: close (a choice closed it), or add a bottom
// button for this choice.
inline constexpr FrNotice<> kGmNpcContentNotifyClose{6};
inline constexpr FrNotice<const NpcChoiceRecord*> kGmNpcContentNotifyBottom{7};

// ---- Agent dialogue balloon (GmAgentDialogueProc) ------------------------
// The UI event's record and the balloon's creation parameter (only for the
// creation call).
struct AgentDialogueRecord {
    uint32_t agent;
    const uint16_t* speaker;  // encoded
    const uint16_t* message;  // encoded
    uint32_t displayMs;       // 0: from the message's length
    uint32_t side;            // 1: "NpcDialogue1", portrait left; else "NpcDialogue2", portrait right
};
