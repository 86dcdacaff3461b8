#pragma once
// The creation root on the controls' fixture with every text id, for the
// tests of the root and its pages: a recording pre-game scene beside it,
// the creation seams of CrTestSupport.h, and no sound or input method.
#include "CharCreate.h"
#include "CrContext.h"
#include "CrDoll.h"
#include "CrPages.h"
#include "CrTestSupport.h"
#include "CtlButton.h"
#include "CtlEdit.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrKey.h"
#include "FrLocal.h"
#include "UiLocal.h"
#include "UiLooksAllTexts.h"
#include "UiShellCodes.h"
#include "UiName.h"
#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace CrTest {

using namespace UiTest;

// The pre-game scene as creation sees it: it answers the slot chosen on
// the select screen and keeps the camera framings it is told.
inline uint32_t s_chosenSlot;
inline std::vector<uint32_t> s_framings;
// The items the scene was told to show: {item, equipment slot}.
inline std::vector<std::pair<uint32_t, uint32_t>> s_sceneItems;
inline std::vector<uint32_t> s_sceneWords;  // the appearance words it was told
inline float s_span[2];  // the character's bottom and top on the screen, -1 to 1; {0, 0}: not known
inline uintptr_t SceneProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kUiPregameScreenSpan.code)
        if (UiPregameSpan* out = FrLParam(kUiPregameScreenSpan, l))
            *out = {s_span[0], s_span[1]};
    if (m->code == kUiPregameGetCreateSlot.code)
        if (int32_t* out = FrLParam(kUiPregameGetCreateSlot, l))
            *out = int32_t(s_chosenSlot);
    if (m->code == kUiPregameSetModeCode.code)
        s_framings.push_back(FrWParam(kUiPregameSetModeCode, w));
    if (m->code == kUiPregameItem.code)
        s_sceneItems.push_back({FrWParam(kUiPregameItem, w), FrLParam(kUiPregameItem, l)});
    if (m->code == kUiPregameAppearance.code)
        s_sceneWords.push_back(FrWParam(kUiPregameAppearance, w));
    return FrDefProc(m, w, l);
}

// The doll's view of items and files: the tests' items exist when they are
// 100 + an equipment slot, each has one model file, 5000 + its id, present
// once the test says so; kHelm is a head item of a type that takes no
// colour.
inline std::set<uint32_t> s_present;
inline std::vector<uint32_t> s_asked;
constexpr uint32_t kHelm = 104;
inline const CrDollServices kDollServices = {
    [](uint32_t item) { return item >= kItemBase && item < kItemBase + 9; },
    [](uint32_t item, Array<uint32_t>* files) { files->Add(5000 + item); },
    [](uint32_t file) {
        s_asked.push_back(file);
        return s_present.count(file) != 0;
    },
    [](uint32_t item) { return item == kHelm ? 6u : 1u; },
};

inline HHandle NoSound(const wchar_t*, uint32_t) { return nullptr; }

inline const CtlEditImeOps kNoIme = {
    [](uint32_t, uint32_t) {}, [](const wchar_t*, uint32_t) {}, [](uint32_t, uint32_t, uint32_t) {},
    [](int32_t, int32_t, int32_t, int32_t) {}, [](uint32_t, uint32_t) {}, [](uint32_t) {},
};

// The shown children of the root on each page.
constexpr uint32_t kShown[kCrPageCount] = {
    1u << 3 | 1u << 9 | 1u << 10 | 1u << 12 | 1u << 14,
    1u << 7 | 1u << 9 | 1u << 12 | 1u << 13 | 1u << 14,
    1u << 8 | 1u << 9 | 1u << 12 | 1u << 13 | 1u << 14,
    1u << 0 | 1u << 4 | 1u << 9 | 1u << 12 | 1u << 13 | 1u << 14,
    1u << 1 | 1u << 4 | 1u << 5 | 1u << 9 | 1u << 12 | 1u << 13 | 1u << 14,
    1u << 2 | 1u << 4 | 1u << 6 | 1u << 9 | 1u << 11 | 1u << 13 | 1u << 14,
};

class CrRootTest : public UiLooksAllTexts, public testing::WithParamInterface<uint32_t> {
protected:
    std::unique_ptr<Seams> seams;
    UiServices saved{};
    HFrame scene = 0;
    HFrame root = 0;

    void SetUp() override {
        UiLooksAllTexts::SetUp();
        seams = std::make_unique<Seams>(GetParam());
        saved = *UiGetServices();
        UiGetServices()->sndPlay = NoSound;
        UiGetServices()->gcGetAccountTerritory = [] { return int32_t(0); };
        CtlEditSetImeOps(&kNoIme);
        s_chosenSlot = 0;
        s_framings.clear();
        s_sceneItems.clear();
        s_present.clear();
        s_asked.clear();
        CrDollSetServices(&kDollServices);
        s_sceneWords.clear();
        s_span[0] = s_span[1] = 0;
        scene = FrCreate(parent, 0, 5, SceneProc, 0, nullptr);
    }
    void TearDown() override {
        if (root && FrIsValid(root))
            FrDestroy(root);
        FrDestroy(scene);
        CtlEditSetImeOps(nullptr);
        *UiGetServices() = saved;
        CrDollSetServices(nullptr);
        seams.reset();
        UiLooksAllTexts::TearDown();
    }
    void Open(uint32_t pvp = 0) {
        const CharCreateArg arg = {pvp, scene};
        root = FrCreate(parent, 128, 3, CharCreateProc, uintptr_t(&arg), nullptr);
        FrSetRect(root, {0, 0}, {1280, 800});
        FrLayoutAll();
        // The chapter page chose chapter 3; the server answers its request.
        CrContextOnProfession(Context(), 1);
        Advance(600);
        s_sent.clear();
        notes.clear();
    }
    CCrContext* Context() const { return CharCreateGetContext(root); }
    HFrame Child(int32_t id) const { return FrGetChild(root, id); }
    void Click(int32_t id) { FrNotifyParent(Child(id), kCtlBtnNotifyClicked.code, 0, 0); }
    uint32_t ShownMask() const {
        uint32_t mask = 0;
        for (int32_t id = 0; id < kCharCreateRowCount; ++id)
            if (Child(id) && FrIsShown(Child(id)))
                mask |= 1u << id;
        return mask;
    }
    void TypeName(const std::wstring& chars) {
        HFrame edit = FrGetChild(FrGetChild(Child(kCharCreateName), kCrNameEntry), kUiNameChildEdit);
        for (wchar_t c : chars) {
            FrCharMsg msg = {uint32_t(c), 0, 0};
            FrSendToFrame(FrGetRecord(edit), kFrCodeChar.code, uintptr_t(&msg), 0);
        }
    }
    void GoTo(uint32_t page) {
        CrContextSetPage(Context(), page);
        FrLayoutAll();
    }
    uint32_t Query(uint32_t code) {
        uint32_t answer = 0;
        FrBroadcast(code, uintptr_t(&answer), 0);
        return answer;
    }
    std::vector<Note> ParentNotes(uint32_t code) const {
        std::vector<Note> out;
        for (const Note& n : notes)
            if (n.frame == root && n.code == code)
                out.push_back(n);
        return out;
    }
    // On the name page with a name typed and nothing outstanding.
    void ReadyToCreate(const std::wstring& name) {
        GoTo(kCrPageName);
        TypeName(name);
        ASSERT_TRUE(CrContextCanCreate(Context()))
            << "typed " << Context()->nameTyped << " waiting " << Context()->waiting << " queued "
            << Context()->queuedSlots << " pending " << Context()->pendingProfession;
        ASSERT_TRUE(FrIsEnabled(Child(kCharCreateCreate)));
    }
};

}  // namespace CrTest
