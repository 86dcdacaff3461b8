#pragma once
#include "FrApi.h"
#include <cstdint>

// Observer mode's match selection: the window of registry row
// "ObserveSelect" lists the matches the map client offers for watching in
// collapsible categories, with a card of the selected match, and asks the
// server to observe the one the player picks; with auto observe it picks
// one by itself whenever a countdown runs out, going through the offered
// matches before it repeats one. The sets that steer the automatic picks
// outlive the window. Main event context only.

// The observer context of the in-game UI: made once at UI start-up,
// released at shutdown and on a district change.
void ObContextCreate();   // none may exist
void ObContextDestroy();  // nothing to do without one
void ObContextCheck();    // one must exist

// Children of the window.
enum : int32_t {
    kObSelectChildTitle = 0,
    kObSelectChildList = 1,   // the match list, hidden while none is offered
    kObSelectChildEmpty = 2,  // the view with the "no match" text
    kObSelectChildClose = 3,
    kObSelectChildObserve = 4,
    kObSelectChildAuto = 5,
};
// Children of the auto-observe control.
enum : int32_t {
    kObAutoChildCheck = 0,
    kObAutoChildCountdown = 1,  // only while the countdown runs
};
constexpr uint32_t kObAutoRestart = 70;  // the auto-observe control's code: count down again
constexpr float kObAutoSeconds = 15.0f;

// Codes of the match list (child 1).
enum : uint32_t {
    kObListAdd = 70,        // wparam const MsCliObservedMatch*
    kObListClear = 71,
    kObListCollect = 72,    // wparam kind (kObCollect...), lparam Array<uint32_t>* to append to
    kObListRemove = 73,     // wparam match id
    kObListSelection = 74,  // lparam uint32_t*: selects the first match when none is
};
enum : uint32_t {
    kObCollectCollapsed = 1,
    kObCollectOpen = 2,
    kObCollectAll = 3,
};
// The list's notifications.
enum : uint32_t {
    kObListNotifyOpened = 6,     // a category was opened or closed
    kObListNotifyActivated = 7,  // a match was double-clicked
    kObListNotifySelected = 8,   // wparam the match id, 0 for none
};
// Children of the list.
enum : int32_t {
    kObListChildView = 0,  // its content: the categories (item id = category id)
    kObListChildCard = 1,
};

// How the window asks the map client for the list and for a match to
// watch, as one table of the real functions. Tests put doubles in its
// place to see the requests; the client never changes it.
struct ObSelectServices {
    void (*refresh)();
    void (*observe)(uint32_t match);
};
ObSelectServices* ObSelectGetServices();
const ObSelectServices& ObSelectRealServices();

uintptr_t ObserveSelectProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t ObAutoObserveProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t ObGameListProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The game view's observer camera panel (its child "ObserveAuto").
uintptr_t ObCameraPanelProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
