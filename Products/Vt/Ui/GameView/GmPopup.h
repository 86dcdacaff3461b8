#pragma once
#include <cstdint>
#include "FrApi.h"

// Transient popups that the game view queues one at a time in its frame
// queues (UiFrameQueue.h): the notification line and the unlock blurb. Each item measures how
// long its text needs, shows only when its queue says it is the one to show,
// fades in over 1 s, stays for its display time, fades out over 1 s and
// tells the queue that it is done. Main event context only.

// Creation data of a notification item: the encoded text, non-empty.
struct GmNotifyTextRecord {
    const uint16_t* text;
};

// The notification item's procedure, for UiFrameQueueCreateChild with a
// const GmNotifyTextRecord* as the parameter.
uintptr_t GmNotifyTextProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Seconds from the fade-in to the hide.
float GmPopupNotifyHoldSeconds(float displaySeconds);       // at least 4
float GmPopupUnlockDisplaySeconds(float readSeconds);       // at least 6
float GmPopupHintDisplaySeconds(uint32_t displayMs, float readSeconds);  // the record's ms when given
constexpr float kGmPopupItemNoDescriptionSeconds = 6.0f;    // an item blurb without description

// Queues a notification of the plain text into the game view's
// "NotifyText" queue; false (logged) for a missing queue or an empty text.
bool GmPopupQueueNotify(HFrame queue, const wchar_t* text);

// The unlock blurb: a hero, an item, a mission or a skill that became
// available, shown with its picture, name and description; a chat line
// announces it when it shows, and a double click puts it away. The records
// are those of the unlock events, read only while the item is made.
enum : uint32_t {
    kGmUnlockHero = 0,
    kGmUnlockItem = 1,
    kGmUnlockMission = 2,
    kGmUnlockSkill = 3,
    kGmUnlockKinds = 4,
};
struct GmUnlockHeroRecord {  // the account client's 0x100000BC
    uint32_t hero;
    uint32_t value;
    uint32_t partA, partB;  // the composite model's two files
};
struct GmUnlockItemRecord {  // the account client's 0x100000BE
    uint32_t upgrade;
    const uint16_t* name;
    const uint16_t* description;  // null: none
    uint32_t texture;             // a UI texture file, 0 for none
};
struct GmUnlockMissionRecord {  // the character client's 0x100000C0
    uint32_t map;
    uint32_t value;  // 0: nothing to announce
};
struct GmUnlockSkillRecord {  // the account client's 0x100000C1
    uint32_t skill;
    uint32_t quiet;
};
// The item's creation data.
struct GmUnlockRecord {
    uint32_t kind;
    const void* record;
};
// Children of the item.
enum : int32_t {
    kGmUnlockChildImage = 0,  // the item's picture
    kGmUnlockChildDoll = 1,   // the hero
    kGmUnlockChildSkill = 2,
    kGmUnlockChildMission = 3,
    kGmUnlockChildTitle = 4,
    kGmUnlockChildName = 5,
    kGmUnlockChildDescription = 6,
};
uintptr_t GmUnlockBlurbItemProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// Whether a record from the servers can be shown: a known kind, a record,
// ids the tables hold, texts that are valid, a mission with its word.
bool GmUnlockRecordUsable(const GmUnlockRecord& record);

// What the blurb asks of other modules; tests put doubles here.
struct GmUnlockServices {
    HHandle (*heroComposite)(uint32_t partA, uint32_t partB);  // or null
    HHandle (*itemMaterial)(uint32_t textureFile);             // or null
    void (*showMessage)(uint32_t channel, const uint16_t* text);
};
const GmUnlockServices* GmUnlockGetServices();
void GmUnlockSetServices(const GmUnlockServices* services);  // null restores the real ones
