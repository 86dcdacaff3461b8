#pragma once
#include "AcctTemplate.h"
#include "Array.h"
#include <cstdint>
#include "FrPayload.h"

// The account client: what the game server tells about the account rather
// than a character (counters, unlocked heroes, PvP upgrades and skills) and
// the player's skill and equipment templates, kept as text files below the
// program's data folder. Its state lives in property slot 10 of the event
// context; every function here works on the current set's and runs on the
// main event context's thread. Changes reach the UI as broadcasts.

struct AcctCliCounter {
    uint32_t id;
    uint32_t total;
    uint32_t used;
};

// An unlocked or changed PvP upgrade as the unlock notice shows it: its
// texts (encoded strings, valid during the broadcast) and the first word
// of its constant row.
struct AcctCliUpgradeNotice {
    uint32_t upgrade;
    const uint16_t* name;
    const uint16_t* description;  // null when the upgrade has no lines
    uint32_t image;
};
static_assert(sizeof(AcctCliCounter) == 12);
static_assert(sizeof(AcctCliUpgradeNotice) == (sizeof(void*) == 4 ? 16 : 32));

struct AcctCliHeroUnlock {
    uint32_t hero;
    uint32_t value;
    uint32_t a, b;
};
static_assert(sizeof(AcctCliHeroUnlock) == 16);
struct AcctCliSkillUnlock {
    uint32_t skill;
    uint32_t quiet;  // always 0: a quiet unlock is not announced
};
static_assert(sizeof(AcctCliSkillUnlock) == 8);

// UI events. Records live on the sender's stack for the length of the
// broadcast; a bare id travels as the number.
inline constexpr FrEvent<const AcctCliCounter*> kAcctCliEventCounter{0x10000001};
inline constexpr FrEvent<uint32_t> kAcctCliEventTemplateAdded{0x10000002};    // template id
inline constexpr FrEvent<uint32_t> kAcctCliEventTemplateRemoved{0x10000003};  // template id
inline constexpr FrEvent<uint32_t> kAcctCliEventTypeListed{0x10000004};       // template type
inline constexpr FrEvent<uint32_t> kAcctCliEventTemplateSaved{0x10000005};    // template id: saved over
inline constexpr FrEvent<const uint32_t*> kAcctCliEventHeroCleared{0x100000A5};     // the hero
inline constexpr FrEvent<const uint32_t*> kAcctCliEventUpgradeRemoved{0x100000A6};  // the upgrade
inline constexpr FrEvent<const uint32_t*> kAcctCliEventSkillCleared{0x100000A7};    // the skill
inline constexpr FrEvent<const AcctCliHeroUnlock*> kAcctCliEventHeroUnlocked{0x100000BC};
inline constexpr FrEvent<> kAcctCliEventHeroesReplaced{0x100000BD};
inline constexpr FrEvent<const AcctCliUpgradeNotice*> kAcctCliEventUpgradeUnlocked{0x100000BE};
inline constexpr FrEvent<const AcctCliSkillUnlock*> kAcctCliEventSkillUnlocked{0x100000C1};
inline constexpr FrEvent<> kAcctCliEventSkillsReplaced{0x100000C2};
// The server's text as it came: plain, not encoded.
inline constexpr FrEvent<const wchar_t*> kAcctCliEventServerText{0x100000C4};
inline constexpr FrEvent<> kAcctCliEventUpgradesCommitted{0x100000FA};

// Property slot 10's object, made and released by the slot's functions
// (AccountMsgRegisterFactory registers them).
struct AcctCliContext;
AcctCliContext* AcctCliContextCreate();
void AcctCliContextDestroy(AcctCliContext* context);

// Called by the map client when a map instance starts and ends. The end
// empties the counters and drops a half-received upgrade load; the
// committed unlocks and the templates stay.
void AcctCliGameStart();
void AcctCliGameEnd();

// Counters: 0 for an id without one. Unused is total minus used, never
// below 0.
uint32_t AcctCliGetUnusedCount(uint32_t id);
uint32_t AcctCliGetCount(uint32_t id);

// The receive handlers of the account messages, with the message's fields
// widened to 32 bits, strings by address and lists with their counts. Each
// returns 1 so that the connection goes on with the next message; a message
// whose fields break the protocol is logged at level 2 and dropped.
uint32_t AcctCliSetCounter(uint32_t id, uint32_t total, uint32_t used);           // 0x10
uint32_t AcctCliRecvClearHero(uint32_t hero);                                     // 0x11
uint32_t AcctCliRecvRemoveUpgrade(uint32_t upgrade);                              // 0x12
uint32_t AcctCliRecvClearSkill(uint32_t skill);                                   // 0x13
uint32_t AcctCliRecvServerText(const wchar_t* text);                              // 0x17
uint32_t AcctCliRecvSetHero(uint32_t hero, uint32_t value, uint32_t a, uint32_t b, uint32_t quiet);  // 0x18
uint32_t AcctCliRecvSetHeroes(uint32_t count, const uint32_t* words);             // 0x19
uint32_t AcctCliRecvSetUpgrade(uint32_t upgrade, uint32_t quiet, uint32_t count, const uint32_t* values);  // 0x1a
uint32_t AcctCliRecvAddPending(uint32_t upgrade, uint32_t count, const uint32_t* values);  // 0x1b
uint32_t AcctCliRecvCommit();                                                     // 0x1c
uint32_t AcctCliRecvSetSkill(uint32_t skill, uint32_t quiet);                     // 0x1d
uint32_t AcctCliRecvSetSkills(uint32_t count, const uint32_t* words);             // 0x1e

// Unlocks. The bit arrays belong to the context: valid until its next
// change.
const ArrayBits* AcctCliGetHeroBits();
const ArrayBits* AcctCliGetPvpUpgradeBits();
const ArrayBits* AcctCliGetSkillBits();
// 1 once a load of unlocked upgrades has been committed.
uint32_t AcctCliHasPvpUpgrades();
// The upgrade's name and description from the account's values for it, or
// from its row's defaults when it is not unlocked. upgrade has a row of the
// PvP upgrade table (asserted). The texts live in the text buffers.
void AcctCliGetPvpUpgradeText(uint32_t upgrade, uint32_t flags, const uint16_t** name,
                              const uint16_t** description);

// Templates.
enum : uint32_t { kAcctCliTemplateSkill = 0, kAcctCliTemplateEquipment = 1 };
// The result word of the template operations.
enum : uint32_t {
    kAcctCliResultInvalid = 0,  // the file holds no valid template of the type
    kAcctCliResultBadName = 1,  // nothing usable is left of the name
    kAcctCliResultFile = 2,     // the file cannot be read, written or deleted, or exists
    kAcctCliResultOk = 3,
};
constexpr uint32_t kAcctCliTemplateNameMax = 260;  // characters with the terminator

// Types are 0 or 1 and ids live (both asserted); a null result pointer is
// allowed everywhere. Names are paths below the type's folder with
// backslashes between folders; one leading backslash stands for the type's
// folder itself.
void AcctCliTemplateListType(uint32_t type);  // reads the disk once until reset
uint32_t AcctCliTemplateIsTypeListed(uint32_t type);
void AcctCliTemplateResetType(uint32_t type);
// Walks the ids of type in ascending order whose names begin with folder
// and have no backslash after it (a folder name ends in a backslash; "" is the type's
// folder): start at 0; 1 and the next id, or 0 and id 0 at the end.
uint32_t AcctCliTemplateNextInFolder(uint32_t type, const wchar_t* folder, uint32_t* id);
uint32_t AcctCliTemplateNextFolder(uint32_t type, const wchar_t* parent, uint32_t* folderId);
const wchar_t* AcctCliTemplateGetFolderName(uint32_t folderId);
const wchar_t* AcctCliTemplateGetDisplayName(uint32_t id);  // after the last backslash
uint32_t AcctCliTemplateGetKind(uint32_t id);
uint32_t AcctCliTemplateGetType(uint32_t id);
// out holds kAcctCliTemplateNameMax characters: the data folder joined with
// the type's folder.
void AcctCliTemplateGetFolderPath(uint32_t type, wchar_t* out);
// 1 and the template, else 0 with the record zeroed. The id's type must
// match the function.
uint32_t AcctCliTemplateLoadSkill(uint32_t id, AcctSkillTemplate* skill, uint32_t* result);
uint32_t AcctCliTemplateLoadEquipment(uint32_t id, AcctEquipTemplate* equip, uint32_t* result);
// Writes the template under name, over a file of that name; 1 on success.
// The record must be one the client made (the template code asserts).
uint32_t AcctCliTemplateSaveSkill(uint32_t kind, const wchar_t* name, const AcctSkillTemplate* skill,
                                  uint32_t* result);
uint32_t AcctCliTemplateSaveEquipment(uint32_t kind, const wchar_t* name, const AcctEquipTemplate* equip,
                                      uint32_t* result);
// Moves the template to a new name that no file has yet; 1 on success.
uint32_t AcctCliTemplateRename(uint32_t id, const wchar_t* name, uint32_t* result);
uint32_t AcctCliTemplateDelete(uint32_t id, uint32_t* result);
// kAcctTemplateSkill, kAcctTemplateEquip or kAcctTemplateInvalid.
uint32_t AcctCliTemplateCodeType(const wchar_t* code);

// The template code rules, here so that the windows need this library
// alone. The FromText forms give 1 and result 3, or 0, result 0 and a
// zeroed record.
void AcctCliEquipmentToCode(const AcctEquipTemplate* equip, Array<wchar_t>* code);
uint32_t AcctCliCodeToEquipment(const wchar_t* code, AcctEquipTemplate* equip, uint32_t* result);
void AcctCliSkillsToCode(const AcctSkillTemplate* skill, Array<wchar_t>* code);
uint32_t AcctCliCodeToSkills(const wchar_t* code, AcctSkillTemplate* skill, uint32_t* result);
uint32_t AcctCliSkillTemplateUsesSecondary(const AcctSkillTemplate* skill);
// The same test; clears the secondary profession when nothing needs it.
uint32_t AcctCliSkillTemplateTrimSecondary(AcctSkillTemplate* skill);
