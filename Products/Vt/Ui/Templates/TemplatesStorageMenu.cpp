/*
 * Shows one drop menu whose entries depend on the build window's kind and agent. CMenu rebuilds
 * the entries each time the list opens, and a chosen entry reaches Run, which broadcasts the
 * matching template event. The same five events come back through TemplatesStorageMenuProc to
 * OnEvent, which closes the open list when they concern this menu's kind. Changing the agent or
 * kind closes the list as well, so the next opening rebuilds. TemplatesStorageMenuIconProc draws
 * the face and the entry icons from three image lists shared by every menu.
 */
#include "FrCodes.h"
#include "Templates.h"
#include "AcctCliApi.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrImgList.h"
#include "FrRect.h"
#include "Handle.h"
#include "MsCli.h"
#include "TextApi.h"
#include "UiCtlInstance.h"
#include "UiDrop.h"
#include <iterator>

// The drop menu through which a build's window reaches the template windows
// of its kind: each entry broadcasts the event on which the game view opens
// that window, and an entry whose window is open is offered disabled.

namespace {

// Each item carries its action as its value, and the chosen notification hands that value back to
// Run.
enum : uint32_t {
    kActionCode = 0,
    kActionLoad = 1,
    kActionManage = 2,
    kActionSave = 3,
};

// The text to encode, the icon kind passed to IconImage, and the action run when the entry is
// chosen.
struct EntryRow {
    uint32_t text;
    uint32_t iconKind;
    uint32_t action;
};
// By window type: 0 and 1 the codes, 2 and 3 the loaders, 4 the manager,
// 5 and 6 the savers.
constexpr EntryRow kEntries[] = {
    {59953, 4, kActionCode}, {59953, 4, kActionCode}, {54455, 1, kActionLoad}, {54455, 1, kActionLoad},
    {54456, 3, kActionManage}, {54457, 2, kActionSave}, {54457, 2, kActionSave},
};
// Keeps the table indexable by each window type 0 to 6 that Add asserts.
static_assert(std::size(kEntries) == 7);

// The icon images: A the save and load arrows, B the code face in five
// states of two looks, C the manager's folder.
HFrameImageList s_listA = nullptr, s_listB = nullptr, s_listC = nullptr;

// Resolves the file id to a texture name and builds a list of count cells from it.
HFrameImageList MakeList(uint32_t file, uint32_t format, uint32_t stageOp, uint32_t flags, ImgSize cell, ImgSize page,
                         uint32_t count) {
    wchar_t name[16];
    FileIdToName(file, name);
    return FrImageListCreateFromTexture(format, stageOp, flags, cell, page, name, count);
}

// The list and image of an icon kind in a state; false for a kind without one.
bool IconImage(uint32_t kind, uint32_t state, HFrameImageList* list, uint32_t* image) {
    // Kinds 4 and 5 interleave the two looks in list B: image = state*2 + (kind 4 ? 1 : 0). Kind 4
    // in state 2 gives 5, and kind 5 gives 4; state 4 at most keeps the index within the list's 10
    // images.
    switch (kind) {
    case 1:
        *list = s_listA, *image = 1;
        return true;
    case 2:
        *list = s_listA, *image = 0;
        return true;
    case 3:
        *list = s_listC, *image = 0;
        return true;
    case 4:
    case 5:
        ASSERT(state <= 4);
        *list = s_listB, *image = state * 2 + (kind == 4 ? 1 : 0);
        return true;
    default:
        return false;
    }
}

// agent 0 drops the agent-bound entries, and kind picks which entries Build adds.
class CMenu : public UiClassWindow {
public:
    uint32_t agent = 0;
    uint32_t kind = kTemplateKindNone;

    HFrame Drop() const { return FrGetChild(frame, kTemplatesMenuChildDrop); }

    void OnCreate(const uintptr_t*) override {
        const UiDropMenuCreate create = {TemplatesStorageMenuIconProc, 0};
        // User data 0 makes the icon proc turn this child's face into a drop button.
        FrCreate(frame, 640, kTemplatesMenuChildDrop, UiCtlDropMenuProc, uintptr_t(&create), nullptr);
        for (uint32_t code : {kTemplatesEvtCode.code, kTemplatesEvtClosed.code, kTemplatesEvtLoad.code, kTemplatesEvtManage.code,
                              kTemplatesEvtSave.code})
            FrRegisterBroadcast(frame, code);
    }

    // The drop menu offers no closing of its own: its open list is its
    // child 1, which goes.
    void Close() {
        // Does nothing when the list is not open.
        if (HFrame drop = Drop())
            if (HFrame list = FrGetChild(drop, 1))
                FrDestroy(list);
    }

    // Windows that answer the query set query.open for this type. Loader types 2 and 3 are also
    // disabled when MsCliGetMissionMap() returns 1.
    void Add(uint32_t type) {
        ASSERT(type <= 6);
        TemplatesWindowQuery query = {type, 0};
        FrBroadcast(kTemplatesEvtIsOpen, &query);
        const EntryRow& row = kEntries[type];
        const bool disabled = query.open || ((type == 2 || type == 3) && MsCliGetMissionMap() == 1);
        const UiDropMenuItem item = {row.action, nullptr, TemplatesStorageMenuIconProc, row.iconKind,
                                     TextEncodeString(row.text)};
        FrSend(Drop(), disabled ? kUiDropMenuAddDisabled : kUiDropMenuAdd, &item);
    }

    void Build() {
        if (kind != kTemplateKindNone)
            AcctCliTemplateListType(kind);
        // With a skill kind and an agent, the entries come in the order loader 3, saver 6, manager
        // 4, code 0. Without an agent only manager and code remain, and without a kind only the
        // manager.
        if (kind == kTemplateKindSkill) {
            if (agent) {
                Add(3);
                Add(6);
            }
            Add(4);
            Add(0);
        } else if (kind == kTemplateKindEquip) {
            if (agent) {
                Add(2);
                Add(5);
            }
            Add(4);
            Add(0);
        } else {
            Add(4);
        }
    }

    // Each broadcast carries this menu's agent and kind. The code record goes out with an empty
    // code and no name.
    void Run(uintptr_t action) {
        switch (action) {
        case kActionCode: {
            const TemplatesCodeRecord record = {agent, kind, L"", nullptr};
            FrBroadcast(kTemplatesEvtCode, &record);
            return;
        }
        case kActionLoad: {
            const TemplatesLoadRecord record = {kind, agent};
            FrBroadcast(kTemplatesEvtLoad, &record);
            return;
        }
        case kActionManage: {
            const uint32_t asked = kind;
            FrBroadcast(kTemplatesEvtManage, &asked);
            return;
        }
        case kActionSave: {
            // Fields other than kind and agent stay zeroed.
            TemplatesSaveRecord record{};
            record.kind = kind;
            record.agent = agent;
            FrBroadcast(kTemplatesEvtSave, &record);
            return;
        }
        default:
            ASSERT(false);
        }
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId != kTemplatesMenuChildDrop)
            return;
        // The opened notification rebuilds the entries, and the chosen one carries an action.
        if (n->code == kUiDropMenuNotifyOpened.code)
            Build();
        else if (n->code == kUiDropMenuNotifyChosen.code)
            Run(FrWParam(kUiDropMenuNotifyChosen, n));
    }

    void OnMeasure(const FrMeasureRecord* m) override { FrGetChildRect(frame, m); }

    // Closes the open list when an event concerns this menu's kind.
    void OnEvent(uint32_t code, uintptr_t w) {
        switch (code) {
        case kTemplatesEvtClosed.code: {
            // The game view broadcasts the type as a record, {type}.
            const uint32_t* closed = FrWParam(kTemplatesEvtClosed, w);
            if (!closed)
                return;
            const uint32_t type = *closed;
            // Closed types split into skill (1, 3, 6) and equipment (0, 2, 5); type 4, the
            // manager, closes every menu.
            const bool skill = type == 1 || type == 3 || type == 6;
            const bool equip = type == 0 || type == 2 || type == 5;
            if (type == 4 || (skill && kind == kTemplateKindSkill) || (equip && kind == kTemplateKindEquip))
                Close();
            return;
        }
        case kTemplatesEvtLoad.code: {
            const TemplatesLoadRecord* r = FrWParam(kTemplatesEvtLoad, w);
            if (r && r->kind == kind)
                Close();
            return;
        }
        case kTemplatesEvtSave.code: {
            const TemplatesSaveRecord* r = FrWParam(kTemplatesEvtSave, w);
            if (r && r->kind == kind)
                Close();
            return;
        }
        // Opening the manager closes every menu, whatever its kind.
        case kTemplatesEvtManage.code:
            Close();
            return;
        case kTemplatesEvtCode.code: {
            const TemplatesCodeRecord* r = FrWParam(kTemplatesEvtCode, w);
            if (r && r->kind == kind)
                Close();
            return;
        }
        default:
            return;
        }
    }
};

}  // namespace

// Setters ignore unchanged values; a real change closes the open list so the next opening rebuilds
// with the new values.
uintptr_t TemplatesStorageMenuProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kTemplatesMenuSetAgent.code: {
        CMenu* menu = UiCtlInstanceGetObject<CMenu>(m);
        const uint32_t agent = FrWParam(kTemplatesMenuSetAgent, w);
        if (menu->agent != agent) {
            menu->agent = agent;
            menu->Close();
        }
        return 0;
    }
    case kTemplatesMenuSetKind.code: {
        const uint32_t kind = FrWParam(kTemplatesMenuSetKind, w);
        ASSERT(kind <= kTemplateKindNone);
        CMenu* menu = UiCtlInstanceGetObject<CMenu>(m);
        if (menu->kind != kind) {
            menu->kind = kind;
            menu->Close();
        }
        return 0;
    }
    case kTemplatesEvtClosed.code:
    case kTemplatesEvtLoad.code:
    case kTemplatesEvtManage.code:
    case kTemplatesEvtSave.code:
    case kTemplatesEvtCode.code:
        UiCtlInstanceGetObject<CMenu>(m)->OnEvent(m->code, w);
        return 0;
    default:
        break;
    }
    if (m->code >= kFrFirstControlCode)
        return FrDefProc(m, w, l);
    return UiCtlInstance<CMenu>(m, w, l);
}

// The menu's face (a drop button, whose user word is 0) and each entry's
// icon (whose user word is its icon kind).
uintptr_t TemplatesStorageMenuIconProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code: {
        auto* r = FrWParam(kFrCodePreCreate, w);
        // Only user data 0, the menu face, gets the drop button as its base.
        if (!r->userData)
            *r->base = UiCtlDropButtonProc;
        return 0;
    }
    case kFrCodeFirstUse.code:
        // The three lists are created once, when the first frame using this proc appears.
        ASSERT(!s_listA && !s_listB && !s_listC);
        s_listA = MakeList(265577, 17, 7, 18, {24, 24}, {64, 32}, 2);
        s_listB = MakeList(265579, 19, 7, 18, {24, 24}, {128, 64}, 10);
        s_listC = MakeList(152636, 21, 14, 0x100000, {32, 32}, {32, 32}, 1);
        return 0;
    case kFrCodeLastFrame.code:
        for (HFrameImageList* list : {&s_listA, &s_listB, &s_listC}) {
            // Nulling the handles lets a later first use pass the assert again.
            HandleCloseIfSet(*list);
            *list = nullptr;
        }
        return 0;
    case kFrCodeBoxRequest.code: {
        auto* r = FrWParam(kFrCodeBoxRequest, w);
        HFrameImageList list = nullptr;
        uint32_t image = 0;
        // Adds the icon for the request's kind and state, then leaves the rest to the default.
        if (r && IconImage(r->kind, r->state, &list, &image))
            FrAddImageListImage(m->frame, r->rect, list, image, r->layer, r->model);
        return FrDefProc(m, w, l);
    }
    case kFrCodePaint.code: {
        // Kind comes from the frame's user data and is 0 for the face, which draws no icon. Entry
        // icons are drawn in state 0 on layer 5, and only when the layers include bit 0x20.
        const uint32_t kind = m->userData ? uint32_t(*m->userData) : 0;
        auto* p = FrWParam(kFrCodePaint, w);
        HFrameImageList list = nullptr;
        uint32_t image = 0;
        if (kind && p && (p->layers & 0x20) && IconImage(kind, 0, &list, &image))
            FrAddImageListImage(m->frame, p->own, list, image, 5, nullptr);
        return FrDefProc(m, w, l);
    }
    case kFrCodeMeasure.code: {
        auto* r = FrWParam(kFrCodeMeasure, w);
        *r->size = {23, 23};
        return 0;
    }
    default:
        return FrDefProc(m, w, l);
    }
}
