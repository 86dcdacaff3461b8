/*
 * Shows one tournament's details as a stack of text lines, one for each id from kAtnDetailName to
 * kAtnDetailStatus. Setting the tournament changes nothing on screen; the owner must also send a
 * refresh, which reads the map client's record again and fills, shows or hides each line. Layout
 * and measuring both run one docking pass in which hidden lines take no space. A bad kind, format
 * or status hides its line and is logged once per tournament.
 */
#include "AtnLocal.h"
#include "ConstTime.h"
#include "ConstTournament.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "FrRect.h"
#include "FrText.h"
#include "Log.h"
#include "TextApi.h"
#include "Time.h"
#include "UiCtlInstance.h"

// The details of one tournament: a stack of lines, each read again from the
// map client's record whenever the owner asks for a refresh.

namespace {

constexpr uint32_t kTextEntry = 63452, kTextFormat = 69946, kTextFiguresKind0 = 59856, kTextFiguresKind1 = 61748;
constexpr uint32_t kTextStatusLine = 62465, kTextOpen = 59861, kTextClosed = 59862, kTextUnderWay = 73510,
                   kTextPlayedOut = 73511, kTextCancelled = 59879;
constexpr uint32_t kTimeFont = 8;
constexpr uint32_t kArgA = 10, kArgB = 11, kArgC = 12;
constexpr uint32_t kLineStyle = 0x300;
constexpr uint32_t kDock = kFrDockTop | kFrDockFullWidth | kFrDockCutHeight;

// Returns 0 for a child that is missing or being destroyed, so callers skip lines that are being
// torn down.
HFrame Live(HFrame parent, int32_t id) {
    HFrame child = FrGetChild(parent, id);
    return child && !FrIsDestroying(child) ? child : 0;
}

// A little air above and below every line.
uintptr_t LineInsetProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // Only an insets query that carries a buffer is answered here; every other message goes to the
    // default handler.
    if (m->code == kFrCodeInsets.code && l) {
        float* insets = FrLParam(kFrCodeInsets, l);
        insets[0] = 0, insets[1] = 2, insets[2] = 0, insets[3] = 2;
        return 0;
    }
    return FrDefProc(m, w, l);
}

// Turns the seconds count into a file time, then formats it as either a numeric date or an OS time
// with AM/PM.
const uint16_t* FileTimeText(uint32_t seconds2001, bool date) {
    const uint64_t time = TimeSecondsToFileTime(seconds2001);
    return date ? ConstTimeFormatDateNumeric(time, true) : ConstTimeFormatOs(kConstTimeAmPm, time);
}

class CAtnTournamentDetail : public UiClassWindow {
public:
    uint32_t tournament = 0;
    // The tournament whose bad values were logged: every refresh reads the
    // record again, and one line per tournament is enough.
    uint32_t logged = 0;
    // Set by Fault during a single refresh; at the end of that refresh, a set flag copies the
    // tournament into logged.
    bool faulted = false;

    void OnCreate(const uintptr_t*) override {
        // The time line is single-line text with its own font; every other line is multi-line
        // text.
        for (int32_t id = kAtnDetailName; id <= kAtnDetailStatus; ++id) {
            HFrame line = id == kAtnDetailTime ? FrCreate(frame, kLineStyle, id, CtlTextProc, 0, nullptr)
                                               : FrCreate(frame, kLineStyle, id, CtlTextMlProc, 0, nullptr);
            FrAddHandler(line, LineInsetProc, 0);
            if (id == kAtnDetailTime)
                FrSetFont(line, kTimeFont);
        }
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        // Layout docks the shown lines into the whole client area.
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        Place(&rect, nullptr);
    }
    void OnMeasure(const FrMeasureRecord* m) override {
        FrRect rect = {0, 0, m->availableWidth, m->availableHeight};
        Vec2 total = {0, 0};
        // Passing a total makes this pass measure only: the width reported is the width offered,
        // and the height is the sum of the stacked lines.
        Place(&rect, &total);
        *m->size = {m->availableWidth, total.y};
    }

    void Refresh() {
        if (!tournament)
            return;
        const MsCliTournament* t = MsCliGetTournament(tournament);
        // If the record has vanished, the lines from the previous refresh stay as they were.
        if (!t) {
            LogPrintfA(2, "AtnTournamentDetail: tournament %u is gone; the details stand", tournament);
            return;
        }
        // Cleared on each refresh, so logged changes only when this refresh hit a bad value.
        faulted = false;
        const uint32_t entry = AtnEntryFigure(*t);
        SetLine(kAtnDetailEntry, entry ? TextEncodeStringArgs(kTextEntry, 1, entry, 0) : nullptr);
        const uint32_t format = AtnFormatIndex(*t);
        // The format must fall within both kAtnFormatCount and the name table before its name id
        // is looked up.
        if (format < kAtnFormatCount && format < ConstTournamentNameTable().Count()) {
            SetLine(kAtnDetailFormat, TextEncodeStringArgs(kTextFormat, 1, AtnFormatFigure(*t), kArgA,
                                                           TextEncodeString(ConstTournamentNameId(format)), 0));
        } else {
            Fault("AtnTournamentDetail: tournament %u has format %u, past %u; its line is hidden",
                       tournament, format, kAtnFormatCount - 1);
            SetLine(kAtnDetailFormat, nullptr);
        }
        SetLine(kAtnDetailName, AtnNamePattern(*t) == kAtnNoName ? nullptr : AtnTournamentNameText(*t));
        // The time line is single-line text, so it is set directly and is never hidden.
        if (HFrame time = Live(frame, kAtnDetailTime))
            CtlTextSetText(time, AtnTournamentTimeText(*t));
        // Kinds 0 and 1 each pick their own figures text; any other kind hides the line.
        if (t->kind <= 1) {
            SetLine(kAtnDetailFigures, TextEncodeStringArgs(t->kind ? kTextFiguresKind1 : kTextFiguresKind0, 1,
                                                            t->firstCount, 2, t->secondCount, 0));
        } else {
            Fault("AtnTournamentDetail: tournament %u has kind %u; its figures are hidden", tournament,
                       t->kind);
            SetLine(kAtnDetailFigures, nullptr);
        }
        const uint16_t* status = StatusText(*t);
        SetLine(kAtnDetailStatus, status ? TextEncodeStringArgs(kTextStatusLine, kArgA, status, 0) : nullptr);
        // For tournament 7 with a bad kind and a bad status, the first refresh logs both and sets
        // logged to 7. Later refreshes of 7 stay quiet until another tournament faults.
        if (faulted)
            logged = tournament;
        // Lines may have changed visibility and height, so layout and size are requested again.
        FrRequestLayout(frame);
        FrInvalidateSize(frame);
    }

private:
    template <class... A>
    void Fault(const char* format, A... args) {
        faulted = true;
        if (logged != tournament)
            LogPrintfA(2, format, args...);
    }

    const uint16_t* StatusText(const MsCliTournament& t) {
        const uint64_t start = AtnTournamentStartFileTime(t);
        // Status 0 shows the start time, the start date and a second time; status 1 shows the
        // third time as a time and a date; statuses 2 and 3 share the under-way text.
        switch (AtnStatus(t)) {
        case 0:
            return TextEncodeStringArgs(kTextOpen, kArgA, ConstTimeFormatOs(kConstTimeAmPm, start), kArgB,
                                        ConstTimeFormatDateNumeric(start, true), kArgC,
                                        FileTimeText(AtnSecondTime(t), false), 0);
        case 1:
            return TextEncodeStringArgs(kTextClosed, kArgA, FileTimeText(AtnThirdTime(t), false), kArgB,
                                        FileTimeText(AtnThirdTime(t), true), 0);
        case 2:
        case 3: return TextEncodeStringArgs(kTextUnderWay, kArgA, AtnTournamentPhaseText(t), 0);
        case 4: return TextEncodeStringArgs(kTextPlayedOut, kArgA, AtnTournamentPhaseText(t), 0);
        case 5: return TextEncodeString(kTextCancelled);
        default:
            Fault("AtnTournamentDetail: tournament %u has status %u, past 5; its line is hidden", tournament,
                       AtnStatus(t));
            return nullptr;
        }
    }

    // Null hides the line.
    void SetLine(int32_t id, const uint16_t* text) {
        // A null text hides the line but leaves its old text in place.
        HFrame line = Live(frame, id);
        if (!line)
            return;
        if (text)
            CtlTextMlSetText(line, text);
        FrShow(line, text ? 1 : 0);
    }

    void Place(FrRect* rect, Vec2* total) {
        // A missing or hidden line returns false and takes no space; when a total is given, the
        // line is measured into it instead of placed.
        auto dock = [&](int32_t id) {
            HFrame line = Live(frame, id);
            if (!line || !FrIsShown(line))
                return false;
            if (total)
                FrDockMeasure(line, kDock, rect, total, nullptr);
            else
                FrDock(line, kDock, rect, nullptr);
            return true;
        };
        // Lines stack from the top: time, then name, then a font-height gap only if the name is
        // shown, then status, figures, entry and format.
        dock(kAtnDetailTime);
        if (dock(kAtnDetailName)) {
            if (total)
                FrRectInsetAccumulate(kFrDockTop, rect, FrGetFontHeight(frame), total);
            else
                FrRectInset(kFrDockTop, rect, FrGetFontHeight(frame));
        }
        for (int32_t id : {kAtnDetailStatus, kAtnDetailFigures, kAtnDetailEntry, kAtnDetailFormat})
            dock(id);
    }
};

}  // namespace

uintptr_t AtnTournamentDetailProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kAtnDetailRefresh.code:
        UiCtlInstanceGetObject<CAtnTournamentDetail>(m)->Refresh();
        return 0;
    case kAtnDetailSetTournament.code:
        UiCtlInstanceGetObject<CAtnTournamentDetail>(m)->tournament = FrWParam(kAtnDetailSetTournament, w);
        return 0;
    default:
        // Other control codes are answered with 0 and never reach the instance.
        if (m->code >= kFrFirstControlCode)
            return 0;
        return UiCtlInstance<CAtnTournamentDetail>(m, w, l);
    }
}
