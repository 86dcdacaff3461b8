/*
 * Builds and keeps current the detail pane of one quest, whose id comes from the QuestKey passed
 * at creation. Fill reads the character client's detail and writes the location line and the
 * description straight into child controls. The objectives go through FrDecodeText and come back
 * in OnTextDecoded, which splits them into one QuestTaskProc row per objective. When the detail is
 * not there yet, creation asks the server, and the kChCliEventQuestDetails broadcast later runs
 * Fill again. Layout stacks the children from the bottom up: rows, then location, then
 * description.
 */
#include "Quest.h"
#include "QuestLocal.h"
#include "ChCli.h"
#include "CtlFrameList.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrRect.h"
#include "FrText.h"
#include "Log.h"
#include "TextApi.h"
#include "TokenTable.h"
#include "UiCtlInstance.h"
#include <cwchar>
#include <string>

// The detail pane of a quest: its objectives as rows, the location line
// and the description. The detail comes from the server once asked for.

namespace {

constexpr uint32_t kTextPlaceholder = 1;
constexpr uint32_t kTextLiteral = 8;
constexpr uint32_t kTextLocationAndMap = 1127;
constexpr uint32_t kTextLocation = 1126;
constexpr uint32_t kLocationColour = 0xFFFFEAB8;
// A map value equal to this means the quest names no map, so no map text is shown.
constexpr uint32_t kNoMap = 877;

enum : int32_t { kMarkerOpen = 0, kMarkerDone = 1 };
// Maps the two objective markers in the decoded text to whether the objective that follows is open
// or done.
const TokenTablePair kMarkers[] = {{L"{s}", kMarkerOpen}, {L"{sc}", kMarkerDone}};

// Built on first use from the pairs above; read-only after that.
const TokenTable* Markers() {
    static TokenTable table = {};
    static bool built = false;
    if (!built) {
        TokenTableBuild(&table, uint32_t(std::size(kMarkers)), kMarkers);
        built = true;
    }
    return &table;
}

// Yields the child with this id, or 0 when it is missing or already being destroyed, so callers
// never send to a dying control.
HFrame Live(HFrame parent, int32_t id) {
    HFrame child = FrGetChild(parent, id);
    return child && !FrIsDestroying(child) ? child : 0;
}

class CQuestChallengeFrame : public UiClassWindow {
public:
    uint32_t quest = 0;

    // create[0] carries the QuestKey the pane was created with, and only quest keys are valid
    // here. The three children must exist before Fill runs, since Fill writes into them. The
    // location line starts hidden, and Fill shows it once there is text for it.
    void OnCreate(const uintptr_t* create) override {
        const auto* key = reinterpret_cast<const QuestKey*>(create[0]);
        ASSERT(key && key->kind == kQuestKindQuest);
        quest = key->id;
        FrRegisterBroadcast(frame, kFrCodeLanguage);
        FrRegisterBroadcast(frame, kChCliEventQuestDetails.code);
        FrCreate(frame, 0x300, kQuestPaneChildRows, CtlFrameListProc, 0, nullptr);
        HFrame location = FrCreate(frame, 0x300, kQuestPaneChildLocation, CtlTextProc, 0, nullptr);
        const uint32_t colour = kLocationColour;
        FrSend(location, kCtlTextSetColour, &colour);
        FrShow(location, 0);
        FrCreate(frame, 0x300, kQuestPaneChildDescription, CtlTextMlProc, 0, nullptr);
        // Fill fails only while the detail has not arrived; the answer to this request comes back
        // as the quest details broadcast registered above.
        if (!Fill())
            ChCliSendQuestChallengeRequest(quest);
    }

    // Decodes the objectives again so the rows are rebuilt at the new scale; the location and the
    // description are left as they are.
    void OnUiScaleChanged(uintptr_t) override {
        QuestDetail detail;
        if (QuestReadDetail(quest, &detail, "QuestChallengeProc") && detail.objectives[0])
            FrDecodeText(frame, detail.objectives, 0);
    }

    void OnTextDecoded(const FrDecodedText* decoded) override {
        // This pane uses only slot 0, for the objectives; other results are ignored, and so is a
        // pane without a rows list.
        HFrame rows = Live(frame, kQuestPaneChildRows);
        if (!rows || !decoded || decoded->slot != 0)
            return;
        // Every decode replaces the rows wholesale, so a repeated decode never duplicates
        // objectives.
        FrSend(rows, kCtlFrameListClear);
        const wchar_t* cursor = decoded->text ? decoded->text : L"";
        while (*cursor) {
            int32_t marker = -1;
            // When a marker stands at the cursor, its value decides whether the next row is done;
            // text not opened by a marker keeps -1 and so counts as open.
            TokenTableMatch(Markers(), &cursor, &marker);
            if (!*cursor)
                break;
            // Each piece runs to the next brace after its first character. A brace at the cursor
            // that is not a marker therefore still moves the loop forward instead of yielding an
            // empty piece.
            const wchar_t* end = wcschr(cursor + 1, L'{');
            if (!end)
                end = cursor + wcslen(cursor);
            const std::wstring piece(cursor, end);
            // The piece goes in as literal text, with the done flag set to 1 only after the {sc}
            // marker.
            const QuestTaskParam param = {TextEncodeStringArgs(kTextLiteral, 7, piece.c_str(), 0),
                                          marker == kMarkerDone ? 1u : 0u};
            CtlFrameListAddItem(rows, 0, CtlFrameListItemDef{0, QuestTaskProc, uintptr_t(&param)});
            cursor = end;
        }
    }

    void OnSizeChanged(const FrLaidOutRecord* r) override {
        const float w = r->clientWidth, h = r->clientHeight, line = FrGetFontHeight(frame);
        Vec2 size = {0, 0};
        float y = h;
        if (HFrame rows = Live(frame, kQuestPaneChildRows)) {
            FrMeasure(&size, rows, {w, 0});
            FrSetRect(rows, {0, h - size.y}, {w, size.y});
            y = h - size.y;
        }
        y -= line;
        HFrame location = Live(frame, kQuestPaneChildLocation);
        if (location && FrIsShown(location)) {
            FrMeasure(&size, location, {w, 0});
            FrSetRect(location, {0, y - size.y}, {w, size.y});
            y -= size.y;
            if (size.y > 0)
                y -= line;
        }
        if (HFrame description = Live(frame, kQuestPaneChildDescription)) {
            FrMeasure(&size, description, {w, 0});
            FrSetRect(description, {0, y - size.y}, {w, size.y});
        }
    }

    // Reports the height the layout needs at the full available width. That is one font line plus
    // the rows, a line and the location while the location is shown, and the description.
    void OnMeasure(const FrMeasureRecord* m) override {
        const float w = m->availableWidth, line = FrGetFontHeight(frame);
        Vec2 size = {0, 0};
        float height = line;
        if (HFrame rows = Live(frame, kQuestPaneChildRows)) {
            FrMeasure(&size, rows, {w, 0});
            height += size.y;
        }
        HFrame location = Live(frame, kQuestPaneChildLocation);
        if (location && FrIsShown(location)) {
            FrMeasure(&size, location, {w, 0});
            height += line + size.y;
        }
        if (HFrame description = Live(frame, kQuestPaneChildDescription)) {
            FrMeasure(&size, description, {w, 0});
            height += size.y;
        }
        *m->size = {w, height};
    }

    // The broadcast reaches every pane, so details for other quests are ignored.
    void OnDetail(const ChCliQuestEvent* event) {
        if (!event || event->quest != quest)
            return;
        // The character client marks the detail before it tells.
        const bool filled = Fill();
        ASSERT(filled);
    }

private:
    // 0 while the server has not sent the detail.
    bool Fill() {
        QuestDetail detail;
        if (!QuestReadDetail(quest, &detail, "QuestChallengeProc"))
            return false;
        // Three cases build the location line: a location and a map, only a map, or only a
        // location. With neither, line stays null and the location control is hidden.
        const uint32_t mapName = detail.map == kNoMap ? 0 : QuestMapNameId(detail.map);
        const bool hasLocation = detail.location[0] != 0;
        const uint16_t* line = nullptr;
        if (mapName && hasLocation)
            line = TextEncodeStringArgs(kTextLocationAndMap, 10, detail.location, 11, TextEncodeString(mapName), 0);
        else if (mapName)
            line = TextEncodeStringArgs(kTextLocation, 10, TextEncodeString(mapName), 0);
        else if (hasLocation)
            line = TextEncodeStringArgs(kTextLocation, 10, detail.location, 0);
        if (HFrame location = Live(frame, kQuestPaneChildLocation)) {
            if (line)
                CtlTextSetText(location, line);
            // Showing or hiding the location changes this pane's measured height, so layout and
            // size are redone only when the shown state flips.
            if ((FrIsShown(location) != 0) != (line != nullptr)) {
                FrShow(location, line ? 1 : 0);
                FrRequestLayout(frame);
                FrInvalidateSize(frame);
            }
        }
        // A non-empty objective list goes through the decoder and reaches the rows in
        // OnTextDecoded. An empty one clears the rows here, since no decode result will come.
        if (detail.objectives[0]) {
            FrDecodeText(frame, detail.objectives, 0);
        } else if (HFrame rows = Live(frame, kQuestPaneChildRows)) {
            FrSend(rows, kCtlFrameListClear);
        }
        if (HFrame description = Live(frame, kQuestPaneChildDescription)) {
            if (detail.description[0]) {
                CtlTextMlSetText(description, detail.description);
            } else {
                // A missing description shows the placeholder text and logs the quest id.
                CtlTextMlSetText(description, TextEncodeString(kTextPlaceholder));
                LogPrintfA(2, "No description text found for challenge %u", quest);
            }
        }
        return true;
    }
};

}  // namespace

// Answers the log's question for the pane's key and passes quest detail broadcasts to the pane.
// Other control codes are swallowed with 0, and framework codes go to the CQuestChallengeFrame
// instance wrapper.
uintptr_t QuestChallengeProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kQuestPaneGetKey.code: {
        QuestKey* key = FrLParam(kQuestPaneGetKey, l);
        ASSERT(key);
        *key = {kQuestKindQuest, UiCtlInstanceGetObject<CQuestChallengeFrame>(m)->quest};
        return 0;
    }
    case kChCliEventQuestDetails.code:
        UiCtlInstanceGetObject<CQuestChallengeFrame>(m)->OnDetail(FrWParam(kChCliEventQuestDetails, w));
        return 0;
    default:
        if (m->code >= kFrFirstControlCode)
            return 0;
        return UiCtlInstance<CQuestChallengeFrame>(m, w, l);
    }
}
