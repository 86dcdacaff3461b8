/*
 * Shows one attribute's effective rank as a text child and colours it by comparing it with the
 * base rank. On creation it copies agent and attribute out of the AttribRowData it is given,
 * builds the text, sets a rank tooltip and registers for attribute-row broadcasts. AttribLevelProc
 * forwards each broadcast that matches this agent and attribute to Refresh, which rereads the row
 * from the character client.
 */
#include "AttribList.h"
#include "AttribLocal.h"
#include "ChCliAttrib.h"
#include "CtlText.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrRect.h"
#include "FrTip.h"
#include "TextApi.h"
#include "UiAttrib.h"
#include "UiCtlInstance.h"

// The level of one attribute: the effective rank, coloured by how it
// stands to the base rank.

namespace {

class CAttribLevel : public UiClassWindow {
public:
    AgentId agent = 0;
    uint32_t attribute = 0;

    // Does nothing when the client has no row for this pair, so the last text and colour stay in
    // place.
    void Refresh() {
        const ChCliAttribRow* row = ChCliGetAgentAttribute(agent, attribute);
        if (!row)
            return;
        // A negative effective rank is shown as 0, and the colour compares this clamped value:
        // with effective -2 and base 0 the level reads 0 in the plain colour, not the penalty one.
        const int32_t shown = row->effectiveRank < 0 ? 0 : row->effectiveRank;
        HFrame text = FrGetChild(frame, 0);
        FrSend(text, kCtlTextSetEncoded, TextEncodeStringArgs(4, 1, uint32_t(shown), 0));
        uint32_t colour = kAttribLevelPlain;
        if (shown < row->baseRank)
            colour = kAttribLevelPenalty;
        else if (shown > row->baseRank)
            colour = kAttribLevelBonus;
        FrSend(text, kCtlTextSetColour, &colour);
    }
    void OnCreate(const uintptr_t* create) override {
        // create[0] must point to an AttribRowData; only its two fields are kept, and the pointer
        // itself is not stored.
        const auto* data = reinterpret_cast<const AttribRowData*>(create[0]);
        ASSERT(data);
        agent = data->agent;
        attribute = data->attribute;
        HFrame text = FrCreate(frame, 0xa4000, 0, CtlTextProc, 0, nullptr);
        FrSend(text, kCtlTextSetEffects, 64);
        // The text child must exist before Refresh, which reaches it as child 0.
        Refresh();
        const GmTipCharAttribRecord tip = {agent, attribute};
        FrSetTip(frame, kGmTipAttribRanks, GmTipCharAttribProc, &tip, sizeof tip);
        FrSetTipPlacement(frame, 10, 5, {-79, 0});
        FrRegisterBroadcast(frame, kChCliEventAttribRow.code);
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrSetRect(FrGetChild(frame, 0), {0, -1}, {r->clientWidth, r->clientHeight});
    }
};

}  // namespace

uintptr_t AttribLevelProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeInsets.code: {
        auto* insets = FrLParam(kFrCodeInsets, l);
        insets[0] = 0;
        insets[1] = 1;
        insets[2] = 0;
        insets[3] = 1;
        return 0;
    }
    case kChCliEventAttribRow.code: {
        CAttribLevel* level = UiCtlInstanceGetObject<CAttribLevel>(m);
        const ChCliAttribRowEvent* e = FrWParam(kChCliEventAttribRow, w);
        // Broadcasts for other agents or other attributes are ignored.
        if (e->agent == level->agent && e->row->attribute == level->attribute)
            level->Refresh();
        return 0;
    }
    default:
        break;
    }
    // Control codes not handled above return 0 here instead of reaching the instance dispatcher.
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CAttribLevel>(m, w, l);
}
