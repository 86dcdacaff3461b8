/*
 * Runs the save dialog: CSave takes its data from the TemplatesSaveRecord passed at creation, then
 * lets the user pick a folder and name in the list and name edit before writing through AcctCli.
 * Skills are read at once, from the agent or the record. Equipment held in the record is also
 * ready at once, but an agent's equipment arrives later as an equipment-record broadcast. Until
 * that data is there, `ready` stays false, the save button stays disabled and Save returns early.
 * Edits to the name drive FollowName, list notifications fill the name back in, and every change
 * ends in UpdateButtons and UpdateSummary.
 */
#include "Templates.h"
#include "AcctCliApi.h"
#include "Array.h"
#include "ChCliHero.h"
#include "ChCliQuery.h"
#include "CommCli.h"
#include "CtlButton.h"
#include "CtlEdit.h"
#include "CtlText.h"
#include "EdError.h"
#include "FrKey.h"
#include "FrBroadcast.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "GmAgentName.h"
#include "GmItemHelpers.h"
#include "ItCli.h"
#include "Log.h"
#include "RtlMath.h"
#include "Str.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlEdit.h"
#include "UiCtlInstance.h"
#include "UiCtlTip.h"
#include <algorithm>
#include <cstring>
#include <cwchar>

// The save dialog: stores the agent's build or PvP equipment, or a template
// handed to it, under a name in the list's current folder.

namespace {

// Bound on a typed name and on the folder-plus-name path. It sizes every wchar buffer here and is
// also the edit's maximum and StrCatW's limit.
constexpr uint32_t kPathMax = kAcctCliTemplateNameMax;
constexpr uint32_t kChatChannel = 10;
constexpr uint32_t kTextCancel = 24, kTextSave = 50492, kTextOpenFolder = 59775, kTextParent = 27;
constexpr uint32_t kTextRescan = 59046, kTextNameLabel = 50801, kTextNothing = 3, kTextLiteral = 8;
constexpr uint32_t kTextSkillsOf = 58904, kTextEquipOf = 58903, kTextAgentGone = 55528;
constexpr uint32_t kTextSaved = 50529, kTextNotWritten = 54103, kTextRefused = 54104;
constexpr uint32_t kLabelColour = 0xFFFFEAB8u, kWarningColour = 0xFFFC423Bu;
constexpr uint32_t kButtonStyle = 0x20100;
constexpr float kButtonMinWidth = 100, kListHeight = 120;

// Returns the child with this id, or 0 when there is none or it is already being destroyed, so
// callers never reach a dying child.
HFrame Live(HFrame parent, int32_t id) {
    HFrame child = FrGetChild(parent, id);
    return child && !FrIsDestroying(child) ? child : 0;
}

// Every button shares kButtonStyle and takes its encoded label text as its creation parameter.
HFrame Button(HFrame parent, int32_t id, uint32_t text) {
    return FrCreate(parent, kButtonStyle, id, UiCtlButtonProc, uintptr_t(TextEncodeString(text)), nullptr);
}

// The name after a relative name's last backslash.
const wchar_t* LastPart(const wchar_t* name) {
    // For L"Builds\\PvP" this points at L"PvP"; a name without a backslash is returned whole.
    const wchar_t* last = wcsrchr(name, L'\\');
    return last ? last + 1 : name;
}

// Holds the template being saved (equip or skill, chosen by kind) and the agent it came from. The
// child frames are always looked up by id rather than kept.
class CSave : public UiClassWindow {
public:
    // Nonzero while the dialog follows a live agent; OnHeroGone sets it back to 0.
    uint32_t agent = 0;
    Array<uint16_t> agentName;  // encoded, as the character client names the agent
    uint32_t kind = kTemplateKindSkill;
    // True once equip or skill holds the data to save; it gates Save and the save button.
    bool ready = false;
    EquipTemplate equip{};
    SkillTemplate skill{};

    HFrame List() const { return Live(frame, kTemplatesSaveChildList); }
    HFrame Name() const { return Live(frame, kTemplatesSaveChildName); }

    void OnCreate(const uintptr_t* create) override {
        // create[0] carries the TemplatesSaveRecord pointer, and only kinds up to 1 pass the
        // assert.
        const auto* r = reinterpret_cast<const TemplatesSaveRecord*>(create[0]);
        ASSERT(r && r->kind <= 1);
        kind = r->kind;
        agent = r->agent;
        if (agent) {
            // Asked for before the server named the agent: the dialog saves
            // all the same, without the name in its header.
            const wchar_t* name = ChCliGetAgentName(agent);
            if (!name)
                LogPrintfA(2, "TemplatesSaveProc(): agent %u has no name yet", agent);
            // When no encoded name comes back, only the terminator is added, so Count() is 1 and
            // AgentName and UpdateSummary treat the agent as nameless.
            if (const uint16_t* text = GmEncodedName(name, "TemplatesSaveProc"))
                for (const uint16_t* p = text; *p; ++p)
                    agentName.Add(*p);
            agentName.Add(0);
        }
        // Of the four cases, only equipment from an agent waits: OnEquipmentRecord sets ready when
        // the record arrives. The other three are ready here.
        if (kind == kTemplateKindEquip && agent) {
            // An agent without an item set sends no request, so ready stays false and the save
            // button stays disabled.
            const uint32_t items = GmGetAgentItems(agent);
            if (items)
                ItCliRequestEquipmentRecord(items);
            else
                LogPrintfA(2, "TemplatesSaveProc(): agent %u has no item set", agent);
        } else if (kind == kTemplateKindEquip) {
            equip = r->equip;
            ready = true;
        } else if (agent) {
            TemplatesSkillFromAgent(agent, &skill);
            ready = true;
        } else {
            skill = r->skill;
            ready = true;
        }
        // The children must exist before UpdateButtons and UpdateSummary, which find them by id.
        Button(frame, kTemplatesSaveChildCancel, kTextCancel);
        Button(frame, kTemplatesSaveChildSave, kTextSave);
        Button(frame, kTemplatesSaveChildOpen, kTextOpenFolder);
        HFrame name = FrCreate(frame, kButtonStyle, kTemplatesSaveChildName, UiCtlEditProc, 0, nullptr);
        FrSend(name, kCtlEditSetMaximum, kPathMax);
        HFrame list = FrCreate(frame, 0, kTemplatesSaveChildList, TemplatesListProc, 0, nullptr);
        // The list shows only templates of this dialog's kind.
        FrSend(list, kTemplatesListSetKind, kind);
        FrCreate(frame, 0x1100, kTemplatesSaveChildSummary, TemplatesSummaryProc, 0, nullptr);
        Button(frame, kTemplatesSaveChildRescan, kTextRescan);
        HFrame label = FrCreate(frame, 0x100, kTemplatesSaveChildLabel, CtlTextProc,
                                uintptr_t(TextEncodeString(kTextNameLabel)), nullptr);
        FrSend(label, kCtlTextSetColour, &kLabelColour);
        UpdateButtons();
        UpdateSummary();
        // TemplatesSaveProc routes these two broadcasts to OnHeroGone and OnEquipmentRecord.
        FrRegisterBroadcast(frame, kChCliEventHeroDeactivated.code);
        FrRegisterBroadcast(frame, kItCliEventEquipmentRecord.code);
    }
    const uint16_t* AgentName() const {
        // Without a known name, this falls back to an empty literal, so texts built from it get an
        // empty argument.
        return agentName.Count() > 1 ? agentName.Data() : TextEncodeStringArgs(kTextLiteral, 7, L"", 0);
    }
    void OnDestroy() override { agentName.Free(); }

    // out must hold kPathMax characters; it is emptied first so it reads as empty if nothing is
    // copied into it.
    void TypedName(wchar_t* out) const {
        out[0] = 0;
        CtlEditGetText(Name(), out, kPathMax);
    }

    // Shows exactly one of the save and open buttons. Before ready, save shows disabled. A folder
    // selection, or no entry, shows open, labelled for a folder or for the parent. A template
    // selection shows save, enabled only when a name is typed.
    void UpdateButtons() {
        HFrame save = Live(frame, kTemplatesSaveChildSave);
        HFrame open = Live(frame, kTemplatesSaveChildOpen);
        if (!ready) {
            FrShow(save, 1);
            FrEnable(save, 0);
            FrShow(open, 0);
            FrRequestLayout(frame);
            return;
        }
        TemplatesSelection s{};
        FrSend(List(), kTemplatesListGetSelection, &s);
        if (!s.isTemplate) {
            CtlBtnSetText(open, TextEncodeString(s.entry ? kTextOpenFolder : kTextParent));
            FrShow(open, 1);
            FrShow(save, 0);
        } else {
            wchar_t typed[kPathMax];
            TypedName(typed);
            FrShow(save, 1);
            FrShow(open, 0);
            FrEnable(save, typed[0] ? 1 : 0);
        }
        FrRequestLayout(frame);
    }

    // Header precedence: the typed name, then "skills/equipment of <agent>", then the nothing
    // text. The body stays empty until ready.
    void UpdateSummary() {
        HFrame summary = Live(frame, kTemplatesSaveChildSummary);
        wchar_t typed[kPathMax];
        TypedName(typed);
        const uint16_t* header;
        if (typed[0])
            header = TextEncodeStringArgs(kTextLiteral, 7, typed, 0);
        else if (agentName.Count() > 1)
            header = TextEncodeStringArgs(kind == kTemplateKindSkill ? kTextSkillsOf : kTextEquipOf, 10,
                                          agentName.Data(), 0);
        else
            header = TextEncodeString(kTextNothing);
        FrSend(summary, kTemplatesSummarySetHeader, header);
        // Entry 0 empties the summary's view even after a record was shown.
        if (!ready)
            FrSend(summary, kTemplatesSummarySetEntry, 0u);
        else if (kind == kTemplateKindSkill)
            FrSend(summary, kTemplatesSummarySetSkill, &skill);
        else
            FrSend(summary, kTemplatesSummarySetEquip, &equip);
    }

    // A name that ends in a backslash picks a folder (or the parent for
    // ".."); any other picks the template of that name, or nothing.
    void FollowName() {
        wchar_t typed[kPathMax], folder[kPathMax] = {};
        TypedName(typed);
        FrSend(List(), kTemplatesListGetFolder, folder);
        const wchar_t* store = folder + 1;  // the store's folders lack the first backslash
        uint32_t n = StrLenW(typed);
        // Example: typing "PvP\" strips the backslash and searches this folder's subfolders for
        // one whose last part is "PvP", ignoring case. "..\" matches no folder but still selects
        // the parent. Either way the edit is then cleared.
        if (n && typed[n - 1] == L'\\') {
            typed[n - 1] = 0;
            uint32_t id = 0;
            bool found = false;
            // id walks the subfolders of store, and the break keeps it on the first match.
            while (AcctCliTemplateNextFolder(kind, store, &id)) {
                if (!StrCompareNoCaseW(LastPart(AcctCliTemplateGetFolderName(id)), typed)) {
                    found = true;
                    break;
                }
            }
            if (found || !wcscmp(typed, L"..")) {
                // Entry 0 with isTemplate 0 is the selection UpdateButtons labels as the parent.
                const TemplatesSelection s = {found ? id : 0, 0};
                FrSend(List(), kTemplatesListSelect, &s);
                CtlEditSetText(Name(), L"");
            }
        } else {
            // The whole folder is walked, but only the first case-insensitive match is kept. With
            // none, {0,1} keeps the dialog in save mode for a new name.
            uint32_t id = 0, match = 0;
            while (AcctCliTemplateNextInFolder(kind, store, &id))
                if (!match && !StrCompareNoCaseW(AcctCliTemplateGetDisplayName(id), typed))
                    match = id;
            const TemplatesSelection s = {match, 1};
            FrSend(List(), kTemplatesListSelect, &s);
        }
        UpdateButtons();
        UpdateSummary();
    }

    // Saves, reports the outcome in chat and closes the dialog whether or not the write succeeded.
    void Save() {
        wchar_t typed[kPathMax], path[kPathMax] = {};
        TypedName(typed);
        // Enter reaches here with the button disabled too.
        if (!typed[0] || !ready)
            return;
        // The path is the list's folder followed directly by the typed name, bounded by kPathMax.
        FrSend(List(), kTemplatesListGetFolder, path);
        StrCatW(path, typed, kPathMax);
        uint32_t result = kAcctCliResultOk;
        const uint32_t ok = kind == kTemplateKindSkill ? AcctCliTemplateSaveSkill(0, path, &skill, &result)
                                                       : AcctCliTemplateSaveEquipment(0, path, &equip, &result);
        // Success gives the saved text; a file failure gives the not-written text; any other
        // failure gives the refused text.
        const uint32_t text = ok ? kTextSaved : result == kAcctCliResultFile ? kTextNotWritten : kTextRefused;
        CommCliShowMessage(kChatChannel, TextEncodeStringArgs(text, 10, TemplatesGetKindText(0, kind), 8, path, 0));
        FrDestroy(frame);
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        switch (n->childId) {
        case kTemplatesSaveChildCancel:
            if (n->code == kCtlBtnNotifyClicked.code)
                FrDestroy(frame);
            return;
        case kTemplatesSaveChildOpen:
            if (n->code == kCtlBtnNotifyClicked.code) {
                // The list opens the selected folder, or the parent when nothing is selected.
                FrSend(List(), kTemplatesListOpen);
                UpdateButtons();
            }
            return;
        case kTemplatesSaveChildSave:
            if (n->code == kCtlBtnNotifyClicked.code)
                Save();
            return;
        case kTemplatesSaveChildRescan:
            if (n->code == kCtlBtnNotifyClicked.code)
                FrSend(List(), kTemplatesListRescan);
            return;
        case kTemplatesSaveChildName:
            if (n->code == kCtlEditNotifyChanged.code) {
                FollowName();
            } else if (n->code == kCtlEditNotifyEnter.code) {
                // Enter saves when the save button is shown (Save still checks the name and ready)
                // and otherwise opens the selected folder.
                HFrame save = Live(frame, kTemplatesSaveChildSave);
                if (save && FrIsShown(save))
                    Save();
                else
                    OpenFolder();
            } else if (n->code == kCtlEditNotifyEscape.code) {
                FrSetFocus(0);
            }
            return;
        case kTemplatesSaveChildList:
            if (n->code == kTemplatesListNotifyChanged.code) {
                UpdateButtons();
                UpdateSummary();
            } else if (n->code == kTemplatesListNotifyOpen.code) {
                // The list's open notification on a template saves under the typed name,
                // overwriting that template if it is the one named.
                Save();
            } else if (n->code == kTemplatesListNotifySelected.code) {
                const TemplatesSelection* s = FrWParam(kTemplatesListNotifySelected, n);
                // A template selection copies its display name into the edit, and a folder
                // selection clears the edit. A selection without an entry leaves the typed text
                // alone.
                if (s && s->isTemplate && s->entry)
                    CtlEditSetText(Name(), AcctCliTemplateGetDisplayName(s->entry));
                else if (s && !s->isTemplate && s->entry)
                    CtlEditSetText(Name(), L"");
                UpdateButtons();
                UpdateSummary();
            }
            return;
        default:
            return;
        }
    }

    // Does the same as the open button, for Enter in the name edit.
    void OpenFolder() {
        FrSend(List(), kTemplatesListOpen);
        UpdateButtons();
    }

    // record[0] is an item set id. The record is taken only while still waiting, for an equipment
    // dialog with an agent, and only when it is that agent's current item set; once ready, later
    // records cannot change the snapshot.
    void OnEquipmentRecord(const uint32_t* record) {
        if (ready || !agent || kind != kTemplateKindEquip || !record || record[0] != GmGetAgentItems(agent))
            return;
        TemplatesEquipFromItemSet(record[0], &equip);
        ready = true;
        UpdateButtons();
        UpdateSummary();
    }

    // When the dialog's hero is deactivated, the agent is dropped. Data already captured stays
    // savable. If the dialog was still waiting, a warning note naming the agent is created and
    // later laid over the list.
    void OnHeroGone(const ActiveHero* hero) {
        if (!hero || !agent || hero->agent != agent)
            return;
        agent = 0;
        if (!ready) {
            HFrame note = FrCreate(frame, 0x24080, kTemplatesSaveChildAgentGone, CtlTextProc,
                                   uintptr_t(TextEncodeStringArgs(kTextAgentGone, 10, AgentName(), 0)),
                                   nullptr);
            FrAddHandler(note, UiCtlTipProc, 0);
            FrMouseSetFlags(note, 17, 0);
            FrSetPriority(note, 1);
            FrSend(note, kCtlTextSetColour, &kWarningColour);
        }
        // Tells the list the dialog no longer follows an agent.
        FrSend(List(), kTemplatesListSetAgent, 0u);
        UpdateButtons();
    }

    // Buttons along the bottom, the name row above them, the summary at the
    // top and the list between.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        const FrRect whole = {0, 0, r->clientWidth, r->clientHeight};
        // a is the height the bottom button row takes; the rest of the layout works upwards from
        // it.
        const float a = TemplatesDockButtonRow(frame, whole, kTemplatesSaveChildCancel, kTemplatesSaveChildSave, kTemplatesSaveChildOpen,
                                               kTemplatesSaveChildRescan, kButtonMinWidth);
        FrRect rest = whole;
        FrRectInset(kFrDockBottom, &rest, a);
        FrRectInset(kFrDockBottom, &rest, 2);
        Vec2 label{}, name{};
        FrMeasure(&label, Live(frame, kTemplatesSaveChildLabel), {0, 0});
        FrMeasure(&name, Name(), {0, 0});
        const float row = std::max(label.y, name.y);
        // The label is centred in the row: for a row of 24 and a label of 16 it sits 4 below the
        // row's top.
        FrSetRect(Live(frame, kTemplatesSaveChildLabel), {rest.x0 + 2, rest.y0 + (row - label.y) / 2},
                  {label.x, label.y});
        const float x = rest.x0 + 2 + label.x + 5;
        // The edit starts 5 past the label and takes the remaining width, never less than 0.
        FrSetRect(Name(), {x, rest.y0 + (row - name.y) / 2}, {std::max(rest.x1 - x, 0.0f), name.y});
        FrRectInset(kFrDockBottom, &rest, row);
        const float beforeSummary = rest.y1 - rest.y0;
        FrDock(Live(frame, kTemplatesSaveChildSummary), kFrDockTop | kFrDockFullWidth | kFrDockCutHeight, &rest,
               nullptr);
        // The summary's height is measured as how much docking it at the top cut from rest.
        const float summary = beforeSummary - (rest.y1 - rest.y0);
        FrRectInset(kFrDockTop, &rest, 4);
        FrRectInset(kFrDockBottom, &rest, 3);
        // The dialog's default height holds the buttons, the list's rows,
        // the name row and the summary as they are laid out now.
        FrSetDefaultSize(frame, {0, float(MathRoundU(a + kListHeight + 2 + row + summary + 4 + 3))});
        FrDock(List(), kFrDockFullWidth | kFrDockFullHeight, &rest, nullptr);
        if (HFrame note = Live(frame, kTemplatesSaveChildAgentGone)) {
            FrRect cover = rest;
            // The note is docked into a copy of the list's rect, so it covers the list exactly.
            FrDock(note, kFrDockFullWidth | kFrDockFullHeight, &cover, nullptr);
        }
    }

    // The height sums the same parts as the default size, with the cancel button's height standing
    // for the button row. For example, button 30, row 20 and summary 60 give 30+120+2+20+60+4+3 =
    // 239.
    void OnMeasure(const FrMeasureRecord* m) override {
        Vec2 summary{}, label{}, name{}, button{};
        FrMeasure(&summary, Live(frame, kTemplatesSaveChildSummary), {m->availableWidth, 0});
        FrMeasure(&label, Live(frame, kTemplatesSaveChildLabel), {0, 0});
        FrMeasure(&name, Name(), {0, 0});
        FrMeasure(&button, Live(frame, kTemplatesSaveChildCancel), {0, 0});
        m->size->x = std::max({summary.x, 3 * kButtonMinWidth, label.x + 200});
        m->size->y = float(MathRoundU(button.y + kListHeight + 2 + std::max(label.y, name.y) + summary.y + 4 + 3));
    }
};

}  // namespace

// The two broadcasts go straight to CSave. Codes from kFrFirstControlCode upwards get default
// handling, and everything else goes to the instance dispatcher.
uintptr_t TemplatesSaveProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kItCliEventEquipmentRecord.code:
        UiCtlInstanceGetObject<CSave>(m)->OnEquipmentRecord(FrWParam(kItCliEventEquipmentRecord, w));
        return 0;
    case kChCliEventHeroDeactivated.code:
        UiCtlInstanceGetObject<CSave>(m)->OnHeroGone(FrWParam(kChCliEventHeroDeactivated, w));
        return 0;
    default:
        break;
    }
    if (m->code >= kFrFirstControlCode)
        return FrDefProc(m, w, l);
    return UiCtlInstance<CSave>(m, w, l);
}
