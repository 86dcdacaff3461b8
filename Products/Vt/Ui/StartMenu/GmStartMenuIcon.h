#pragma once
#include <cstdint>
#include "FrApi.h"
#include "FrPayload.h"
#include "RtlMath.h"
#include "GmStartMenuCodes.h"

// The start-menu item icons: at the left of each entry of the start menu's
// list (styles kGmStartMenuIconInList), and on the game screen as shortcuts
// the player made by dragging an entry out of the list. A shortcut runs its
// item when clicked (the button base notifies the owner), moves when
// dragged (a drag of kind 10 with the item as data) and goes when dropped
// on the start button. Each item's shortcut place is kept in the window
// placement preference of the item. Main event context only.

enum : uint32_t {
    kGmStartMenuIconHandCursor = 0x1000000,  // the list's icons: the hand cursor
    kGmStartMenuIconNoTip = 0x800000,        // and no tooltip of their own
    kGmStartMenuIconInList = 0x1800000,
};
// The drag image of an icon: its first image, 24 units square, centred on
// the cursor.
HFrame GmStartMenuIconDragImage(HFrame icon);
// A shortcut dragged: its item. A shortcut answers a shortcut's drag over it
// with the kind's number.
inline constexpr FrDragKind<uint32_t> kGmStartMenuIconDrag{10};
// The icon's codes and notifications: GmStartMenuCodes.h.
constexpr uint32_t kGmStartMenuButtonDragAnswer = 9;  // the start button's answer to a shortcut's drag
constexpr float kGmStartMenuIconDragDistance = 8;

// The icon; creation data the item (at most 16).
uintptr_t GmStartMenuIconProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// 1 unless the item's shortcut was removed.
uint32_t GmStartMenuHasIcon(uint32_t item);
// Makes the shortcut and gives it its saved place.
HFrame GmStartMenuIconCreate(uint32_t item, HFrame parent, int32_t childId);
// Destroys the parent's child of that id first.
HFrame GmStartMenuIconMake(uint32_t item, HFrame parent, int32_t childId);
// Makes the shortcut at the point of the parent, anchored to the nearest
// edge on each axis (or centred when the centre is nearer), and saves it.
HFrame GmStartMenuIconMove(uint32_t item, HFrame parent, int32_t childId, Vec2 point);
// Destroys the shortcut and saves it as removed.
void GmStartMenuIconRemove(uint32_t item, HFrame parent, int32_t childId);
// The anchors (frame placement bits) of a rect at x, y of size w, h in a
// parent of pw, ph.
uint32_t GmStartMenuIconAnchors(Vec2 point, Vec2 size, Vec2 parent);
// 1 while any icon holds the shared image list.
uint32_t GmStartMenuIconListExists();
