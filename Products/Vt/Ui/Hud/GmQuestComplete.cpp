/*
 * Shows the outcome of a quest, mission or match over the game view as a banner model, a title
 * line and a reward line that fade out, with echoes to chat. GmViewShowOutcome creates the window
 * for the first outcome, and GmQuestCompleteProc then registers it for every later outcome
 * broadcast. Each outcome goes through ReadOutcome, then GmQuestBanner to pick a model and
 * sequence, then Show, which restarts the banner and replaces both lines. Timers end the banner
 * and fade the lines, and a one-second check destroys the window once nothing is left. Every
 * outside call goes through s_services, which GmQuestSetServices can replace.
 */
#include "GmQuestComplete.h"
#include "Array.h"
#include "ChCli.h"
#include "CommCli.h"
#include "ConstChar.h"
#include "ConstMission.h"
#include "CtlText.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrCache.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrTime.h"
#include "FrTimer.h"
#include "GmCine.h"
#include "GrDevice.h"
#include "GrDeviceRender.h"
#include "GrLight.h"
#include "GrModel.h"
#include "GrTransform.h"
#include "Log.h"
#include "MdlApi.h"
#include "MdlFrame.h"
#include "MsCli.h"
#include "PyCli.h"
#include "TextApi.h"
#include "UiCtlTip.h"
#include <cstring>

namespace {

// Ids 0 to 3 are the window's own timers. kShownSeconds is how long a title or reward line stays
// before its one-second fade-out.
enum : uint32_t {
    kTimerBanner = 0,
    kTimerTitle = 1,
    kTimerReward = 2,
    kTimerCheck = 3,
    kTitleStyle = 0x80100,
    kRewardStyle = 0x100,
    kChatChannel = 10,
    kBannerModelFlags = 18,
    kBannerPlayMode = 4,
    kShownSeconds = 7,
};

// Per-window state, owned through the frame's userData from create to destroy. The light is made
// only after the banner model exists and is released together with it.
struct CQuestComplete {
    HFrame frame = 0;
    HHandle banner = nullptr;
    HGrLight light = nullptr;
};

// ---- The real services ---------------------------------------------------------

uint32_t PartyBit() { return PyCliGetPartyFlag4(); }
// An unknown map gives ~0u, which fails every type test in GmQuestBanner, so no banner or lines
// appear for it.
uint32_t MissionType() {
    const uint32_t map = MsCliGetMapId();
    return map < ConstMissionTable().Count() ? ConstMissionGet(map)->type : ~0u;
}
// Null for an unknown map, so Show sends the chat line without the mission argument.
const uint16_t* MissionName() {
    const uint32_t map = MsCliGetMapId();
    return map < ConstMissionTable().Count() ? TextEncodeString(ConstMissionGet(map)->nameId) : nullptr;
}
// Makes the model at the origin, which is where RenderBanner's camera looks.
HHandle BannerCreate(uint32_t fileId) {
    wchar_t name[4] = {};
    FileIdToName(fileId, name);
    return ModelCreate(name, {0, 0, 0}, kBannerModelFlags, nullptr);
}
// Returns the sequence's length: the second word of its info, reinterpreted as a float. It returns
// -1 when the model has no such sequence, and StartBanner then drops the banner.
float BannerPlay(HHandle model, uint32_t sequence) {
    uint32_t count = 0, first = 0;
    ModelGetSequence(model, sequence, &count, &first);
    if (!count)
        return -1.0f;
    ModelPlaySequenceId(model, sequence, kBannerPlayMode);
    uint32_t info[3] = {};
    ModelGetSequenceInfo(model, first, info);
    float seconds;
    memcpy(&seconds, &info[1], sizeof seconds);
    return seconds;
}
void BannerRelease(HHandle model) { HandleClose(model); }
void BannerAnimate(HHandle model, float seconds, Array<HHandle>* models) {
    ModelUpdateAnimation(model, models, seconds, 0);
}

// The default services. The order of the entries must match the order of the GmQuestServices
// fields.
const GmQuestServices kReal = {CommCliShowMessage, PartyBit,      MissionType, MissionName, BannerCreate,
                               BannerPlay,         BannerRelease, BannerAnimate};
// Never null, because GmQuestSetServices maps null back to kReal.
const GmQuestServices* s_services = &kReal;

// userData holds the object from create until destroy zeroes it.
CQuestComplete* ObjectOf(const FrMessage* m) { return reinterpret_cast<CQuestComplete*>(*m->userData); }

// ---- Outcomes --------------------------------------------------------------------

// One outcome as the window reads it, whatever event carried it.
struct Outcome {
    // Points into the event record and is not copied, so it is valid only while the record is
    // handled.
    const uint16_t* title;
    uint32_t count;
    const uint32_t* entries;
    // Extra words of location events, passed to GmQuestBanner and, for the tag event, read by
    // Show. Item notices leave both 0.
    uint32_t word3, word4;
};

Outcome ItemOutcome(const ChCliItemNotice* e) { return {nullptr, e->count, e->item, 0, 0}; }

// Returns false and leaves out zeroed for a null record or a code outside the five outcomes.
bool ReadOutcome(uint32_t code, uintptr_t record, Outcome* out) {
    *out = {};
    if (!record)
        return false;
    switch (code) {
    case kChCliEventLocations.code: {
        const ChCliLocationsEvent* e = FrWParam(kChCliEventLocations, record);
        *out = {reinterpret_cast<const uint16_t*>(e->text), e->count, e->entries, e->value, 0};
        break;
    }
    case kChCliEventLocationTag.code: {
        const ChCliLocationTagEvent* e = FrWParam(kChCliEventLocationTag, record);
        *out = {nullptr, e->notice.count, e->notice.item, e->f2, e->f1};
        break;
    }
    case kChCliEventQuestReward.code:
        *out = ItemOutcome(FrWParam(kChCliEventQuestReward, record));
        break;
    case kChCliEventAgentReward.code:
        *out = ItemOutcome(FrWParam(kChCliEventAgentReward, record));
        break;
    case kChCliEventEffectBit.code:
        *out = ItemOutcome(FrWParam(kChCliEventEffectBit, record));
        break;
    default:
        return false;
    }
    // A count without entries would be read past, so it becomes no reward line.
    if (out->count && !out->entries)
        out->count = 0;
    // The title is server text: an empty or invalid one is no title.
    if (out->title && (!out->title[0] || !TextIsValid(out->title))) {
        // Only a non-empty invalid title is logged, because an empty one is dropped without a
        // message.
        if (out->title[0])
            LogPrintfA(2, "GmQuestCompleteProc(): outcome 0x%08X has an invalid title; shown without it", code);
        out->title = nullptr;
    }
    return true;
}

// Can run with nothing held. It nulls both handles so that a second call does nothing.
void ReleaseBanner(CQuestComplete* q) {
    if (q->banner)
        s_services->bannerRelease(q->banner);
    if (q->light)
        HandleClose(q->light);
    q->banner = nullptr;
    q->light = nullptr;
}

// Replaces any banner still playing. The light stays disabled except inside RenderBanner, so it
// lights no other drawing.
void StartBanner(CQuestComplete* q, uint32_t fileId, uint32_t sequence) {
    ReleaseBanner(q);
    q->banner = s_services->bannerCreate(fileId);
    if (!q->banner) {
        LogPrintfA(2, "GmQuestCompleteProc(): banner model %u cannot be made; shown without it", fileId);
        return;
    }
    const uint8_t white[3] = {255, 255, 255};
    q->light = GrLightCreate(kGrLightDirectional, white, 1.0f);
    GrLightSetVector(q->light, {1, -1, 1}, 0);
    GrLightSetColor(q->light, white, 0.5f);
    GrLightDisable(q->light);
    const float seconds = s_services->bannerPlay(q->banner, sequence);
    if (seconds < 0) {
        // Content without the sequence: no banner, so that the window does
        // not wait for one that never ends.
        LogPrintfA(2, "GmQuestCompleteProc(): banner model %u has no sequence 0x%08X; shown without it", fileId,
                   sequence);
        ReleaseBanner(q);
        return;
    }
    // The banner is released when its sequence ends. For example, a 2.5-second sequence is gone
    // 2.5 seconds after the outcome.
    FrTimerSet(q->frame, kTimerBanner, seconds);
}

// Lines ignore the mouse, take tips, and fade in from 0 to 1 over one second.
HFrame MakeLine(HFrame parent, uint32_t id, uint32_t style, const uint16_t* text) {
    HFrame line = FrCreate(parent, style, int32_t(id), CtlTextProc, uintptr_t(text), nullptr);
    FrMouseSetFlags(line, 0, 0xFFFFFFFFu);
    FrAddHandler(line, UiCtlTipProc, 0);
    FrFade(line, 0.0f, 1.0f, 1.0f, kFrFadeFromStart);
    return line;
}

// Both old lines are destroyed even when the new outcome has no line of that kind, so an outcome
// never shows the previous outcome's text. The title always goes to chat, but the reward is echoed
// only for events other than the quest reward.
void Show(CQuestComplete* q, uint32_t code, const Outcome& r, uint32_t fileId, uint32_t sequence) {
    const GmQuestServices* s = s_services;
    const bool echo = code != kChCliEventQuestReward.code;
    StartBanner(q, fileId, sequence);
    FrTimerKill(q->frame, kTimerTitle);
    if (HFrame old = FrGetChild(q->frame, kGmQuestTitle))
        FrDestroy(old);
    if (r.title) {
        MakeLine(q->frame, kGmQuestTitle, kTitleStyle, r.title);
        FrTimerSet(q->frame, kTimerTitle, kShownSeconds);
        s->chatLine(kChatChannel, r.title);
    }
    // Bits 1 and 2 of the tag event's word4 each add a fixed chat line.
    if (code == kChCliEventLocationTag.code) {
        if (r.word4 & 1)
            s->chatLine(kChatChannel, TextEncodeString(0x4D3));
        if (r.word4 & 2)
            s->chatLine(kChatChannel, TextEncodeString(0x4D4));
    }
    FrTimerKill(q->frame, kTimerReward);
    if (HFrame old = FrGetChild(q->frame, kGmQuestReward))
        FrDestroy(old);
    if (!r.count)
        return;
    const uint16_t* text = GmQuestRewardText(r.entries, r.count);
    if (!text)
        return;
    MakeLine(q->frame, kGmQuestReward, kRewardStyle, text);
    FrTimerSet(q->frame, kTimerReward, kShownSeconds);
    if (!echo)
        return;
    // GmQuestRewardText refuses kind 4 among several entries, so here it is the single summary
    // entry, echoed whole. Other outcomes get one chat line per entry.
    if (r.entries[0] == 4) {
        s->chatLine(kChatChannel, text);
        return;
    }
    const uint16_t* mission = s->missionName();
    for (uint32_t i = 0; i < r.count; ++i) {
        const uint32_t* e = r.entries + i * kGmQuestEntryWords;
        const uint16_t* kind = TextEncodeString(ConstCharRewardKindNameId(e[0]));
        s->chatLine(kChatChannel, mission ? TextEncodeStringArgs(0x8360, 1, e[1], 2, e[2], 3, e[3], 10, kind, 11,
                                                                 mission, 0)
                                          : TextEncodeStringArgs(0x8360, 1, e[1], 2, e[2], 3, e[3], 10, kind, 0));
    }
}

// If GmQuestBanner rejects the outcome, nothing is shown, not even the lines.
void OnOutcome(CQuestComplete* q, uint32_t code, uintptr_t record) {
    Outcome r;
    if (!ReadOutcome(code, record, &r)) {
        LogPrintfA(2, "GmQuestCompleteProc(): outcome 0x%08X without its record; ignored", code);
        return;
    }
    uint32_t fileId = 0, sequence = 0;
    if (!GmQuestBanner(code, s_services->partyBit(), s_services->missionType(), r.word3, r.word4, &fileId,
                       &sequence))
        return;
    Show(q, code, r, fileId, sequence);
}

// The banner before the lines: a 75-degree view from above and behind,
// lit by the window's own light, without fog.
void RenderBanner(CQuestComplete* q) {
    if (!q->banner)
        return;
    // 1.3089969 radians is 75 degrees, with the far plane at 1000.
    FrSetViewProjection(q->frame, 0, 1.3089969f, 1000.0f);
    GrTransformIdentity(kGrTransformView);
    GrTransformLookAt(kGrTransformView, {0, 250, -35}, {0, 0, 0}, {0, 0, -1});
    GrDeviceClear(nullptr, 2, nullptr);
    GrLightEnable(q->light);
    Array<HGrModel> models{16};
    s_services->bannerAnimate(q->banner, 0.0f, &models);
    GrModelsAttachCurrentView(models.Count(), models.Data());
    // Fog is pushed and popped around the render so the banner does not alter the fog of other
    // drawing.
    GrDevicePushFog(nullptr);
    GrDeviceSetFog(nullptr, 0, 0.0f, 0.0f);
    GrDeviceRender(nullptr, models.Count(), models.Data(), 0);
    GrDevicePopFog(nullptr);
    GrLightDisable(q->light);
}

// bars[1] and bars[3] are the bottom and top bar heights. Both lines are centred: a 400-wide title
// in a 1000-wide client sits at x = 300. The title's y is h - top - 70 - its height, for example
// 768 - 80 - 70 - 30 = 588. The reward line sits at y = bottom + 60.
void Arrange(CQuestComplete* q, const FrLaidOutRecord* laid) {
    const float w = laid->clientWidth, h = laid->clientHeight;
    float bars[4];
    GmCineBarHeights(w, h, bars);
    const float bottom = bars[1], top = bars[3];
    if (HFrame title = FrGetChild(q->frame, kGmQuestTitle)) {
        Vec2 size{};
        FrMeasure(&size, title, {w, 0});
        FrSetRect(title, {(w - size.x) / 2, h - top - 70 - size.y}, size);
    }
    if (HFrame reward = FrGetChild(q->frame, kGmQuestReward)) {
        Vec2 size{};
        FrMeasure(&size, reward, {w, 0});
        FrSetRect(reward, {(w - size.x) / 2, bottom + 60}, size);
    }
}

// Lines fade with kFrFadeDestroy, so once the fade ends they are gone and the check no longer
// finds them.
void OnTimer(CQuestComplete* q, uint32_t id) {
    switch (id) {
    case kTimerBanner:
        ReleaseBanner(q);
        break;
    case kTimerTitle:
    case kTimerReward:
        if (HFrame line = FrGetChild(q->frame, id == kTimerTitle ? kGmQuestTitle : kGmQuestReward))
            FrFade(line, 1.0f, 0.0f, 1.0f, kFrFadeDestroy);
        break;
    case kTimerCheck:
        // Re-armed every second while a banner or line remains. After that the window destroys
        // itself, and the next outcome makes a new one.
        if (q->banner || FrGetChild(q->frame, kGmQuestTitle) || FrGetChild(q->frame, kGmQuestReward))
            FrTimerSet(q->frame, kTimerCheck, 1.0f);
        else
            FrDestroy(q->frame);
        break;
    default:
        break;
    }
}

}  // namespace

const GmQuestServices* GmQuestGetServices() { return s_services; }
void GmQuestSetServices(const GmQuestServices* services) { s_services = services ? services : &kReal; }

// Picks the model file and sequence for an outcome, or returns false after logging. Item events
// have fixed choices. Location events need word3 in 1 to 3 and a map of type 2, 4 or 5. Tag events
// need a map of type 0 or 1 and a result bit.
bool GmQuestBanner(uint32_t event, uint32_t partyBit, uint32_t missionType, uint32_t word3, uint32_t word4,
                   uint32_t* fileId, uint32_t* sequence) {
    switch (event) {
    case kChCliEventQuestReward.code:
        *fileId = 301094, *sequence = 0x35E6AE29;
        return true;
    case kChCliEventAgentReward.code:
        *fileId = 301107, *sequence = 0x35E6AE29;
        return true;
    case kChCliEventEffectBit.code:
        *fileId = 293044, *sequence = 0xD08981E2;
        return true;
    case kChCliEventLocations.code: {
        if (word3 < 1 || word3 > 3) {
            LogPrintfA(2, "GmQuestCompleteProc(): mission outcome %u is not 1 to 3; ignored", word3);
            return false;
        }
        const bool party = partyBit != 0;
        if (party ? !(missionType == 2 || missionType == 4 || missionType == 5)
                  : !(missionType == 2 || missionType == 4 || missionType == 5)) {
            LogPrintfA(2, "GmQuestCompleteProc(): mission outcome on a map of type %u; ignored", missionType);
            return false;
        }
        *fileId = party ? 293044 : missionType == 2 ? 175190 : 229493;
        static const uint32_t kParty[3] = {0xEED59343, 0x36375250, 0x3000A470};
        static const uint32_t kSolo[3] = {0x31E4DA33, 0x36375250, 0x3000A470};
        *sequence = (party ? kParty : kSolo)[word3 - 1];
        return true;
    }
    case kChCliEventLocationTag.code: {
        if (missionType != 0 && missionType != 1) {
            LogPrintfA(2, "GmQuestCompleteProc(): match outcome on a map of type %u; ignored", missionType);
            return false;
        }
        // A party uses the bits of both words together. Solo play needs a bit in word4, and word3
        // only chooses the variant.
        if (partyBit) {
            const uint32_t both = word3 | word4;
            if (!(both & 3)) {
                LogPrintfA(2, "GmQuestCompleteProc(): match outcome without a result bit; ignored");
                return false;
            }
            *fileId = 293044;
            *sequence = both & 1 ? (both & 2 ? 0x36375250 : 0xEED59343) : 0xEFFC3528;
            return true;
        }
        if (!(word4 & 3)) {
            LogPrintfA(2, "GmQuestCompleteProc(): match outcome without a result bit; ignored");
            return false;
        }
        *fileId = 9179;
        *sequence = word4 & 1 ? (word3 & 2 ? 0xCB8A2E7F : 0xEED59343) : (word3 & 1 ? 0xB23844D1 : 0xEFFC3528);
        return true;
    }
    default:
        return false;
    }
}

// Builds the reward line, or returns null for no line. Entries are kGmQuestEntryWords apart, and
// only their first four words are read. Kind 4 is a summary that is accepted only as the sole
// entry. Any other list must hold only kinds 1 to 3.
const uint16_t* GmQuestRewardText(const uint32_t* entries, uint32_t count) {
    if (!count || !entries)
        return nullptr;
    for (uint32_t i = 0; i < count && count > 1; ++i)
        if (entries[i * kGmQuestEntryWords] == 4) {
            LogPrintfA(2, "GmQuestRewardText(): a reward summary among %u entries; no reward line", count);
            return nullptr;
        }
    // The text is chosen by which of b and c are non-zero. For example, a = 5, b = 0, c = 2 gives
    // 0xFD83 with a and c. An a of 0 gives fixed text whatever b and c hold.
    if (entries[0] == 4) {
        const uint32_t a = entries[1], b = entries[2], c = entries[3];
        if (!a)
            return TextEncodeString(0x3);
        if (b && c)
            return TextEncodeStringArgs(0xF16B, 1, a, 2, b, 3, c, 0);
        if (b)
            return TextEncodeStringArgs(0xF16A, 1, a, 2, b, 0);
        if (c)
            return TextEncodeStringArgs(0xFD83, 1, a, 2, c, 0);
        return TextEncodeStringArgs(0x4D5, 1, a, 0);
    }
    // Itemised rewards: kinds 1 to 3, each with its kind's name.
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t kind = entries[i * kGmQuestEntryWords];
        if (kind < 1 || kind > 3) {
            LogPrintfA(2, "GmQuestRewardText(): entry %u of %u has reward kind %u; no reward line", i, count, kind);
            return nullptr;
        }
    }
    // Starts from a heading and appends one formatted piece per entry, with its kind's name as
    // argument 10.
    const uint16_t* text = TextEncodeString(0x835F);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t* e = entries + i * kGmQuestEntryWords;
        text = TextEncodeAppend(text, 2);
        const uint16_t* kind = TextEncodeString(ConstCharRewardKindNameId(e[0]));
        text = TextEncodeConcat(text, TextEncodeStringArgs(0x835E, 1, e[1], 2, e[2], 3, e[3], 10, kind, 0));
    }
    return text;
}

// Handles the window's messages. Messages that arrive before create or after destroy find a null
// userData and go to the default procedure.
uintptr_t GmQuestCompleteProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->style |= 0x40;
        return FrDefProc(m, w, l);
    case kFrCodeFirstUse.code:
    case kFrCodeLastFrame.code:
        return FrDefProc(m, w, l);
    case kFrCodeCreate.code: {
        auto* q = new CQuestComplete;
        q->frame = m->frame;
        *m->userData = uintptr_t(q);
        FrMouseSetFlags(m->frame, 0, 0xFFFFFFFFu);
        // The range must stay the same as the one dispatched in the default case below, or
        // outcomes would arrive and be ignored, or never arrive.
        for (uint32_t code = kChCliEventQuestReward.code; code <= kChCliEventEffectBit.code; ++code)
            FrRegisterBroadcast(m->frame, code);
        // The banner moves on with the drawn time, before each render.
        FrRegisterBroadcast(m->frame, kFrCodeDrawUpdate);
        // Started at creation, so a window that never gets an outcome still goes away after a
        // second.
        FrTimerSet(m->frame, kTimerCheck, 1.0f);
        return 0;
    }
    default:
        break;
    }
    CQuestComplete* q = ObjectOf(m);
    if (!q)
        return FrDefProc(m, w, l);
    switch (m->code) {
    case kFrCodeDestroy.code:
        ReleaseBanner(q);
        // userData is zeroed after delete so that later messages fall through to the default
        // procedure.
        delete q;
        *m->userData = 0;
        return FrDefProc(m, w, l);
    case kFrCodeRender.code:
        RenderBanner(q);
        return 0;
    case kFrCodeDrawUpdate:
        if (q->banner)
            s_services->bannerAnimate(q->banner, *FrWParam(kFrEvtDrawUpdate, w), nullptr);
        return 0;
    case kFrCodeLaidOut.code:
        Arrange(q, FrWParam(kFrCodeLaidOut, w));
        return FrDefProc(m, w, l);
    case kFrCodeTimer.code:
        OnTimer(q, FrWParam(kFrCodeTimer, w)->id);
        return 0;
    default:
        if (m->code >= kChCliEventQuestReward.code && m->code <= kChCliEventEffectBit.code) {
            OnOutcome(q, m->code, w);
            return 0;
        }
        return FrDefProc(m, w, l);
    }
}

void GmViewShowOutcome(HFrame view, uint32_t code, uintptr_t record) {
    if (FrGetChild(view, kGmQuestChild))
        return;  // the window hears the event itself
    // Priority 6 applies to the window made here, not to one made elsewhere with the same child
    // id.
    HFrame window = FrCreate(view, 0x80, kGmQuestChild, GmQuestCompleteProc, 0, nullptr);
    FrSetPriority(window, 6);
    // The window registered for the outcomes after this broadcast began: it
    // is handed this one as a message of the same code.
    FrSendMessage(window, code, record, 0);
}
