/*
 * Implements a monitor window that lists reported agents in a scrolling frame list keyed by agent
 * id, under four column headers and a separator. A report for an unknown agent adds a row and
 * shows the monitor. Every report is then forwarded to the agent's row, which rewrites its four
 * texts. A gone agent's row is removed, and the monitor hides once the list is empty. The monitor
 * and its rows place their children by the same column shares, so the rows line up under the
 * headers.
 */
#include "GmAnim.h"
#include "CtlFrameList.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "CtlView.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrMouse.h"
#include "FrNonclient.h"
#include "FrRect.h"
#include "FrText.h"
#include "TextApi.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"
#include "UiGroup.h"

namespace {

constexpr uint32_t kHeaderColour = 0xFF80FFFFu, kRowColour = 0xFFFFFFFFu;
constexpr uint32_t kTextStyle = 0x80300, kRowStyle = 0x300;
// Columns as shares of the width: where each starts and how wide it is.
// The last ends a little past the right edge, as the headers above it do.
constexpr float kColumnAt[4] = {0, 0.1f, 0.45f, 0.625f};
// The fourth column's width is computed in Width as 0.39 of the total. Example: at width 1000 the
// columns start at 0, 100, 450 and 625 and are 85, 335, 160 and 390 wide, so the last one ends at
// 1015.
constexpr float kColumnWidth[3] = {0.085f, 0.335f, 0.16f};
constexpr const wchar_t* kHeaders[4] = {L"Agent", L"Name", L"Sequence", L"Animation"};

// Returns the view's content, or 0 when the view child does not exist.
HFrame RowList(HFrame monitor) {
    HFrame view = FrGetChild(monitor, kGmAnimChildView);
    return view ? CtlViewGetContent(view) : 0;
}

class CAnimMonitor : public UiClassWindow {
public:
    void OnCreate(const uintptr_t*) override {
        // Header child ids 0 to 3 are the column indexes, which OnSizeChanged relies on.
        for (int32_t i = 0; i < 4; ++i) {
            HFrame header = FrCreate(frame, kTextStyle, i, CtlTextProc,
                                     uintptr_t(TextEncodeStringArgs(8, 7, kHeaders[i], 0)), nullptr);
            uint32_t colour = kHeaderColour;
            FrSend(header, kCtlTextSetColour, &colour);
            FrSend(header, kCtlTextSetEffects, 8);
        }
        FrCreate(frame, 0x300, 4, UiSeparatorProc, 0, nullptr);
        CtlViewChild content = {0, CtlFrameListProc, 0};
        HFrame view = FrCreate(frame, 0x20300, kGmAnimChildView, UiCtlScrollViewProc, uintptr_t(&content), nullptr);
        FrMouseSetFlags(view, 0, 0xFFFFFFFFu);
        FrSetCaption(frame, TextEncodeStringArgs(8, 7, L"Animation Monitor", 0));
        FrAddHandler(frame, UiCtlDialogProc, 25);
        // OnDestroy unregisters these same two broadcasts.
        FrRegisterBroadcast(frame, kGmAnimEvtReport.code);
        FrRegisterBroadcast(frame, kGmAnimEvtGone.code);
        // The monitor starts hidden; Report shows it when it adds the first row.
        FrShow(frame, 0);
    }
    void OnDestroy() override {
        FrUnregisterBroadcast(frame, kGmAnimEvtReport.code);
        FrUnregisterBroadcast(frame, kGmAnimEvtGone.code);
    }
    // Closing keeps the rows: the monitor only hides.
    void OnMayClose(uint32_t* veto) override {
        FrShow(frame, 0);
        // Setting the veto keeps the window and its rows; only the hide takes effect.
        if (veto)
            *veto = 1;
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        const float w = r->clientWidth, h = r->clientHeight;
        Vec2 size = {0, 0};
        FrMeasure(&size, FrGetChild(frame, 0), {0, 0});
        // f is the height of header 0, and all four headers are placed at h - f. Example: h 300
        // and f 20 leave a rest of 280 for the separator and the view.
        const float f = size.y;
        for (int32_t i = 0; i < 4; ++i)
            FrSetRect(FrGetChild(frame, i), {w * kColumnAt[i], h - f}, {0, 0});
        // A window not yet sized still gets an empty area, never an
        // inverted one.
        FrRect rest = {0, 0, w > 0 ? w : 0, h > f ? h - f : 0};
        // The separator is docked first, so the view docks into what remains of rest.
        FrDock(FrGetChild(frame, 4), 0x130, &rest, nullptr);
        FrDock(FrGetChild(frame, kGmAnimChildView), 0x60, &rest, nullptr);
    }
    void Report(const GmAnimReport* report) {
        HFrame list = RowList(frame);
        HFrame row = CtlFrameListGetItem(list, int32_t(report->agent));
        if (!row) {
            // The report is the new row's create data, so the row fills its texts in OnCreate and
            // again from the event sent just below.
            row = CtlFrameListAddItem(list, int32_t(report->agent), {kRowStyle, GmAnimRowProc, uintptr_t(report)});
            FrShow(frame, 1);
        }
        FrSendEvent(row, kGmAnimEvtReport, report);
    }
    // Unknown agents are ignored. empty starts at 1, so the monitor hides unless the list answers
    // that it still has items.
    void Gone(uint32_t agent) {
        HFrame list = RowList(frame);
        if (!CtlFrameListGetItem(list, int32_t(agent)))
            return;
        FrSend(list, kCtlFrameListRemove, int32_t(agent));
        uint32_t empty = 1;
        FrSend(list, kCtlFrameListIsEmpty, {}, &empty);
        FrShow(frame, empty ? 0 : 1);
    }
};

class CAnimMonitorRow : public UiClassWindow {
public:
    // Only ever grows, so a row never shrinks back after a tall name.
    float tallest = 0;

    void OnCreate(const uintptr_t* create) override {
        auto* report = reinterpret_cast<const GmAnimReport*>(create[0]);
        ASSERT(report);
        FrMouseSetFlags(frame, 0, 0xFFFFFFFFu);
        uint32_t colour = kRowColour;
        for (int32_t i = 0; i < 4; ++i) {
            // Only the name column uses the multi-line text control; the other three are
            // single-line texts.
            if (i == kGmAnimRowName) {
                HFrame name = FrCreate(frame, kRowStyle, i, CtlTextMlProc, 0, nullptr);
                FrSend(name, kCtlTextMlSetColour, &colour);
                FrSend(name, kCtlTextMlSetEffects, 8);
            } else {
                HFrame text = FrCreate(frame, kRowStyle, i, CtlTextProc, 0, nullptr);
                FrSend(text, kCtlTextSetColour, &colour);
                FrSend(text, kCtlTextSetEffects, 8);
            }
        }
        Refresh(report);
    }
    void Refresh(const GmAnimReport* r) {
        // The agent id is formatted into a string; the other three fields are passed as encoded
        // strings, as the report gives them. The final invalidate makes the row measure again for
        // the new texts.
        FrSend(FrGetChild(frame, kGmAnimRowAgent), kCtlTextSetEncoded, TextEncodeStringArgs(4, 1, r->agent, 0));
        CtlTextMlSetText(FrGetChild(frame, kGmAnimRowName), r->name);
        FrSend(FrGetChild(frame, kGmAnimRowSequence), kCtlTextSetEncoded, r->sequence);
        FrSend(FrGetChild(frame, kGmAnimRowAnimation), kCtlTextSetEncoded, r->animation);
        FrInvalidateSize(frame);
    }
    static float Width(int32_t column, float w) {
        // Columns 0 to 2 take their share of w; column 3 takes w minus 0.61 w, which is 0.39 w.
        float width = column < 3 ? w * kColumnWidth[column] : w - w * 0.61f;
        ASSERT(width >= 0);
        return width;
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        for (int32_t i = 0; i < 4; ++i)
            FrSetRect(FrGetChild(frame, i), {r->clientWidth * kColumnAt[i], 0}, {Width(i, r->clientWidth), r->clientHeight});
    }
    // A row keeps the tallest height it has had, so that rows do not jump
    // as the animations change.
    void OnMeasure(const FrMeasureRecord* m) override {
        // Each column is measured at its own width; the height is the largest of those heights and
        // tallest.
        float height = tallest;
        for (int32_t i = 0; i < 4; ++i) {
            Vec2 size = {0, 0};
            FrMeasure(&size, FrGetChild(frame, i), {Width(i, m->availableWidth), 0});
            if (size.y > height)
                height = size.y;
        }
        tallest = height;
        *m->size = {m->availableWidth, height};
    }
};

}  // namespace

HFrame GmAnimGetRow(HFrame monitor, uint32_t agent) {
    HFrame list = RowList(monitor);
    // Returns 0 when the monitor has no list.
    return list ? CtlFrameListGetItem(list, int32_t(agent)) : 0;
}

uintptr_t GmAnimMonitorProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->style |= 0x20;
        return 0;
    case kFrCodeFirstUse.code:
    case kFrCodeLastFrame.code:
        return 0;
    case kGmAnimEvtReport.code:
        // A null report is skipped, but the message still reaches FrDefProc.
        if (w)
            UiCtlInstanceGetObject<CAnimMonitor>(m)->Report(FrWParam(kGmAnimEvtReport, w));
        return FrDefProc(m, w, l);
    case kGmAnimEvtGone.code:
        UiCtlInstanceGetObject<CAnimMonitor>(m)->Gone(FrWParam(kGmAnimEvtGone, w));
        return FrDefProc(m, w, l);
    default:
        return UiCtlInstance<CAnimMonitor>(m, w, l);
    }
}

uintptr_t GmAnimRowProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
    // These three messages are answered with 0 and not passed to the instance.
    case kFrCodeFirstUse.code:
    case kFrCodeLastFrame.code:
        return 0;
    case kGmAnimEvtReport.code:
        if (w)
            UiCtlInstanceGetObject<CAnimMonitorRow>(m)->Refresh(FrWParam(kGmAnimEvtReport, w));
        return 0;
    default:
        return UiCtlInstance<CAnimMonitorRow>(m, w, l);
    }
}
