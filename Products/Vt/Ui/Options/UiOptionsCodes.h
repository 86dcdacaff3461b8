#pragma once
#include <cstdint>
#include "FrPayload.h"

// The codes, notifications and events of the options window and the
// network wait dialog, declared once with what they carry; senders and
// receivers both go through these declarations (FrPayload.h).

// ---- Options window (UiOptionsProc) ---------------------------------------
// Broadcast on every tab change: 1 when the customisation tab shows, else
// 0.
inline constexpr FrEvent<uint32_t> kUiEvtOptionsCustomising{0x10000175};

// The window's codes.
inline constexpr FrCode<EncodedText> kUiOptionsSetCaption{72};
// The key that opens the window (the root tells it; the window keeps no use
// for it).
inline constexpr FrCode<uint32_t> kUiOptionsActionKey{85};

// Broadcast by the customisation tab as it opens with a zeroed
// GmHudPlacementList (GmView.h) that the in-game view fills with its
// customisable windows; with no view it stays empty.
struct GmHudPlacementList;
inline constexpr FrEvent<GmHudPlacementList*> kUiEvtCollectWindows{0x10000169};
// The general tab's chat filter level changed (the level, kept in the
// preferences already).
inline constexpr FrEvent<const uint32_t*> kUiEvtChatFilterLevel{0x1000013D};

// ---- Network wait dialog (UiNetWaitProc) ----------------------------------
// Its button was pressed: the player gives up waiting (the message box's
// button 2, the one button it has).
inline constexpr FrNotice<> kUiNetWaitNotifyCancel{7};
