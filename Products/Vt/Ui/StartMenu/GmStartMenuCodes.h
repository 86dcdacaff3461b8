#pragma once
#include <cstdint>
#include "FrApi.h"
#include "FrPayload.h"
#include "RtlMath.h"

// The codes and notifications of the start menu's windows (the start
// button, its pop-up list and entries, the shortcut icons) and of the help
// guide's groups, declared once with what they carry; senders and
// receivers both go through these declarations (FrPayload.h).

// ---- Start button (GmStartMenuButtonProc) -------------------------------
inline constexpr FrCode<> kGmStartMenuToggle{81};  // open or close the pop-up

// A list entry dropped on the screen: its item and the point, in the
// coordinates of the frame told.
struct GmStartMenuDrop {
    uint32_t item;
    Vec2 point;
};
static_assert(sizeof(GmStartMenuDrop) == 12);
// The button's notifications to the game view.
inline constexpr FrNotice<const GmStartMenuDrop*> kGmStartMenuNotifyDropped{9};  // the point in the game view
inline constexpr FrNotice<uint32_t> kGmStartMenuNotifyChosen{10};                // the item

// ---- Pop-up list (GmStartMenuPopupProc) ---------------------------------
inline constexpr FrCode<const Vec2*> kGmStartMenuPopupChoose{70};     // the item under the point is chosen
inline constexpr FrCode<const Vec2*> kGmStartMenuPopupHighlight{71};  // the item under the point is lit
// The pop-up's notifications to the button.
inline constexpr FrNotice<const GmStartMenuDrop*> kGmStartMenuPopupNotifyDropped{6};  // the point in the button's parent
inline constexpr FrNotice<uint32_t> kGmStartMenuPopupNotifyChosen{7};                // the item
// Close the pop-up (no window of the menu sends it yet).
inline constexpr FrNotice<> kGmStartMenuPopupNotifyClose{8};

// ---- Entry (GmStartMenuEntryProc) and its lit frame ---------------------
inline constexpr FrCode<uint32_t> kGmStartMenuEntryHighlight{70};  // 0 or 1
// The entry's notifications to the pop-up.
inline constexpr FrNotice<const Vec2*> kGmStartMenuEntryNotifyDropped{6};  // the point in the pop-up's parent
inline constexpr FrNotice<> kGmStartMenuEntryNotifyClicked{7};

// ---- Shortcut icon (GmStartMenuIconProc) --------------------------------
// {width, height, offset x, offset y}: puts the icon's first image under
// the cursor at that size, the cursor that far into it; answers the
// cursor's frame.
struct GmStartMenuDragBox {
    float width, height, x, y;
};
static_assert(sizeof(GmStartMenuDragBox) == 16);
inline constexpr FrCode<const GmStartMenuDragBox*> kGmStartMenuIconDragImage{81};
inline constexpr FrCode<uint32_t> kGmStartMenuIconSetHighlight{82};  // 0 or 1
// Notifications to the owner: the shortcut was dropped on the start button
// (remove it), the pointer entered or left (1 or 0), and the shortcut was
// dropped where shortcuts are answered (the new place in the owner).
inline constexpr FrNotice<> kGmStartMenuIconNotifyRemove{9};
// Pressed: the owner opens the item's panel (the button under the icon).
inline constexpr FrNotice<> kGmStartMenuIconNotifyClicked{6};
inline constexpr FrNotice<uint32_t> kGmStartMenuIconNotifyHover{10};
inline constexpr FrNotice<const Vec2*> kGmStartMenuIconNotifyMoved{11};

// ---- Help guide group (GmHelpGuideProc's groups) ------------------------
inline constexpr FrCode<FrNone, uint32_t*> kGmHelpGroupHasEntries{70};  // 1 while a link is active
// The group to its list: 1 when its first link becomes active, 0 when the
// last one stops being active.
inline constexpr FrNotice<uint32_t> kGmHelpGroupNotifyActive{6};
// An entry of a group became active (1) or stopped being active (0), passed
// on in the group list's item record. The web link entries are active from
// their creation on and so never send it; the group still follows it.
inline constexpr FrNotice<uint32_t> kGmHelpEntryNotifyActive{6};
