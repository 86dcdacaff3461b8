#pragma once
#include <cstdint>
#include "FrPayload.h"

// The codes and notifications of the PvP item windows (the creator, its
// pages, their lists and rows), declared once with what they carry
// (FrPayload.h).

struct PvpListConfig;
struct PvpPageChoice;

// A list (PvpItemListProc).
inline constexpr FrCode<FrNone, int32_t*> kPvpListGetSelection{70};  // -1 none
inline constexpr FrCode<FrNone, uint32_t*> kPvpListHasRows{71};
inline constexpr FrCode<int32_t> kPvpListSelect{72};  // the row index; no notification
inline constexpr FrCode<const PvpListConfig*> kPvpListConfigure{73};
inline constexpr FrCode<> kPvpListRefreshRows{74};
// To the page: the player chose the row of this index (-1 none).
inline constexpr FrNotice<int32_t> kPvpListNotifyChosen{6};

// A row (PvpItemEntryProc, PvpUpgradeEntryProc).
inline constexpr FrCode<FrNone, uint32_t*> kPvpEntryGetIndex{70};
inline constexpr FrCode<uint32_t> kPvpEntrySetHighlight{71};  // 0 or 1
inline constexpr FrCode<> kPvpEntryRefresh{72};
inline constexpr FrCode<FrNone, uint32_t*> kPvpEntryGetHighlight{73};
// The item id shown (0 none): the equipped item's row.
inline constexpr FrCode<uint32_t> kPvpEntrySetItem{74};
inline constexpr FrCode<FrNone, uint32_t*> kPvpEntryGetItem{75};
// A row's notifications to its list: chosen (a click or a double click),
// its texts arrived (each its row index), and the list's agent asked for.
inline constexpr FrNotice<uint32_t> kPvpEntryNotifyChosen{6};
inline constexpr FrNotice<uint32_t> kPvpEntryNotifyDoubleClicked{7};
inline constexpr FrNotice<uint32_t> kPvpEntryNotifyTexts{8};
inline constexpr FrNotice<uint32_t*> kPvpEntryNotifyAgent{9};

// A page of the creator (PvpItemPageProc).
inline constexpr FrCode<> kPvpPageRefresh{70};
inline constexpr FrCode<FrNone, PvpPageChoice*> kPvpPageGetChoice{71};
inline constexpr FrCode<uint32_t> kPvpPageSetAgent{72};   // the agent
inline constexpr FrCode<uint32_t> kPvpPageSetColour{73};  // the colour index, below 8
// A page's notifications to the creator: a colour was picked (its index),
// the choice changed.
inline constexpr FrNotice<uint32_t> kPvpPageNotifyColour{6};
inline constexpr FrNotice<> kPvpPageNotifyChanged{7};
