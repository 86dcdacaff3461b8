/*
 * Keeps a scrolling list with one row per attribute of the chosen agent, in the order
 * ChCliNextAttribute walks them, and builds each row's buttons, level and name. Setting a
 * different agent clears and refills the list. Attribute-gone and attribute-row broadcasts remove
 * or add single rows keyed by attribute number, and a professions broadcast refills everything.
 * The map-client answers the attribute windows read sit in a table that AttribResetServices copies
 * back from kReal.
 */
#include "AttribList.h"
#include "AttribLocal.h"
#include "ChCliAttrib.h"
#include "ConstItem.h"
#include "CtlFrameList.h"
#include "CtlText.h"
#include "CtlView.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrForm.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrTip.h"
#include "MsCli.h"
#include "TextApi.h"
#include "UiArt.h"
#include "UiAttrib.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"
#include "UiCtlLook.h"
#include "ChCli.h"

// The list of attribute rows, in the character client's order.

namespace {

constexpr uint32_t kNameStyle = 0xa0000;
constexpr uint32_t kTextFlags = 64;

// The map client keeps no instance flag of its own yet: inside an
// instance attributes stay as they are until it does.
uint32_t NoInstanceFlag() { return 0; }

// The default table; AttribResetServices copies it over s_services after a replacement.
const AttribServices kReal = {MsCliGetMissionMap, MsCliGetMapFlags, NoInstanceFlag};
AttribServices s_services = kReal;

class CAttribList : public UiClassWindow {
public:
    AgentId agent = 0;

    // The rows are the content of the scroll view created as child 0; AttribListGetRows reaches
    // the same frame from outside the class.
    HFrame Rows() const { return CtlViewGetContent(FrGetChild(frame, 0)); }
    // Clearing first means a refill never doubles rows; with agent 0 the list is left empty.
    void Fill() {
        HFrame rows = Rows();
        FrSend(rows, kCtlFrameListClear);
        if (!agent)
            return;
        uint32_t cursor = 0;
        // The cursor starts at 0 and ChCliNextAttribute advances it until it returns null.
        while (const ChCliAttribRow* row = ChCliNextAttribute(agent, &cursor))
            Add(row->attribute);
    }
    // Items are keyed by attribute number, which the broadcast handlers use to find, add and
    // remove single rows.
    void Add(uint32_t attribute) {
        const AttribRowData data = {agent, attribute};
        CtlFrameListAddItem(Rows(), int32_t(attribute), {0, AttribListItemProc, uintptr_t(&data)});
    }
    void OnCreate(const uintptr_t*) override {
        const CtlViewChild content = {0, CtlFrameListProc, 0};
        // The view's content is a frame list; the panel skin is added only when the list was not
        // created with kAttribListNoPanel.
        HFrame view = FrCreate(frame, 0x20280, 0, UiCtlScrollViewProc, uintptr_t(&content), nullptr);
        if (!FrTestStyle(frame, kAttribListNoPanel))
            FrAddHandler(view, UiPanelSkinProc, 0);
        Fill();
        // Registered after the first fill; all three events are handled in AttribListProc.
        FrRegisterBroadcast(frame, kChCliEventAttribGone.code);
        FrRegisterBroadcast(frame, kChCliEventAttribRow.code);
        FrRegisterBroadcast(frame, kChCliEventProfessions.code);
    }
    void OnMeasure(const FrMeasureRecord* r) override {
        // The list takes whatever size the scroll view measures for the space offered.
        Vec2 size;
        FrMeasure(&size, FrGetChild(frame, 0), {r->availableWidth, r->availableHeight});
        *r->size = size;
    }
};

}  // namespace

AttribServices& AttribGetServices() { return s_services; }
void AttribResetServices() { s_services = kReal; }

HFrame AttribListGetRows(HFrame list) { return CtlViewGetContent(FrGetChild(list, 0)); }

uintptr_t AttribListProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kAttribListSetAgent.code: {
        CAttribList* list = UiCtlInstanceGetObject<CAttribList>(m);
        // Setting the agent the list already has does nothing, so repeated sends do not rebuild
        // the rows.
        if (const AgentId agent = FrWParam(kAttribListSetAgent, w); list->agent != agent) {
            list->agent = agent;
            list->Fill();
        }
        return 0;
    }
    case kChCliEventAttribGone.code: {
        CAttribList* list = UiCtlInstanceGetObject<CAttribList>(m);
        const ChCliAttribEvent* e = FrWParam(kChCliEventAttribGone, w);
        // A row is removed only when one exists for that attribute; while the agent is 0 every
        // event is ignored.
        if (list->agent && e->agent == list->agent && CtlFrameListGetItem(list->Rows(), int32_t(e->value)))
            FrSend(list->Rows(), kCtlFrameListRemove, int32_t(e->value));
        return 0;
    }
    case kChCliEventAttribRow.code: {
        CAttribList* list = UiCtlInstanceGetObject<CAttribList>(m);
        const ChCliAttribRowEvent* e = FrWParam(kChCliEventAttribRow, w);
        // A row event adds a row only when it is missing; changes to an existing row reach its
        // level part, which listens for the same event.
        if (list->agent && e->agent == list->agent && !CtlFrameListGetItem(list->Rows(), int32_t(e->row->attribute)))
            list->Add(e->row->attribute);
        return 0;
    }
    case kChCliEventProfessions.code: {
        CAttribList* list = UiCtlInstanceGetObject<CAttribList>(m);
        // A professions broadcast for this agent rebuilds the whole list instead of patching rows.
        if (list->agent && FrWParam(kChCliEventProfessions, w)->agent == list->agent)
            list->Fill();
        return 0;
    }
    default:
        break;
    }
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CAttribList>(m, w, l);
}

uintptr_t AttribListItemProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // Builds one row's four children on creation and passes every other message to FrDefProc.
    if (m->code != kFrCodeCreate.code)
        return FrDefProc(m, w, l);
    const auto* data = FrCreateData<const AttribRowData*>(w);
    // The attribute must be below kChCliAttribRows; it also selects the name text through
    // ConstAttribNameId.
    ASSERT(data && data->attribute < kChCliAttribRows);
    // The same record pointer is the creation data of both buttons and the level.
    const uintptr_t d = uintptr_t(data);
    FrCreate(m->frame, 0, kAttribRowLower, AttribBtnDecProc, d, L"BtnDec");
    FrCreate(m->frame, 0, kAttribRowRaise, AttribBtnIncProc, d, L"BtnInc");
    FrCreate(m->frame, 0, kAttribRowLevel, AttribLevelProc, d, L"Level");
    HFrame name = FrCreate(m->frame, kNameStyle, kAttribRowName, CtlTextProc,
                           uintptr_t(TextEncodeString(ConstAttribNameId(data->attribute))), L"Name");
    FrMouseSetFlags(name, 0x10, 0);
    const uint32_t colour = kUiTextHighlighted;
    FrSend(name, kCtlTextSetColour, &colour);
    FrSend(name, kCtlTextSetEffects, kTextFlags);
    const GmTipCharAttribRecord tip = {data->agent, data->attribute};
    // The name's tooltip uses the same tip procedure as the level, but with kind 0 where the level
    // uses kGmTipAttribRanks.
    FrSetTip(name, 0, GmTipCharAttribProc, &tip, sizeof tip);
    FrSetTipPlacement(name, 10, 3, {0, 0});
    FrSetLayoutName(m->frame, L"Attributes-ListItem");
    return 0;
}
