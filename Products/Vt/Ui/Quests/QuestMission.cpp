/*
 * Builds the mission detail pane as a scroll view over a frame list with one task row per
 * objective, each row's item id being the objective id. Rows are made on creation from the
 * client's current objectives and later by the objective-added broadcast. Done and text broadcasts
 * find a row by id and update it in place. An objective without usable text gets no row, and
 * QuestMissionProc answers the pane-key query without the instance object.
 */
#include "Quest.h"
#include "QuestLocal.h"
#include "ChCli.h"
#include "CtlFrameList.h"
#include "CtlView.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrRect.h"
#include "Log.h"
#include "TextApi.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"

// The detail pane of the current mission: one row per objective, greyed
// when done, kept current through the character client's objective
// events.

namespace {

// Shared by layout and measure, so the measured size matches the way the view is docked.
constexpr uint32_t kRowsDock = kFrDockLeft | kFrDockTop | kFrDockCutHeight;
constexpr uint32_t kEvents[] = {kChCliEventObjectiveAdded.code, kChCliEventObjectiveDone.code, kChCliEventObjectiveText.code};

// Objective texts come from the server: an empty or broken one gets no row
// and changes none.
const uint16_t* CheckedText(const wchar_t* text, uint32_t id) {
    const auto* encoded = reinterpret_cast<const uint16_t*>(text);
    // Returns null rather than an empty string, so callers either skip the row or leave it
    // unchanged.
    if (!encoded || !encoded[0] || !TextIsValid(encoded)) {
        LogPrintfA(2, "QuestMissionProc(): objective %u has no text to show", id);
        return nullptr;
    }
    return encoded;
}

class CQuestMissionFrame : public UiClassWindow {
public:
    void OnCreate(const uintptr_t* create) override {
        // create[0] is the key passed by the log's Show. Only the mission kind is valid here.
        const auto* key = reinterpret_cast<const QuestKey*>(create[0]);
        ASSERT(key && key->kind == kQuestKindMission);
        HFrame view = FrCreate(frame, 0x300, kQuestPaneChildRows, UiCtlScrollViewProc, 0, nullptr);
        const CtlViewChild content = {0, CtlFrameListProc, 0};
        CtlViewSetContent(view, &content);
        uint32_t index = 0;
        for (uint32_t id; (id = ChCliNextObjectiveId(&index)) != ~0u;) {
            const wchar_t* text = nullptr;
            uint32_t value = 0;
            // Objectives the client cannot read back are skipped.
            if (ChCliGetObjective(id, &text, &value))
                AddRow(id, text, value);
        }
        for (uint32_t code : kEvents)
            FrRegisterBroadcast(frame, code);
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        if (HFrame view = Rows())
            FrDock(view, kRowsDock, &rect, nullptr);
    }
    void OnMeasure(const FrMeasureRecord* m) override {
        FrRect rect = {0, 0, m->availableWidth, m->availableHeight};
        Vec2 total = {0, 0};
        if (HFrame view = Rows())
            FrDockMeasure(view, kRowsDock, &rect, &total, nullptr);
        *m->size = total;
    }

    void OnEvent(uint32_t code, uintptr_t wparam) {
        switch (code) {
        case kChCliEventObjectiveAdded.code: {
            const ChCliObjectiveEvent* event = FrWParam(kChCliEventObjectiveAdded, wparam);
            if (event)
                AddRow(event->id, event->text, event->flags);
            break;
        }
        case kChCliEventObjectiveDone.code:
            // Done only moves one way: rows are marked done here and never reset.
            if (HFrame row = Row(FrWParam(kChCliEventObjectiveDone, wparam)))
                FrSend(row, kQuestTaskSetDone, 1u);
            break;
        case kChCliEventObjectiveText.code: {
            const uint32_t* id = FrWParam(kChCliEventObjectiveText, wparam);
            HFrame row = Row(id);
            const wchar_t* text = nullptr;
            uint32_t value = 0;
            // The text is read back from the client by id, and a row must already exist, because a
            // text event never creates one.
            if (!row || !ChCliGetObjective(*id, &text, &value))
                break;
            if (const uint16_t* checked = CheckedText(text, *id))
                FrSend(row, kQuestTaskSetText, checked);
            break;
        }
        default:
            break;
        }
    }

private:
    HFrame Rows() const {
        HFrame view = FrGetChild(frame, kQuestPaneChildRows);
        return view && !FrIsDestroying(view) ? view : 0;
    }
    // The row of the objective the event names (the view passes the code
    // to its list).
    HFrame Row(const uint32_t* id) const {
        HFrame view = Rows();
        if (!view || !id)
            return 0;
        // Ids are cast to int32_t item ids, the same cast AddRow uses, so ids above 0x7FFFFFFF
        // still match their rows.
        return FrAsk(view, kCtlFrameListGetItem, int32_t(*id));
    }
    void AddRow(uint32_t id, const wchar_t* text, uint32_t value) {
        HFrame view = Rows();
        const uint16_t* checked = CheckedText(text, id);
        if (!view || !checked)
            return;
        // Bit 1 of value sets done and bit 0 keeps the bullet: value 3 gives a bulleted done row,
        // and value 0 gives an unbulleted open one.
        const QuestTaskParam param = {checked, value >> 1 & 1};
        CtlFrameListAddItem(view, int32_t(id),
                            CtlFrameListItemDef{value & 1 ? 0u : kQuestTaskNoBullet, QuestTaskProc, uintptr_t(&param)});
    }
};

}  // namespace

uintptr_t QuestMissionProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kQuestPaneGetKey.code: {
        QuestKey* key = FrLParam(kQuestPaneGetKey, l);
        ASSERT(key);
        *key = {kQuestKindMission, ~0u};
        return 0;
    }
    default:
        // Codes at or above 0x10000000 are the registered objective broadcasts.
        if (m->code >= 0x10000000u) {
            UiCtlInstanceGetObject<CQuestMissionFrame>(m)->OnEvent(m->code, w);
            return 0;
        }
        if (m->code >= kFrFirstControlCode)
            return 0;
        return UiCtlInstance<CQuestMissionFrame>(m, w, l);
    }
}
