/*
 * Runs the page-turn book view: a TurnView holds the turn state and two spread children that it
 * reuses. Left-button press, drag and release feed the state, and each time step advances it. Step
 * then gives the revealed and current spreads to the two children, sending a spread number only
 * when it changed, and sends both the turn position on every step. Notes from spreads and corner
 * buttons become the view's notifications or jumps. Open and change messages reset the spread
 * count and, when needed, move to the first or last spread.
 */
#include "BkTurn.h"
#include "BkArt.h"
#include "BkButton.h"
#include "CtlButton.h"
#include "BkContext.h"
#include "BkMain.h"
#include "BkPage.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrCursor.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrTime.h"
#include "UiCtlInstance.h"

namespace {

constexpr uint32_t kCursorFile = 134684;
// Marks a slot index that Step has not found yet.
constexpr int32_t kNoSlot = 4;
class TurnView;
// Private code through which BkTurnGetState asks the view for its object.
inline constexpr FrCode<FrNone, TurnView**> kBkTurnGetObject{0x7FFFFFF1};  // the view object

enum : int32_t { kClose = 2, kContents = 3 };

// What one spread child shows: its spread number, -1 for none, and whether it holds the current
// spread.
struct Slot {
    uint32_t onTop;
    int32_t spread;
};

class TurnView : public UiClassWindow {
public:
    BookTurnState book;
    Slot slots[2] = {{1, -1}, {0, -1}};

    TurnView() { BkBookInit(&book); }

    void OnCreate(const uintptr_t*) override {
        BkArtLoad(kBookKindTurn);
        FrCreate(frame, 0, 0, BkSpreadProc, 0, nullptr);
        FrSetPriority(FrCreate(frame, 0, 1, BkSpreadProc, 0, nullptr), -1);
        FrSetPriority(FrCreate(frame, kBkCornerClose, kClose, BkCornerButtonProc, 0, nullptr), 1);
        FrSetPriority(FrCreate(frame, 0x1000000, kContents, BkCornerButtonProc, 0, nullptr), 1);
        // Registering for time steps is what drives Step.
        FrRegisterBroadcast(frame, kFrCodeTimeStep);
        wchar_t name[4] = {};
        FileIdToName(kCursorFile, name);
        FrSetCursorImage(frame, name, 7, 14);
    }
    void OnMouseDown(const FrMouseMsg* m) override {
        if (m->button == 0)
            BkBookPress(&book, {m->x, m->y});
    }
    void OnMouseMove(const FrMouseMsg* m) override {
        if (m->pressed & 1)
            BkBookDrag(&book, {m->x, m->y});
    }
    void OnMouseUp(const FrMouseMsg* m) override {
        if (m->button == 0)
            BkBookRelease(&book, {m->x, m->y});
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        const int32_t id = FrGetChildId(n->frame);
        if (id == kClose) {
            if (n->code == kCtlBtnNotifyClicked.code)
                FrNotify(frame, kBkNotifyClose);
            return;
        }
        if (id == kContents) {
            if (n->code == kCtlBtnNotifyClicked.code)
                BkBookGoToLimited(&book, 0);
            return;
        }
        if (id != 0 && id != 1)
            return;
        switch (n->code) {
        case kBkSpreadNotifyUse.code:
            FrNotify(frame, kBkNotifyUse);
            break;
        case kBkSpreadNotifyInsert.code:
            FrNotify(frame, kBkNotifyInsert, FrWParam(kBkSpreadNotifyInsert, n));
            break;
        case kBkSpreadNotifyTocInsert.code:
            FrNotify(frame, kBkNotifyInsert, FrWParam(kBkSpreadNotifyTocInsert, n));
            break;
        case kBkSpreadNotifyRemove.code:
            // Remove carries the spread shown by the child that sent it, not a wparam.
            FrNotify(frame, kBkNotifyRemove, uint32_t(slots[id].spread));
            break;
        case kBkSpreadNotifyGoTo.code:
            BkBookGoToLimited(&book, int32_t(FrWParam(kBkSpreadNotifyGoTo, n)));
            break;
        default:
            break;
        }
    }
    void OnSizeChanged(const FrLaidOutRecord*) override {
        for (int32_t id : {0, 1})
            FrSetRect(FrGetChild(frame, id), {0, 0}, {kBkSpreadWidth, kBkPageHeight});
        // Both spreads share one 512 by 450 rect. The close button starts at x 506 and the
        // contents button at -58, so each reaches past one side of the spreads.
        FrSetRect(FrGetChild(frame, kClose), {506, 380}, {64, 36});
        FrSetRect(FrGetChild(frame, kContents), {-58, 380}, {64, 36});
    }
    void OnTimeStep(const FrTimeStepRecord* step) override { Step(step->smoothed); }

    HFrame Spread(int32_t slot) const { return FrGetChild(frame, slot); }
    void Step(float seconds) {
        // Nothing advances while no book is set.
        if (BkContextGet()->bookId == kBookIdNone)
            return;
        BkBookStep(&book, seconds);
        int32_t f = kNoSlot, g = kNoSlot;
        // f is the slot already showing the revealed spread and g the one showing the current
        // spread; counting down lets slot 0 win when both slots match. Missing slots are chosen so
        // that a spread already shown stays where it is. Example: current 3, revealed 4, slots
        // showing 3 and 2. Then g is 0, so f becomes 1, and only slot 1 is sent spread 4.
        for (int32_t i = 1; i >= 0; --i) {
            if (slots[i].spread == book.revealed)
                f = i;
            if (slots[i].spread == book.current)
                g = i;
        }
        if (f != kNoSlot && g == kNoSlot) {
            g = 1 - f;
        } else if (f == kNoSlot) {
            if (g == 0) {
                f = 1;
            } else {
                f = 0;
                if (g == kNoSlot)
                    g = 1;
            }
        }
        ASSERT(f != g);
        const Slot next[2] = {{0, book.revealed}, {1, book.current}};
        const int32_t which[2] = {f, g};
        for (int32_t k = 0; k < 2; ++k) {
            Slot& s = slots[which[k]];
            const bool changed = s.spread != next[k].spread;
            s = next[k];
            if (changed)
                FrSend(Spread(which[k]), kBkSpreadShow, s.spread);
        }
        for (int32_t i = 0; i < 2; ++i) {
            // The slot holding the current spread gets priority -1 and the other 0. Both get the
            // turn position and direction on every step.
            FrSetPriority(Spread(i), slots[i].onTop ? -1 : 0);
            const BkTurnLayout layout = {book.position, slots[i].onTop, book.direction};
            FrSend(Spread(i), kBkSpreadTurn, &layout);
        }
    }
    void Refresh(bool opened) {
        const uint32_t count = BkContextGet()->pageCount;
        BkBookSetSpreadCount(&book, count);
        // An item update may shorten the book under a later spread (or one
        // turning into view): the book jumps to the last spread it still has.
        const int32_t last = int32_t(count) - 1;
        const bool past = book.current > last || book.targetSpread > last || book.revealed > last ||
                          slots[0].spread > last || slots[1].spread > last;
        // Opening always starts at spread 0. Otherwise the book moves only when some spread is
        // past the end, and then to the last one. Step(0) reassigns the slots with zero elapsed
        // seconds.
        if (opened || past) {
            BkBookGoTo(&book, opened ? 0 : last, 1);
            Step(0);
        }
        // Both spreads are re-sent their spread numbers, including unchanged ones.
        ShowSlots();
    }
    void ShowSlots() {
        for (int32_t i = 0; i < 2; ++i)
            FrSend(Spread(i), kBkSpreadShow, slots[i].spread);
    }
};

}  // namespace

uintptr_t BkTurnProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeMeasure.code:
        *FrWParam(kFrCodeMeasure, w)->size = {kBkSpreadWidth, kBkPageHeight};
        return 0;
    case kBkOpen.code:
    case kBkChanged.code:
        UiCtlInstanceGetObject<TurnView>(m)->Refresh(m->code == kBkOpen.code);
        return 0;
    case kBkBagsChanged.code:
        // Bag changes only re-send the spreads and leave the turn where it is.
        UiCtlInstanceGetObject<TurnView>(m)->ShowSlots();
        return 0;
    case kBkTurnGetObject.code:
        *FrLParam(kBkTurnGetObject, l) = UiCtlInstanceGetObject<TurnView>(m);
        return 0;
    case kBkTurnStep.code:
        // An outside step advances the book by the seconds it carries.
        UiCtlInstanceGetObject<TurnView>(m)->Step(*FrWParam(kBkTurnStep, w));
        return 0;
    default:
        return UiCtlInstance<TurnView>(m, w, l);
    }
}

BookTurnState* BkTurnGetState(HFrame view) {
    ASSERT(FrHasHandler(view, BkTurnProc));
    TurnView* object = FrAsk(view, kBkTurnGetObject);
    // Null when the view yields no object.
    return object ? &object->book : nullptr;
}
