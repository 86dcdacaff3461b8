#pragma once
#include <cstdint>
#include "Agent.h"
#include "FrApi.h"

// Three small windows of the window registry through which the player
// gains skills: the skill tome (row "SkillTome": one unlocked skill of a
// profession to learn with a tome item), the placing dialog (row
// "DlgSkillPlace": the bar slot a new skill goes to) and the capture dialog
// (row "DlgSkillCapture": one skill of the defeated foes). Each is created
// by the registry with its record as the creation parameter. Main event
// context only.

struct GmSkTomeRecord {
    uint32_t item;        // the tome, not 0
    uint32_t profession;  // 0..10
    uint32_t elite;       // nonzero: elite skills only
};
struct GmSkPlaceRecord {
    uint32_t skill;
    uint32_t unused;
    uint32_t owned;  // nonzero: the skill was already the character's
};
struct GmSkCaptureRecord {
    uint32_t agentCount;
    const uint32_t* agents;
    uint32_t skillCount;
    const uint32_t* skills;
};

enum : int32_t {
    kGmSkTomeChildLearn = 0,
    kGmSkTomeChildCancel = 1,
    kGmSkTomeChildList = 2,
    kGmSkTomeChildText = 3,
};
enum : int32_t {
    kGmSkPlaceChildTitle = 0,
    kGmSkPlaceChildLearned = 1,
    kGmSkPlaceChildCard = 2,
    kGmSkPlaceChildNoRoom = 3,
    kGmSkPlaceChildLater = 4,
    kGmSkPlaceChildEquip = 5,
    kGmSkPlaceChildCancel = 6,
    kGmSkPlaceChildBorder = 7,
    kGmSkPlaceChildPreview = 8,
    kGmSkPlaceChildFirstSlot = 9,  // 9..16: bar slots 0..7
};
enum : int32_t {
    kGmSkCaptureChildCapture = 0,
    kGmSkCaptureChildDecline = 1,
    kGmSkCaptureChildAgents = 2,
    kGmSkCaptureChildList = 3,
    kGmSkCaptureChildTitle = 4,
    kGmSkCaptureChildState = 5,
};

uintptr_t GmSkTomeProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmSkPlaceProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmSkCaptureProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// A bar slot's icon in the placing dialog: a skill image with the slot
// skill's tooltip that grows while the pointer is over it.
uintptr_t GmSkillPlaceSlotProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The messages the windows send; tests put recorders in their place
// (null: the real ones).
struct GmSkDialogServices {
    void (*useTome)(uint32_t item, uint32_t skill);
    uint32_t (*place)(uint32_t slot);  // 0xFFFFFFFF declines
    uint32_t (*capture)(uint32_t skill);
    uint32_t (*decline)();
};
void GmSkDialogsSetServices(const GmSkDialogServices* services);
