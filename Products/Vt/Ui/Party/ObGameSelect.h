#pragma once
#include "PtCodes.h"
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
constexpr float kObAutoSeconds = 15.0f;

// The match list's codes and notifications are in PtCodes.h; what it collects:
enum : uint32_t {
    kObCollectCollapsed = 1,
    kObCollectOpen = 2,
    kObCollectAll = 3,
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
