#pragma once
#include <cstdint>
#include "Agent.h"
#include "Array.h"
#include "FrPayload.h"

// The codes of the HUD family's windows that the game view and the party
// windows send (the compass, the weapon bar and its slots, the agent status
// bars), declared once with what they carry (FrPayload.h). The compass's
// click code is beside it in Compass.h.

// The compass (CompassFrameProc).
struct CompassPath;
// The world point {x, y}: the armed flag is placed there.
inline constexpr FrCode<const float*> kCompassPlaceAtWorld{71};
inline constexpr FrCode<FrNone, uint32_t*> kCompassIsArmed{72};
inline constexpr FrCode<const CompassPath*> kCompassShowPath{73};
inline constexpr FrCode<uint32_t> kCompassKeyCommand{74};  // a flag mode 0-7, 8 disarms
// Every placed flag cleared, disarmed, the drag cancelled.
inline constexpr FrCode<> kCompassClearAll{75};
inline constexpr FrCode<FrNone, uint32_t*> kCompassGetArmed{76};  // the armed mode
inline constexpr FrCode<uint32_t, uint32_t*> kCompassIsFlagPlaced{77};  // the flag, the answer

// The weapon bar (GmWeaponBarProc) and its slots (GmWeaponSlotProc). A
// slot asks the bar to make its set the active one.
struct GmWeaponBarState;
struct GmWeaponSlotState;
inline constexpr FrCode<uint32_t> kGmWeaponBarSelect{70};  // the set 0 to 3
inline constexpr FrCode<uint32_t> kGmWeaponBarCycle{71};   // non-zero forward, 0 backward
inline constexpr FrCode<FrNone, GmWeaponBarState*> kGmWeaponBarGetState{72};  // answers 1
inline constexpr FrCode<FrNone, GmWeaponSlotState*> kGmWeaponSlotGetState{72};  // answers 1
inline constexpr FrNotice<uint32_t> kGmWeaponSlotNotifyPicked{6};  // the slot's set

// The agent status bars (GmAgentStatusProc).
inline constexpr FrCode<uint32_t> kGmStatusSetAgent{70};     // the agent, 0 for none
inline constexpr FrCode<uint32_t> kGmStatusSetPresent{71};   // 0 when the member is away
inline constexpr FrCode<uint32_t> kGmStatusSetPlayer{72};    // the player number
inline constexpr FrCode<uint32_t> kGmStatusSetSelected{73};  // 0 or 1
// Always 1: the player picked the agent (or it was selected) outside a
// mission map.
inline constexpr FrNotice<uint32_t> kGmStatusNotifySelected{6};

// The agent name label (GmAgentNameLabelProc).
struct GmNameLabelState;
inline constexpr FrCode<AgentId> kGmNameLabelSetAgent{70};  // 0 clears
inline constexpr FrCode<const uint32_t*> kGmNameLabelSetColour{71};  // as the texts' colour, null for the style's
inline constexpr FrCode<uint32_t> kGmNameLabelFreeze{72};  // 0 freezes, else unfreezes (and refreshes once)
inline constexpr FrCode<uint32_t> kGmNameLabelSetLayout{73};  // the texts' effects
inline constexpr FrCode<uint32_t> kGmNameLabelSetPlayer{74};  // the player number, 0 clears
inline constexpr FrCode<EncodedText> kGmNameLabelSetName{75};
inline constexpr FrCode<const uint32_t*> kGmNameLabelSetProfession{76};  // {primary, secondary, level}
// The tests' question for the label's state: copied out, answers 1.
inline constexpr FrCode<FrNone, GmNameLabelState*> kGmNameLabelGetState{0x7FFF0006};

// The status dots (GmAgentStatusDotProc).
inline constexpr FrCode<AgentId> kGmDotSetAgent{70};

// The skill list (GmCtlSkListProc), its groups (GmCtlSkListGroupProc) and
// entries (GmCtlSkListEntryProc), its menus (GmCtlSkListMenuProc) and the
// skill card (GmCtlSkCardProc). A skill is a row of the skill table, an
// owner an agent (0 for none).
struct SkillRecord;
inline constexpr FrCode<> kGmSkListClear{70};
inline constexpr FrCode<const SkillRecord*> kGmSkListAdd{71};  // skill not 0
inline constexpr FrCode<uint32_t> kGmSkListRemove{72};         // the skill: one instance
inline constexpr FrCode<FrNone, uint32_t*> kGmSkListIsEmpty{73};
inline constexpr FrCode<FrNone, SkillRecord*> kGmSkListGetSelection{74};  // zeros when none
inline constexpr FrCode<uint32_t, uint32_t*> kGmSkListCount{75};         // the skill, its instances
inline constexpr FrCode<uint32_t> kGmSkListSelect{76};                   // the skill
inline constexpr FrCode<AgentId> kGmSkListSetOwner{77};
inline constexpr FrCode<uint32_t> kGmSkListSetOptions{78};  // the option word (stored)
inline constexpr FrCode<uint32_t> kGmSkListSetKind{79};     // the list kind 0..5
inline constexpr FrCode<EncodedText> kGmSkListSetCaption{80};
// Notifications of the list to its parent. The drag's size and permission
// are buffers the parent may change: {56, 56} and 0 (no drag) at first.
inline constexpr FrNotice<FrNone, float*> kGmSkListNotifyDragSize{6};
inline constexpr FrNotice<FrNone, uint32_t*> kGmSkListNotifyMayDrag{7};
inline constexpr FrNotice<const SkillRecord*> kGmSkListNotifySelected{8};  // zeros when cleared

// A group (the frame list's selection sends 70 and 71).
inline constexpr FrCode<> kGmSkGroupDeselected{70};
inline constexpr FrCode<> kGmSkGroupSelected{71};
inline constexpr FrCode<const SkillRecord*> kGmSkGroupAdd{72};
inline constexpr FrCode<uint32_t> kGmSkGroupRemove{73};  // the skill: its last instance
inline constexpr FrCode<FrNone, uint32_t*> kGmSkGroupIsEmpty{74};
inline constexpr FrCode<FrNone, Array<wchar_t>*> kGmSkGroupGetHeading{75};
inline constexpr FrCode<FrNone, SkillRecord*> kGmSkGroupGetSelected{76};
inline constexpr FrCode<uint32_t, uint32_t*> kGmSkGroupCount{77};  // the skill, its instances
inline constexpr FrCode<FrNone, Array<SkillRecord>*> kGmSkGroupCollect{78};  // appended in list order
inline constexpr FrCode<FrNone, int32_t*> kGmSkGroupGetOrder{79};
inline constexpr FrCode<uint32_t> kGmSkGroupSelect{80};  // the skill: its first instance
inline constexpr FrCode<AgentId> kGmSkGroupSetOwner{81};
inline constexpr FrCode<uint32_t> kGmSkGroupSetViewMode{82};
inline constexpr FrCode<uint32_t> kGmSkGroupSetOpen{83};
// Notifications of a group to the list, and of an entry to its group:
// "pick me" asks the frame list that holds it to select it.
inline constexpr FrNotice<> kGmSkGroupNotifyPickMe{7};
inline constexpr FrNotice<> kGmSkGroupNotifyCleared{8};
inline constexpr FrNotice<FrNone, float*> kGmSkGroupNotifyDragSize{9};
inline constexpr FrNotice<FrNone, uint32_t*> kGmSkGroupNotifyMayDrag{10};
inline constexpr FrNotice<uint32_t> kGmSkGroupNotifyHeading{11};  // the heading's open state
inline constexpr FrNotice<> kGmSkGroupNotifyResort{12};
inline constexpr FrNotice<const SkillRecord*> kGmSkGroupNotifyPicked{13};

// An entry (the frame list's selection sends 70 and 71).
inline constexpr FrCode<> kGmSkEntryDeselected{70};
inline constexpr FrCode<> kGmSkEntrySelected{71};
inline constexpr FrCode<FrNone, Array<wchar_t>*> kGmSkEntryGetName{72};
inline constexpr FrCode<FrNone, SkillRecord*> kGmSkEntryGetRecord{73};
inline constexpr FrCode<AgentId> kGmSkEntrySetOwner{74};
inline constexpr FrCode<uint32_t> kGmSkEntrySetViewMode{75};
inline constexpr FrNotice<> kGmSkEntryNotifyPickMe{7};
inline constexpr FrNotice<FrNone, float*> kGmSkEntryNotifyDragSize{8};
inline constexpr FrNotice<FrNone, uint32_t*> kGmSkEntryNotifyMayDrag{9};
inline constexpr FrNotice<> kGmSkEntryNotifyRenamed{10};

// The list's menu buttons: each code shows one kind of menu with the
// option of its value chosen; the parent hears the kind's notification
// with the value the player chose.
inline constexpr FrCode<uint32_t> kGmSkMenuShowKind1{70};
inline constexpr FrCode<uint32_t> kGmSkMenuShowKind2{71};
inline constexpr FrCode<uint32_t> kGmSkMenuShowGrouping{72};
inline constexpr FrCode<uint32_t> kGmSkMenuShowView{73};
inline constexpr FrCode<> kGmSkMenuShowSealed{74};
inline constexpr FrNotice<uint32_t> kGmSkMenuNotifyKind1{6};
inline constexpr FrNotice<uint32_t> kGmSkMenuNotifyKind2{7};
inline constexpr FrNotice<uint32_t> kGmSkMenuNotifyGrouping{8};
inline constexpr FrNotice<uint32_t> kGmSkMenuNotifyView{9};    // the view and the sealed menus
inline constexpr FrNotice<uint32_t> kGmSkMenuNotifySealed{9};

// The skill card.
inline constexpr FrCode<AgentId> kGmSkCardSetOwner{70};
inline constexpr FrCode<uint32_t> kGmSkCardSetFlags{71};  // the SkillRecord flags
inline constexpr FrCode<uint32_t> kGmSkCardSetSkill{72};  // 0 none
inline constexpr FrNotice<FrNone, float*> kGmSkCardNotifyDragSize{6};
inline constexpr FrNotice<FrNone, uint32_t*> kGmSkCardNotifyMayDrag{7};

// The selection highlight (GmCtlSelectionProc): flags 0x1 and 0x2.
inline constexpr FrCode<uint32_t> kGmSelectionSetFlagA{70};
inline constexpr FrCode<uint32_t> kGmSelectionSetFlagB{71};

// The skill progress (GmCtlSkProgressProc). It tells its parent when the
// bar is full, and passes a press of any child on with the same words.
inline constexpr FrCode<> kGmSkProgressCompleted{70};
inline constexpr FrCode<> kGmSkProgressCompletedFull{71};  // and the bar is set full
inline constexpr FrCode<> kGmSkProgressInterrupted{72};
inline constexpr FrCode<FrNone, uint32_t*> kGmSkProgressGetSkill{73};
inline constexpr FrCode<uint32_t> kGmSkProgressSetSkill{74};
inline constexpr FrCode<const float*> kGmSkProgressStart{75};  // the activation seconds
inline constexpr FrNotice<> kGmSkProgressNotifyFull{6};
inline constexpr FrNotice<const FrMouseMsg*> kGmSkProgressNotifyPressed{7};

// The skill image (GmCtlSkImageProc). Flag codes switch their overlay on
// (non-zero) or off.
struct GmSkImageModelOut;
inline constexpr FrCode<> kGmSkImageCapture{70};  // starts the capture flash
inline constexpr FrCode<FrNone, GmSkImageModelOut*> kGmSkImageCloneModel{71};  // a clone the caller owns
inline constexpr FrCode<AgentId> kGmSkImageSetAgent{72};
inline constexpr FrCode<const uint32_t*> kGmSkImageAdrenaline{73};  // {current, cost} or null
inline constexpr FrCode<const float*> kGmSkImageAdrenalineTime{74};  // seconds, not null
inline constexpr FrCode<uint32_t> kGmSkImageMarkA{75};
inline constexpr FrCode<uint32_t> kGmSkImageDimmed{76};
inline constexpr FrCode<const float*> kGmSkImageDuration{77};  // {remaining, total} or null
inline constexpr FrCode<uint32_t> kGmSkImageUnusable{78};
inline constexpr FrCode<uint32_t> kGmSkImageCover{79};
inline constexpr FrCode<uint32_t> kGmSkImageKey{80};  // key code 0..117, 117 none
inline constexpr FrCode<uint32_t> kGmSkImageHover{81};
inline constexpr FrCode<uint32_t> kGmSkImageActive{82};
inline constexpr FrCode<uint32_t> kGmSkImageMarkB{83};
inline constexpr FrCode<const float*> kGmSkImageRecharge{84};  // {remaining, total} or null
inline constexpr FrCode<uint32_t> kGmSkImageDropTarget{85};
inline constexpr FrCode<uint32_t> kGmSkImageIdle{86};
inline constexpr FrCode<uint32_t> kGmSkImageSetSkill{87};  // 0..3421, 0 none

// The skill image's overlays (GmCtlSkEffect...Proc), each with its own
// words for codes 70 and 71.
struct SkillImageState;
inline constexpr FrCode<const float*> kGmSkAdrenalineSetFill{70};  // 0 to 1
inline constexpr FrCode<const float*> kGmSkAdrenalineSetCountdown{71};  // seconds
inline constexpr FrCode<uint32_t> kGmSkKeySetCode{70};  // the key code, at most kGmSkKeyNone
inline constexpr FrCode<const float*> kGmSkRechargeSet{70};  // {remaining, total}
inline constexpr FrNotice<> kGmSkRechargeNotifyRanOut{6};
inline constexpr FrCode<const uint32_t*> kGmSkDurationSetColour{70};
inline constexpr FrCode<const float*> kGmSkDurationSetTime{71};  // {remaining, total}
inline constexpr FrCode<FrNone, uint32_t*> kGmSkRequirementGetUnmet{70};
// The new state; the answer is 1 when it differs from the one shown.
inline constexpr FrCode<const SkillImageState*, uint32_t*> kGmSkRequirementSetState{71};

// The skill monitor (GmSkMonitorProc): its panels ask it which agent is
// selected. Its skill items are skill progress controls.
inline constexpr FrCode<FrNone, AgentId*> kGmSkMonitorGetSelected{0x7FFF0010};

// The skill bar (GmSkBarProc) and its slots (GmSkBarSlotProc; the bar
// sends them their codes).
inline constexpr FrCode<FrNone, float*> kGmSkBarGetSlotSize{70};  // {width, height}
inline constexpr FrCode<AgentId> kGmSkBarSetAgent{71};
inline constexpr FrCode<AgentId> kGmSkSlotSetAgent{70};
inline constexpr FrCode<const uint32_t*> kGmSkSlotSetTip{71};  // {orientation 0..3, mode 0..1}

// A damage entry (GmDamageEntryProc).
struct GmDamageHit;
inline constexpr FrCode<> kGmDamageEntryReset{70};  // count 1, count text hidden
inline constexpr FrCode<FrNone, float*> kGmDamageEntryGetAge{71};
inline constexpr FrCode<FrNone, GmDamageHit*> kGmDamageEntryGetHit{72};  // {accumulated amount, skill}
inline constexpr FrCode<> kGmDamageEntryCountUp{73};
inline constexpr FrCode<const GmDamageHit*> kGmDamageEntrySet{74};
inline constexpr FrCode<FrNone, uint32_t*> kGmDamageEntryGetCount{75};

// The effect monitor (GmEffectProc) and its icons (GmEffect...IconProc).
// An icon asks to be sorted in when it has content, and to be destroyed
// when it is empty.
struct BuffTargetEntry;
struct GmEffectSkillIconState;
inline constexpr FrCode<AgentId> kGmEffectSetAgent{70};  // 0 for none
inline constexpr FrCode<float> kGmEffectSetIconSize{71};
inline constexpr FrCode<> kGmEffectIconPop{70};
// Corner flags: 1 right half, 2 lower half, 4 taller than wide.
inline constexpr FrCode<uint32_t> kGmEffectIconCorners{71};
inline constexpr FrCode<const BuffTargetEntry*> kGmEffectIconAddBuff{72};  // skill icons: an entry of its skill
// The tests' question for a skill icon's state.
inline constexpr FrCode<FrNone, GmEffectSkillIconState*> kGmEffectIconGetState{0x7FFF0020};
inline constexpr FrNotice<> kGmEffectIconNotifySort{6};
inline constexpr FrNotice<> kGmEffectIconNotifyEmpty{7};

// The effect floater (GmEffectFloaterProc) tells its parent its tracks ended.
inline constexpr FrNotice<> kGmFloaterNotifyEnded{6};


// The mission status window (GmMissionStatusProc) and its lines
// (GmMissionLineProc).
struct GmMissionLineContent;
struct GmMissionLineState;
inline constexpr FrCode<uint32_t> kGmMissionStatusSetLeader{70};  // non-zero shows the party leader line
inline constexpr FrCode<const GmMissionLineContent*> kGmMissionLineSet{70};
inline constexpr FrCode<FrNone, GmMissionLineState*> kGmMissionLineGetState{71};  // answers 1
// Sent by no module yet; the status window listens to it like the others.
inline constexpr FrEvent<> kEventRegisteredOnly{0x100001B1};

// The mission progress entries and bars, and the level progress.
inline constexpr FrCode<uint32_t> kGmProgressSetOrientation{70};  // 0 horizontal, 1 vertical
inline constexpr FrNotice<> kGmLevelNotifyDismissed{6};  // its button was pressed
