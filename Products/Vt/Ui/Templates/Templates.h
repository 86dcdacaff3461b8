#pragma once
#include "AcctTemplate.h"
#include "FrApi.h"
#include <cstdint>
#include "FrPayload.h"
#include "TemplatesCodes.h"

// Skill and equipment templates as the in-game windows handle them: a
// character's build (professions, attribute ranks, the eight bar skills)
// or its PvP equipment kept under a name. Reading one from a character,
// testing whether a character can take one and putting it on; the summary
// view, the folder list, the manager, the save, load and code dialogs and
// the drop menu that opens them. The records are the account client's own,
// which stores them as files and turns them into code texts. Main event
// context only.

using SkillTemplate = AcctSkillTemplate;
using EquipTemplate = AcctEquipTemplate;
using EquipTemplateItem = AcctEquipItem;

// Template kinds; several controls take 2 for "no kind yet" or "either".
enum : uint32_t {
    kTemplateKindSkill = 0,
    kTemplateKindEquip = 1,
    kTemplateKindNone = 2,
};

// Why a template cannot be applied (the can-apply tests' out word).
enum : uint32_t {
    kTemplatesFlagArea = 0x1,        // the area forbids changes
    kTemplatesFlagSecondary = 0x2,   // the secondary profession is not unlocked
    kTemplatesFlagProfession = 0x10, // a profession does not match
};
constexpr uint32_t kTemplatesNoProfession = 11;

// folder must be 0 (entries handed in are always templates).
const uint16_t* TemplatesGetKindText(uint32_t folder, uint32_t kind);

// The agent's build. What the server sent that a template cannot hold is
// left out with a log line: attributes past the eleventh, attribute ids
// above 50, skills without a row; a rank above 12 counts as 12.
void TemplatesSkillFromAgent(uint32_t agent, SkillTemplate* out);
// A bar skill as templates keep it: a variant as the skill it varies, 3068
// as 411. The skill must have a row.
uint32_t TemplatesBaseSkill(uint32_t skill);
// The item set's PvP equipment without slots 7 and 8. The record must have
// arrived (asserted); entries the server sent out of range are dropped with
// a log line.
void TemplatesEquipFromItemSet(uint32_t items, EquipTemplate* out);

// 1 when the flags stay 0; flags and profession may be null.
uint32_t TemplatesSkillCanApply(uint32_t agent, const SkillTemplate* t, uint32_t* flags);
uint32_t TemplatesEquipCanApply(uint32_t agent, const EquipTemplate* t, uint32_t* flags, uint32_t* profession);
// Both require that the matching test passes (asserted).
void TemplatesSkillApply(uint32_t agent, const SkillTemplate* t);
void TemplatesEquipApply(uint32_t agent, const EquipTemplate* t);
// The text that explains failed flags, or null. b and c at most 10.
const uint16_t* TemplatesReasonText(uint32_t agent, uint32_t flags, uint32_t b, uint32_t c);

// Whether the character being played is a PvP character: the kind in its
// stored summary. Tests set the answer (-1 goes back to the summary).
uint32_t TemplatesIsPvpCharacter();
void TemplatesTestSetPvpCharacter(int32_t answer);

// ---- Summary view (TemplatesSummaryProc) ----
// Style bits given to FrCreate by the embedding window.
enum : uint32_t {
    kTemplatesSummaryButton = 0x1000,  // a code button under the view
    kTemplatesSummaryTip = 0x2000,     // a tooltip: nothing takes the mouse
};
enum : int32_t {
    kTemplatesSummaryChildButton = 0,
    kTemplatesSummaryChildSkill = 1,
    kTemplatesSummaryChildEquip = 2,
    kTemplatesSummaryChildError = 4,
    kTemplatesSummaryChildHeader = 5,
};
// Children of the skill view: images 0-7, the attribute and profession lines.
enum : int32_t {
    kTemplatesSkillChildAttributes = 9,
    kTemplatesSkillChildProfessions = 10,
};
uintptr_t TemplatesSummaryProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t TemplatesSkillSummaryProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t TemplatesEquipSummaryProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The record of UI event 0x100001B9 (open the code dialog), which is also
// the code dialog's creation data: the chat log sends the same.
struct TemplatesCodeRecord {
    uint32_t agent;
    uint32_t kind;
    const wchar_t* code;  // never null
    const wchar_t* name;  // read only when agent is 0; may be null
};
// The template windows' UI events; the game view opens and closes the
// windows on them. Window types: 0 equipment code, 1 skill code, 2
// equipment load, 3 skill load, 4 manager, 5 equipment save, 6 skill save.
struct TemplatesWindowQuery {
    uint32_t type;
    uint32_t open;  // out
};
// What a loader opens for: the kind (1 equipment, 0 skills) and the agent.
struct TemplatesLoadRecord {
    uint32_t kind;
    uint32_t agent;
};
static_assert(sizeof(TemplatesCodeRecord) == (sizeof(void*) == 4 ? 16 : 24));
static_assert(sizeof(TemplatesWindowQuery) == 8);
static_assert(sizeof(TemplatesLoadRecord) == 8);
inline constexpr FrEvent<const uint32_t*> kTemplatesEvtClosed{0x100001B4};  // the window type
inline constexpr FrEvent<TemplatesWindowQuery*> kTemplatesEvtIsOpen{0x100001B5};
inline constexpr FrEvent<const TemplatesLoadRecord*> kTemplatesEvtLoad{0x100001B6};
inline constexpr FrEvent<const uint32_t*> kTemplatesEvtManage{0x100001B7};  // the kind
// Declared with the save dialog below.
struct TemplatesSaveRecord;
inline constexpr FrEvent<const TemplatesSaveRecord*> kTemplatesEvtSave{0x100001B8};
inline constexpr FrEvent<const TemplatesCodeRecord*> kTemplatesEvtCode{0x100001B9};

// ---- Template list (TemplatesListProc) ----
// Codes, notifications and item ids: TemplatesCodes.h.
enum : int32_t {
    kTemplatesListChildView = 0,
    kTemplatesListChildPath = 1,
    kTemplatesListChildWait = 2,
};
uintptr_t TemplatesListProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t TemplatesFolderItemProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t TemplatesTemplateItemProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t TemplatesTipProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t TemplatesWaitProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// Nonzero when item a belongs after item b.
int TemplatesListCompare(HFrame a, HFrame b);
// The list frame's scroll list, where the items live.
HFrame TemplatesListGetItems(HFrame list);

// ---- Manager (registry row "TempltManage") ----
enum : int32_t {
    kTemplatesManageChildPages = 0,
};
enum : int32_t {
    kTemplatesPageChildClose = 0,
    kTemplatesPageChildDelete = 1,
    kTemplatesPageChildOpen = 2,
    kTemplatesPageChildRescan = 3,
    kTemplatesPageChildRename = 4,
    kTemplatesPageChildList = 5,
    kTemplatesPageChildDialog = 6,
};
enum : int32_t {
    kTemplatesRenameChildCancel = 0,
    kTemplatesRenameChildOk = 1,
    kTemplatesRenameChildEdit = 2,
    kTemplatesRenameChildText = 3,
};
uintptr_t TemplatesManageProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t TemplatesManagePageProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t TemplatesRenameProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The save and load dialogs' button row along the bottom: cancel and the
// dialog's action (or "open" while the action is hidden) at the right, at
// least min wide each, rescan at the left, in the dialog's client rect.
// Returns the row's height.
struct FrRect;
float TemplatesDockButtonRow(HFrame dialog, const FrRect& client, int32_t cancel, int32_t action, int32_t open,
                             int32_t rescan, float minWidth);

// ---- Save dialog (rows "TempltSaveEquip", "TempltSaveSkill") ----
// The record of UI event 0x100001B8 and the dialog's creation data: the
// template counts only with agent 0, and only the kind's record.
struct TemplatesSaveRecord {
    uint32_t kind;
    uint32_t agent;
    union {
        SkillTemplate skill;
        EquipTemplate equip;
    };
};
enum : int32_t {
    kTemplatesSaveChildCancel = 0,
    kTemplatesSaveChildOpen = 1,
    kTemplatesSaveChildSave = 2,
    kTemplatesSaveChildRescan = 3,
    kTemplatesSaveChildName = 4,
    kTemplatesSaveChildList = 5,
    kTemplatesSaveChildSummary = 6,
    kTemplatesSaveChildAgentGone = 7,
    kTemplatesSaveChildLabel = 8,
};
uintptr_t TemplatesSaveProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// ---- Load dialog (rows "TempltLoadEquip", "TempltLoadSkill") ----
// Creation data: {kind, agent}, agent not 0.
enum : int32_t {
    kTemplatesLoadChildCancel = 0,
    kTemplatesLoadChildLoad = 1,
    kTemplatesLoadChildOpen = 2,
    kTemplatesLoadChildRescan = 3,
    kTemplatesLoadChildList = 4,
    kTemplatesLoadChildSummary = 5,
    kTemplatesLoadChildAgentGone = 6,
};
uintptr_t TemplatesLoadProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// ---- Code dialog (rows "TempltCodeEquip", "TempltCodeSkill") ----
// Creation data: const TemplatesCodeRecord*.
enum : int32_t {
    kTemplatesCodeChildClose = 0,
    kTemplatesCodeChildApply = 1,
    kTemplatesCodeChildSave = 2,
    kTemplatesCodeChildLink = 3,
    kTemplatesCodeChildCode = 4,
    kTemplatesCodeChildName = 5,
    kTemplatesCodeChildSummary = 6,
    kTemplatesCodeChildCodeLabel = 8,
    kTemplatesCodeChildNameLabel = 9,
};
uintptr_t TemplatesCodeProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// ---- Storage menu ----
// A drop menu button whose entries open the template windows of its kind
// for its agent, given by its codes (TemplatesCodes.h).
enum : int32_t {
    kTemplatesMenuChildDrop = 0,
};
uintptr_t TemplatesStorageMenuProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t TemplatesStorageMenuIconProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
