#pragma once
#include "UiOptionsTestSupport.h"
#include "UiHandle.h"
#include "EvtApi.h"
#include "FrKey.h"
#include "FrMouse.h"
#include "FrNonclient.h"
#include "GmViewCodes.h"
#include "PrApi.h"
#include <vector>

// Customisation over a stand-in for the in-game view: a frame filling the
// screen with test windows that answers the collected-windows broadcast as
// the view does (its windows, their flags and placement indices, the first
// free child id) and, like the view, places a window again from its stored
// placement whenever that changes, hiding it when the shown bit is clear.
// Input arrives as the event system delivers it.
struct CustomiseFixture : UiOptionsFixture {
    struct TestWindow {
        uint32_t childId;
        uint32_t flags;  // bit 0: always shown, no check box
        uint32_t pref;
        FrRect rect;
        const wchar_t* caption;
    };
    static constexpr uint32_t kFirstFree = 40;

    HFrame view = 0;
    std::vector<uint32_t> ids, flags, prefs;

    static inline CustomiseFixture* s_fixture = nullptr;

    static void Collect(uint32_t, uintptr_t w, uintptr_t) {
        CustomiseFixture* f = s_fixture;
        auto* list = reinterpret_cast<GmHudPlacementList*>(w);
        list->view = f->view;
        list->count = uint32_t(f->ids.size());
        list->childIds = f->ids.data();
        list->alwaysShown = f->flags.data();
        list->prefIndices = f->prefs.data();
        list->total = kFirstFree;
    }
    static void Stored(uint32_t, uintptr_t w, uintptr_t) {
        CustomiseFixture* f = s_fixture;
        auto* change = reinterpret_cast<const PrChange*>(w);
        for (size_t i = 0; i < f->prefs.size(); ++i)
            if (f->prefs[i] == change->index)
                f->Apply(i);
    }

    void SetUp() override {
        UiOptionsFixture::SetUp();
        s_fixture = this;
        view = FrCreate(0, kFrStyleFillParent, 6, FrDefProc, 0, nullptr);
        FrRegisterBroadcast(Collect, kUiEvtCollectWindows.code);
        FrRegisterBroadcast(Stored, kPrEvtWindowChanged.code);
    }
    void TearDown() override {
        FrUnregisterBroadcast(Collect, kUiEvtCollectWindows.code);
        FrUnregisterBroadcast(Stored, kPrEvtWindowChanged.code);
        s_fixture = nullptr;
        UiOptionsFixture::TearDown();
    }

    // The windows at their rects, each stored as placed there and shown.
    void AddWindows(std::initializer_list<TestWindow> windows) {
        for (const TestWindow& t : windows) {
            HFrame w = FrCreate(view, 0, int32_t(t.childId), FrDefProc, 0, nullptr);
            if (t.caption)
                FrSetCaption(w, TextEncodeStringArgs(1, 7, t.caption, 0));
            ids.push_back(t.childId);
            flags.push_back(t.flags);
            prefs.push_back(t.pref);
            if (t.rect.x1 > t.rect.x0) {
                FrSetRect(w, {t.rect.x0, t.rect.y0}, {t.rect.x1 - t.rect.x0, t.rect.y1 - t.rect.y0});
                StoreAsPlaced(t.pref, w);
            }
        }
        FrLayoutAll();
    }
    static void StoreAsPlaced(uint32_t pref, HFrame w) {
        FrPlacement placement;
        FrGetPlacement(w, &placement);
        PrWindowPlacement stored;
        PrPlacementFromFrame(pref, &placement, &stored);
        stored.flags |= kPrPlacementShown;
        PrSetWindowPlacement(pref, &stored);
    }
    void Apply(size_t i) {
        HFrame w = Window(i);
        if (!w)
            return;
        PrWindowPlacement stored;
        PrGetWindowPlacement(prefs[i], &stored);
        FrPlacement placement;
        PrPlacementToFrame(&stored, &placement);
        FrSetPlacement(w, &placement);
        FrShow(w, (flags[i] & 1) || (stored.flags & kPrPlacementShown));
    }
    HFrame Window(size_t i) const { return FrGetChild(view, int32_t(ids[i])); }
    // The handle of the n-th collected window.
    HFrame Handle(size_t i) const { return FrGetChild(view, int32_t(kFirstFree + i)); }
    static FrRect RectOf(HFrame f) {
        Vec2 p{}, s{};
        FrGetPlacementInfo(f, &p, &s, nullptr, nullptr);
        return {p.x, p.y, p.x + s.x, p.y + s.y};
    }
    static PrWindowPlacement Stored(uint32_t pref) {
        PrWindowPlacement p;
        PrGetWindowPlacement(pref, &p);
        return p;
    }
    // How often the placement of pref was broadcast as changed.
    static size_t Changes(uint32_t pref) {
        size_t n = 0;
        for (const auto& b : PrTest::s_broadcasts)
            n += b.code == kPrEvtWindowChanged.code && b.index == pref;
        return n;
    }

    // The event system's input: buttons 0 left, 2 right; held bits alike.
    static void Mouse(uint32_t kind, uint32_t button, Vec2 p, uint32_t held) {
        Vec2 screen{};
        FrGetScreenSize(&screen);
        EvtMouseInfo m = {button, 0, p.x / screen.x, p.y / screen.y, held, 0};
        EvtInfo info = {0, kind, sizeof m, nullptr, nullptr};
        FrOnInputEvent(&info, &m);
    }
    static void Key(uint32_t key) {
        EvtKeyInfo k = {key, 0, 0};
        uint32_t stop = 0;
        EvtInfo info = {0, kEvtKeyDown, sizeof k, &stop, nullptr};
        FrOnInputEvent(&info, &k);
        k.flag = 0x4000;
        info.kind = kEvtKeyUp;
        FrOnInputEvent(&info, &k);
    }
    // Handles follow a window's new placement within three frames: a step
    // for the window's layout, one for the handle's, one to find it done.
    static void Settle() {
        for (int i = 0; i < 3; ++i)
            Draw(16);
    }
    // A press of the left (0) or right (2) button at a, dragged to b.
    static void Drag(uint32_t button, Vec2 a, Vec2 b) {
        const uint32_t held = 1u << button;
        Mouse(kEvtMouseMove, 5, a, 0);
        Mouse(kEvtMouseDown, button, a, held);
        Mouse(kEvtMouseMove, 5, {(a.x + b.x) / 2, (a.y + b.y) / 2}, held);
        Draw(16);
        Mouse(kEvtMouseMove, 5, b, held);
        Draw(16);
        Mouse(kEvtMouseUp, button, b, 0);
        Draw(16);
    }
};
