/*
 * Dresses the pre-game scene's character to match a character-creation context, and holds back
 * each item until every content file of its models is in the archive. Context broadcasts enter
 * through CrDollProc and reach CDoll. CDoll maps each context slot to an equipment slot, hides
 * weapons and headgear by page and flag, and sends kUiPregameItem to the scene. An item whose
 * files are absent sets a bit in missing and starts an icon on the download child; each
 * before-render broadcast sends such items once their files arrive. File states are cached in
 * s_files, and all item and file queries go through the replaceable s_services table.
 */
#include "CrCodes.h"
#include "UiShellCodes.h"
#include "CrDoll.h"
#include "Cps.h"
#include "CrContext.h"
#include "CrDownload.h"
#include "DnApi.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrForm.h"
#include "GrTex2d.h"
#include "Handle.h"
#include "ItCli.h"
#include "Log.h"
#include "MdlFrame.h"
#include "UiCtlInstance.h"
#include <unordered_map>
#include "UiGame.h"

namespace {

constexpr uint32_t kEquipSlots = 9;
constexpr uint32_t kNoEquipSlot = 9;
constexpr uint32_t kWeaponSlots = 0x3;  // equipment slots 0 and 1
constexpr uint32_t kHeadSlot = 4;
constexpr uint32_t kFrCodeBeforeRender = 67;
constexpr uint32_t kItemComposite = 0x4;

// The state of one content file as far as the doll has seen it: asked for
// once, then polled until it is in the archive.
struct FileRecord {
    HFile file;
    bool ready;
};
// Keyed by file id and shared by every doll. Entries stay until CrDollForgetFiles, so each file is
// requested from the download system at most once while the cache lasts.
std::unordered_map<uint32_t, FileRecord> s_files;

// The first ask of a file requests it and records it. Later asks retry the open if it failed. Once
// FileIsReady holds, the handle is closed and true is cached, so a ready file costs only a lookup
// afterwards.
bool CrDollFileReady(uint32_t fileId) {
    auto at = s_files.find(fileId);
    if (at == s_files.end()) {
        DnRequestFileList(1, &fileId, 0);
        at = s_files.emplace(fileId, FileRecord{nullptr, false}).first;
    }
    FileRecord& r = at->second;
    if (r.ready)
        return true;
    if (!r.file) {
        uint32_t error = 0;
        // A failed open leaves file null, so the next poll tries again; the error code is not
        // examined.
        r.file = FileOpenId(fileId, kFileRead, &error);
    }
    if (r.file && FileIsReady(r.file)) {
        r.ready = true;
        HandleClose(r.file);
        r.file = nullptr;
        return true;
    }
    return false;
}

// A composite model adds the files of its manifest and a plain model adds its own id. A model of 0
// adds nothing, which CrDollFilesReady counts as ready.
void RealItemFiles(uint32_t item, Array<uint32_t>* files) {
    const ItemClient::CItemModel model = ItCliGetItemModel(item);
    if (model.flags & kItemComposite) {
        const CompositeId id = model.model;
        CpsAddManifest(1, &id, files);
    } else if (model.model) {
        files->Add(model.model);
    }
}

uint32_t RealItemType(uint32_t item) { return ItCliItemExists(item) ? ItCliGetItemModel(item).typeCode : 0; }

const CrDollServices kReal = {ItCliItemExists, RealItemFiles, CrDollFileReady, RealItemType};
const CrDollServices* s_services = &kReal;

// The context slot of an equipment slot, or -1.
int32_t SlotOfEquip(uint32_t equipSlot) {
    for (uint32_t s = 0; s < kCrSlotCount; ++s)
        if (CrSlotEquipSlot(s) == equipSlot)
            return int32_t(s);
    return -1;
}

// Asks the broadcast's receivers to set the word. While any of them does, no item counts as ready,
// and missing slots wait.
bool Playing() {
    uint32_t playing = 0;
    FrBroadcast(kUiEvtDisconnectTaken, &playing);
    return playing != 0;
}

class CDoll : public UiClassWindow {
public:
    // create[0] carries the CCrContext pointer that was passed to FrCreate.
    void OnCreate(const uintptr_t* create) override {
        context = reinterpret_cast<CCrContext*>(create[0]);
        ASSERT(context);
        FrCreate(frame, 0, kCrDollDownload, CrDownloadProc, 0, L"Download");
        for (uint32_t code : {uint32_t(kCrEvtField.code), uint32_t(kCrEvtSex.code), uint32_t(kCrEvtSlotItem.code), uint32_t(kCrEvtFlags.code),
                              uint32_t(kCrEvtPage.code), kFrCodeBeforeRender})
            FrRegisterBroadcast(frame, code);
        Scene(kUiPregameAppearance, CrContextGetAppearance(context));
        // Stores the masked flag rather than a bool, so that CrDollOnHeadgear compares like with
        // like.
        headgear = context->mode & kCrModeShowHeadgear;
        RefreshAll();
        FrSetLayoutName(frame, L"CharCreate-Doll");
        // The outfit's textures arrive while the player watches: load them
        // without the per-frame limit until the doll goes.
        GrTextureSetWorkBudget(0);
    }
    void OnDestroy() override { GrTextureSetWorkBudget(1); }
    void OnShownChanged(int32_t shown) override { Scene(kUiPregameShown, shown ? 1u : 0u); }
    void OnBeforeRender(const float* seconds) override { CrDollPoll(seconds ? *seconds : 0); }

    // type_identity_t keeps w and l out of deduction, so literals such as 0 convert to the code's
    // parameter types. Nothing is sent while the context has no scene.
    template <class W, class L>
    void Scene(FrCode<W, L> code, std::type_identity_t<W> w, std::type_identity_t<L> l = {}) {
        if (context->scene)
            FrSend(context->scene, code, w, l);
    }
    void Download(FrCode<uint32_t> code, uint32_t equipSlot) {
        if (HFrame indicator = FrGetChild(frame, kCrDollDownload))
            FrSend(indicator, code, equipSlot);
    }
    void CrDollOnAppearance() {
        const uint32_t sex = context->sex, profession = context->profession, set = context->set;
        // A change of sex, profession or set first empties all nine equipment slots, so no item of
        // the old body stays. It then sends the appearance and refreshes every slot.
        if (sex != sexShown || profession != professionShown || set != setShown) {
            sexShown = sex, professionShown = profession, setShown = set;
            for (uint32_t e = 0; e < kEquipSlots; ++e)
                Scene(kUiPregameItem, 0, e);
            Scene(kUiPregameAppearance, CrContextGetAppearance(context));
            RefreshAll();
            return;
        }
        Scene(kUiPregameAppearance, CrContextGetAppearance(context));
    }
    void CrDollOnHeadgear() {
        const uint32_t now = context->mode & kCrModeShowHeadgear;
        if (now == headgear)
            return;
        headgear = now;
        CrDollRefreshSlot(0);
    }
    void RefreshAll() {
        for (uint32_t s = 0; s < kCrSlotCount; ++s)
            CrDollRefreshSlot(s);
    }
    void CrDollRefreshSlot(uint32_t slot) {
        // A slot outside the range, arriving from a broadcast, is logged and dropped.
        if (slot >= kCrSlotCount) {
            LogPrintfA(2, "CrDollProc(): slot %u is not 0-8; ignored", slot);
            return;
        }
        const uint32_t e = CrSlotEquipSlot(slot);
        // Slots with no equipment slot, and slots the context reports busy, are left as they are.
        if (e == kNoEquipSlot || CrContextSlotBusy(context, slot))
            return;
        const uint32_t item = CrContextGetSlotItem(context, slot);
        // An item whose files are still missing is taken off the scene and marked. For equipment
        // slot 4, missing gains 0x10 and the indicator gets an icon for that slot; ShowArrived
        // sends the item later.
        if (item && !CrDollFilesReady(item)) {
            Scene(kUiPregameItem, 0, e);
            missing |= 1u << e;
            Download(kCrDownloadStart, e);
            return;
        }
        CrDollSend(e, item);
    }
    void CrDollSend(uint32_t e, uint32_t item) {
        // Only a real item settles a missing slot; an emptied slot keeps its bit until ShowArrived
        // finds it empty. The bit clears before the page filters, so a weapon hidden off the body
        // page still counts as arrived.
        if (item) {
            missing &= ~(1u << e);
            Download(kCrDownloadFinish, e);
        }
        const bool body = context->page == kCrPageBody;
        // kWeaponSlots is a bit mask. For e = 1, (0x3 >> 1) & 1 is 1, so the slot is a weapon
        // slot; for e = 2 the result is 0.
        if (((kWeaponSlots >> e) & 1) && !body)
            item = 0;
        if (e == kHeadSlot && !(body && headgear))
            item = 0;
        if (item && !s_services->itemExists(item)) {
            LogPrintfA(2, "Invalid item id %u set on slot %u", item, e);
            item = 0;
        }
        Scene(kUiPregameItem, item, e);
    }
    bool CrDollFilesReady(uint32_t item) {
        if (Playing())
            return false;
        Array<uint32_t> files;
        s_services->itemFiles(item, &files);
        bool ready = true;
        // The call comes before && so that every file is asked, and thereby requested, even after
        // one has been found missing.
        for (uint32_t i = 0; i < files.Count(); ++i)
            ready = s_services->fileReady(files[i]) && ready;
        files.Free();
        return ready;
    }
    void CrDollPoll(float step) {
        // Arrived items go out before the composite and model clocks advance by this frame's
        // seconds.
        ShowArrived();
        CpsUpdate();
        ModelAdvanceTime(step);
    }
    // Slots whose files were missing are shown on the first frame that
    // finds them all there.
    void ShowArrived() {
        // Returns at once when no bit is set or while Playing reports true.
        if (!missing || Playing())
            return;
        for (uint32_t e = 0; e < kEquipSlots; ++e) {
            if (!((missing >> e) & 1))
                continue;
            // SlotOfEquip gives -1 when no context slot maps to the equipment slot, and that bit
            // is then handled like an emptied slot.
            const int32_t slot = SlotOfEquip(e);
            const uint32_t item = slot >= 0 ? CrContextGetSlotItem(context, uint32_t(slot)) : 0;
            if (!item) {
                // The item went while its files were on their way.
                missing &= ~(1u << e);
                Download(kCrDownloadFinish, e);
                Scene(kUiPregameItem, 0, e);
            } else if (CrDollFilesReady(item)) {
                CrDollSend(e, item);
            }
        }
    }

    CCrContext* context = nullptr;
    // CrDollOnAppearance compares the context against these starting values.
    uint32_t professionShown = kCrProfessionNone;
    uint32_t setShown = 3;
    uint32_t sexShown = 2;
    // Bit e set means equipment slot e is waiting for files. Only bits 0-8 are used.
    uint32_t missing = 0;  // bit per equipment slot
    uint32_t headgear = 0;
};

}  // namespace

// A null table restores kReal.
void CrDollSetServices(const CrDollServices* services) { s_services = services ? services : &kReal; }
const CrDollServices* CrDollGetServices() { return s_services; }

// Closes any handle still open for a file that is not ready yet. The next ask of each file
// requests it again.
void CrDollForgetFiles() {
    for (auto& f : s_files)
        if (f.second.file)
            HandleClose(f.second.file);
    s_files.clear();
}

uintptr_t CrDollProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    // The procedure's last frame empties the shared file cache.
    case kFrCodeLastFrame.code:
        CrDollForgetFiles();
        return 0;
    case kCrEvtField.code:
    case kCrEvtSex.code:
        UiCtlInstanceGetObject<CDoll>(m)->CrDollOnAppearance();
        return 0;
    case kCrEvtSlotItem.code:
        UiCtlInstanceGetObject<CDoll>(m)->CrDollRefreshSlot(FrWParam(kCrEvtSlotItem, w));
        return 0;
    case kCrEvtFlags.code:
        UiCtlInstanceGetObject<CDoll>(m)->CrDollOnHeadgear();
        return 0;
    // A page change can show or hide weapons and headgear, so every slot is sent again.
    case kCrEvtPage.code:
        UiCtlInstanceGetObject<CDoll>(m)->RefreshAll();
        return 0;
    default:
        break;
    }
    // Unhandled control codes are answered with 0. The rest go to the CDoll instance wrapper.
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CDoll>(m, w, l);
}
