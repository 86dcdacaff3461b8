#pragma once
#include <cstdint>
#include "FrPayload.h"

// The codes and notifications of the tournament windows (the window, its
// list page, list, entries and details, the party viewer and its party
// list), declared once with what they carry (FrPayload.h).

struct MsCliTournament;

// The window (AutoTournProc): show the tournament whose id is the record's
// first word.
inline constexpr FrCode<const uint32_t*> kAtnMainShowTournament{70};

// The party viewer.
inline constexpr FrCode<uint32_t> kAtnViewHideBack{70};  // 1 shows the back button, 0 hides it
inline constexpr FrCode<> kAtnViewRefreshRound{71};
inline constexpr FrCode<uint32_t> kAtnViewSetRound{72};
inline constexpr FrCode<uint32_t> kAtnViewSetMode{73};  // the list mode
inline constexpr FrCode<> kAtnViewRefresh{74};
inline constexpr FrCode<uint32_t> kAtnViewSetTournament{75};  // the tournament id
inline constexpr FrNotice<> kAtnViewNotifyBack{6};
inline constexpr FrNotice<> kAtnViewNotifyClose{7};
inline constexpr FrNotice<uint32_t> kAtnViewNotifyRound{8};  // the round
inline constexpr FrNotice<uint32_t> kAtnViewNotifyMode{9};   // the mode

// The list page and its list.
inline constexpr FrCode<> kAtnListRebuild{70};
inline constexpr FrCode<> kAtnListRefreshMarks{71};
inline constexpr FrNotice<> kAtnPageNotifyClose{6};
inline constexpr FrNotice<uint32_t> kAtnPageNotifyView{7};  // the tournament id
inline constexpr FrNotice<> kAtnListNotifyActivated{6};
inline constexpr FrNotice<uint32_t> kAtnListNotifySelected{7};  // the tournament id, 0 for none

// An entry of the list.
inline constexpr FrCode<const MsCliTournament*> kAtnItemSet{89};
inline constexpr FrCode<uint32_t> kAtnItemMark{90};  // the flag
inline constexpr FrNotice<> kAtnItemNotifyClicked{7};
inline constexpr FrNotice<> kAtnItemNotifyDoubleClicked{9};

// The details.
inline constexpr FrCode<> kAtnDetailRefresh{70};
inline constexpr FrCode<uint32_t> kAtnDetailSetTournament{71};  // the tournament id

// The party list (the viewer's child 6), its header, categories and rows.
inline constexpr FrCode<> kAtnPartyRefresh{70};
inline constexpr FrCode<const uint32_t*> kAtnPartySetRound{71};  // {tournament, round}
inline constexpr FrCode<uint32_t> kAtnPartySetMode{72};          // 0 paired, 1 plain
inline constexpr FrCode<uint32_t> kAtnPartyHeaderSetKind{70};    // the tournament's kind
struct AtnPartyRowRecord;
inline constexpr FrCode<const AtnPartyRowRecord*> kAtnPartyRowFill{70};
inline constexpr FrCode<const AtnPartyRowRecord*> kAtnPartyCategoryAdd{71};
inline constexpr FrCode<> kAtnPartyCategoryClear{72};
inline constexpr FrCode<const uint32_t*> kAtnPartyCategorySet{73};  // {category, stage}
