#pragma once
#include <cstdint>
#include "FrPayload.h"
#include "Handle.h"

// The codes and notifications of the inventory family's windows and
// controls (bags, slots, storage, gold, splits, the confirm dialog),
// declared once with what they carry; senders and receivers both go
// through these declarations (FrPayload.h). The records live beside their
// windows (InvBag.h, InvSlot.h, ...).

struct GmItemSplitChoice;
struct InvBookPage;
struct InvSlotDrop;
struct InvSlotTargeting;
struct Vec2;

// ---- Bag pane (InvBagProc) ---------------------------------------------
inline constexpr FrCode<const InvSlotDrop*> kInvBagDeposit{70};  // move the item into this bag
inline constexpr FrNotice<> kInvBagNotifyDragEnded{6};  // a drag from one of its slots ended
inline constexpr FrNotice<> kInvBagNotifyResized{7};    // its bag changed size: the parent lays out again
// Heard by the all-bags window (InvAggregateProc), which lays its panes out
// again; sent by no module yet.
inline constexpr FrEvent<> kEvtBagSlotsChanged{0x100000E6};

// ---- Inventory window (InventoryProc) ------------------------------------
// A bag of the inventory window, 0 to 4 (the carried bags' positions), apart
// from an item id.
enum class InvBagIndex : uint32_t {};
inline constexpr uint32_t kInvLastBag = 4;
inline constexpr FrCode<> kInvShowEquipmentBag{70};
inline constexpr FrCode<> kInvReopenPreferred{71};
inline constexpr FrCode<InvBagIndex> kInvOpenBag{72};
inline constexpr FrCode<InvBagIndex> kInvToggleBag{73};
inline constexpr FrCode<FrNone, uint32_t*> kInvGetOpenBag{74};  // the open bag, kInvNoBag for none
// Notifications the window gives its parent.
inline constexpr FrNotice<uint32_t> kInvNotifyBagOpened{6};  // the bag
inline constexpr FrNotice<> kInvNotifyPlayerOpened{7};  // the player opened a bag: the all-bags window closes
inline constexpr FrNotice<> kInvNotifyAskAllBags{8};    // answer non-zero while the all-bags window is open
inline constexpr FrNotice<> kInvNotifyWeaponSets{9};
inline constexpr FrNotice<> kInvNotifyPvpItems{10};

// ---- Bag bar (InvBagsProc) ---------------------------------------------
inline constexpr FrCode<uint32_t> kInvBagsOpened{70};  // the open bag (kInvNoBag for none): its slot is marked
inline constexpr FrNotice<uint32_t> kInvBagsNotifyClicked{6};  // the bag whose slot was clicked
inline constexpr FrNotice<uint32_t> kInvBagsNotifyHover{7};    // the bag whose slot a drag rests on

// ---- Equipment pane (InvEquipmentProc) ---------------------------------
inline constexpr FrCode<uint32_t> kInvEquipShowAgent{70};  // the agent, 0 for none
inline constexpr FrNotice<> kInvEquipNotifySets{6};  // the weapon-sets button
inline constexpr FrNotice<> kInvEquipNotifyPvp{7};   // the PvP items button

// ---- Item slot (InvSlotProc) -------------------------------------------
inline constexpr FrCode<const InvSlotTargeting*> kInvSlotStartTargeting{77};
inline constexpr FrCode<uint32_t> kInvSlotSetBackground{78};  // the image index
inline constexpr FrCode<uint32_t> kInvSlotSetEquipMask{79};   // the item-type mask of an equipment slot
inline constexpr FrCode<uint32_t> kInvSlotSetOptions{80};     // the option word
inline constexpr FrCode<uint32_t> kInvSlotSetKey{81};         // the key code of the label
inline constexpr FrCode<uint32_t> kInvSlotSetItem{82};        // the item id, 0 for none
inline constexpr FrCode<uint32_t> kInvSlotHighlight{83};      // 0 or 1
// Notifications to the parent.
inline constexpr FrNotice<const InvBookPage*> kInvSlotNotifyBookPage{6};  // a book page dropped on the slot
inline constexpr FrNotice<const Vec2*> kInvSlotNotifyClick{7};     // in the parent's coordinates
inline constexpr FrNotice<const Vec2*> kInvSlotNotifyActivate{8};  // the item was double-clicked
inline constexpr FrNotice<uint32_t> kInvSlotNotifyHover{9};  // the slot's item: a drag rested on it 0.5 seconds
inline constexpr FrNotice<const InvSlotDrop*> kInvSlotNotifyDrop{10};
inline constexpr FrNotice<uint32_t> kInvSlotNotifyEquip{11};  // the item dropped on an equipment slot that takes it
inline constexpr FrNotice<> kInvSlotNotifyDragEnded{12};

// ---- Storage window (InvAccountProc) and its page tabs -------------------
// What a storage tab asks the page control it sits on.
inline constexpr FrNotice<const InvSlotDrop*> kInvTabNotifyDrop{9};  // an item dropped on the tab
inline constexpr FrNotice<> kInvTabNotifyAskPage{18};   // answers the tab's page + 1, 0 for none
inline constexpr FrNotice<> kInvTabNotifyAskExtra{36};  // answers the extra-page word

// ---- Material page (InvElementBagProc) and its places --------------------
inline constexpr FrCode<const InvSlotDrop*> kInvElementDeposit{70};
inline constexpr FrCode<FrNone, uint32_t*> kInvElementGetHighlight{71};  // the highlighted material, 41 none
inline constexpr FrNotice<> kInvElementBagNotifyDragEnded{6};
// A place (InvElementSlotProc).
inline constexpr FrCode<> kInvElementRedraw{70};
inline constexpr FrCode<uint32_t> kInvElementHighlight{71};  // 0 or 1
inline constexpr FrCode<uint32_t> kInvElementSetItem{72};    // the item, 0 for none
inline constexpr FrNotice<const Vec2*> kInvElementNotifyClick{6};  // the release point in the parent's coordinates
inline constexpr FrNotice<> kInvElementNotifyDragEnded{9};

// ---- Gold edit (GmGoldEditCtlProc) -------------------------------------
inline constexpr FrCode<uint32_t> kGmGoldEditFollow{70};  // 1 follow the gold events, 0 stop
inline constexpr FrCode<FrNone, uint32_t*> kGmGoldEditGetValue{71};
inline constexpr FrCode<FrNone, uint32_t*> kGmGoldEditGetMax{72};
inline constexpr FrCode<uint32_t> kGmGoldEditSetValue{73};  // clamped; no notification
inline constexpr FrCode<> kGmGoldEditToMax{74};             // no notification
inline constexpr FrCode<uint32_t> kGmGoldEditSetMax{75};    // the value is clamped again without notification
inline constexpr FrCode<uint32_t> kGmGoldEditSetMin{76};    // likewise
// The new value: typed, stepped or clamped by a new maximum.
inline constexpr FrNotice<uint32_t> kGmGoldEditNotifyValue{6};
inline constexpr FrNotice<uint32_t> kGmGoldEditNotifyMax{7};  // the new maximum that followed the gold
inline constexpr FrNotice<> kGmGoldEditNotifyBelowMin{8};     // the new maximum is below the minimum

// ---- Gold display (GmGoldProc) and its icons ---------------------------
inline constexpr FrCode<uint32_t> kGmGoldShow{70};  // the amount
// A gold drag from an icon ended: the icon tells the display, the display
// its parent, each with the drag's end record.
inline constexpr FrNotice<const FrDragMsg*> kGmGoldIconNotifyDragEnded{6};
inline constexpr FrNotice<const FrDragMsg*> kGmGoldNotifyDragEnded{6};

// ---- Gold amount dialog (GmGoldSplitProc) ------------------------------
inline constexpr FrNotice<uint32_t> kGmGoldSplitNotifyChosen{6};  // the amount

// ---- Item split dialog (GmItemSplitProc) -------------------------------
// Two words the caller keeps in the dialog until it answers.
struct GmItemSplitWords {
    uint32_t word[2];
};
static_assert(sizeof(GmItemSplitWords) == 8);
// The chosen quantity and the largest.
struct GmItemSplitState {
    uint32_t quantity;
    uint32_t largest;
};
static_assert(sizeof(GmItemSplitState) == 8);
inline constexpr FrCode<FrNone, GmItemSplitWords*> kGmItemSplitGetWords{70};
inline constexpr FrCode<const GmItemSplitWords*> kGmItemSplitSetWords{71};
inline constexpr FrCode<FrNone, GmItemSplitState*> kGmItemSplitGetState{72};
inline constexpr FrNotice<const GmItemSplitChoice*> kGmItemSplitNotifyChosen{6};

// ---- Confirm dialog (MarpConfirmRemovalProc) ---------------------------
// The pair of words the creator keeps in the dialog.
struct MarpConfirmPair {
    uintptr_t word[2];
};
#if UINTPTR_MAX == UINT32_MAX
static_assert(sizeof(MarpConfirmPair) == 8);
#else
static_assert(sizeof(MarpConfirmPair) == 16);
#endif
inline constexpr FrCode<FrNone, uint32_t*> kMarpConfirmGetItem{70};
inline constexpr FrCode<FrNone, uintptr_t*> kMarpConfirmGetWord{71};  // a word must be stored
inline constexpr FrCode<FrNone, MarpConfirmPair*> kMarpConfirmGetPair{72};  // a pair must be stored
inline constexpr FrCode<uintptr_t> kMarpConfirmSetWord{73};
inline constexpr FrCode<const MarpConfirmPair*> kMarpConfirmSetPair{74};
inline constexpr FrNotice<uint32_t> kMarpConfirmNotifyConfirmed{6};  // item A
inline constexpr FrNotice<uint32_t> kMarpConfirmNotifyCancelled{7};  // item A
