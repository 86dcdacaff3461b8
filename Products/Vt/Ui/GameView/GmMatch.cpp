/*
 * Shows a match's teams when play starts on a mission map of type 3, 12 or 16 with more than one
 * team. Each team gets a panel holding its name, kind text, rank line and a figure in its colours.
 * Panels are sorted by order, placed on a circle, and each fades in after a staggered delay, stays
 * ten seconds, then fades out and destroys itself. The window destroys itself when its last panel
 * goes. Reads go through s so tests can replace them.
 */
#include "GmMatch.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>
#include "ConstColor.h"
#include "ConstMission.h"
#include "Cps.h"
#include "CtlText.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTime.h"
#include "FrTimer.h"
#include "GmDoll.h"
#include "MsCli.h"
#include "TextApi.h"
#include "UiCtlInstance.h"
#include "UiTip.h"

namespace {

constexpr float kFigureSize = 96, kPanelWidth = 300, kPanelHeight = 96;
constexpr float kTextLeft = 100, kTextGap = 4;
constexpr float kFirstDelay = 2.0f, kDelayStep = 0.2f;
constexpr float kFadeIn = 1.0f, kShown = 10.0f, kFadeOut = 0.5f;
constexpr float kFullTurn = 6.2831855f;
constexpr uint32_t kFadeKeep = 0, kFadeDestroy = 1;
constexpr uint32_t kNameFont = 8, kKindFont = 7, kLineFont = 0;
constexpr uint32_t kHiddenParts = 0xFFFFFF7Fu;  // every part but the one the figure wears its colours on
constexpr uint32_t kTextLineMatch = 0x213, kTextLineType16 = 0xF132, kTextNumber = 4, kTextUnranked = 0x219;
// Used in the rank line when the team's second value is 0.
constexpr uint32_t kDefaultSecond = 1000;
constexpr uint32_t kMapTypeLine16 = 16;

// ---- the real map client ----

void RealListTeams(Array<uint32_t>* out) { MsCliListTeamIndexes(out); }
int32_t RealKind(uint32_t team) { return int32_t(MsCliGetAgentTeam(team)); }
// Map ids outside the mission table give type 0, which neither GmMatchStart nor the line choice
// accepts.
uint32_t RealMapType() {
    const uint32_t map = MsCliGetMapId();
    return map < ConstMissionTable().Count() ? ConstMissionGet(map)->type : 0;
}
const GmMatchServices kReal = {RealListTeams,     MsCliGetTeamDisplayName, MsCliGetTeamValueA, MsCliGetTeamValueB,
                               RealKind,          MsCliGetTeamColour,      MsCliGetTeamEmblem, RealMapType};
const GmMatchServices* s = &kReal;

// ---- a team's panel ----

class CMatchTeamPanel : public UiClassWindow {
public:
    // The team is the panel's child id, set by the window. The delay is read through the pointer
    // during creation.
    void OnCreate(const uintptr_t* create) override {
        const float delay = create[0] ? *reinterpret_cast<const float*>(create[0]) : 0;
        const uint32_t team = uint32_t(FrGetChildId(frame));
        Text(kGmMatchPanelName, 0x100, kNameFont, s->name(team));
        if (const uint32_t kind = GmMatchKindTextId(s->kind(team)))
            Text(kGmMatchPanelKind, 0x80100, kKindFont, TextEncodeString(kind));
        const uint32_t order = s->order(team), second = s->second(team);
        // A zero order shows the unranked text instead of a number.
        const uint16_t* rank = order ? TextEncodeStringArgs(kTextNumber, 1, order, 0) : TextEncodeString(kTextUnranked);
        const uint32_t line = s->mapType() == kMapTypeLine16 ? kTextLineType16 : kTextLineMatch;
        Text(kGmMatchPanelLine, 0x100, kLineFont,
             TextEncodeStringArgs(line, 10, rank, 1, second ? second : kDefaultSecond, 0));
        MakeFigure(team);
        FrSetAlpha(frame, 0);
        // Each time step passes the panel's alpha to the figure, so the figure fades with the
        // panel.
        FrRegisterBroadcast(frame, kFrCodeTimeStep);
        FrTimerSet(frame, kGmMatchTimerShow, delay);
    }
    // The show timer fades in over kFadeIn and arms the hide timer. The hide timer fades out over
    // kFadeOut and destroys the panel.
    void OnTimer(const FrTimerMsg* timer) override {
        if (timer->id == kGmMatchTimerShow) {
            FrFade(frame, 0, 1, kFadeIn, kFadeKeep);
            FrTimerSet(frame, kGmMatchTimerHide, kShown);
        } else if (timer->id == kGmMatchTimerHide) {
            FrFade(frame, 1, 0, kFadeOut, kFadeDestroy);
        }
    }
    void OnTimeStep(const FrTimeStepRecord*) override {
        const float opacity = FrGetAlpha(frame);
        if (HFrame figure = FrGetChild(frame, kGmMatchPanelFigure))
            FrSend(figure, kGmDollSetOpacity, &opacity);
    }
    void OnMeasure(const FrMeasureRecord* m) override { *m->size = {kPanelWidth, kPanelHeight}; }
    // The texts right of the figure from the top down, the name at most two
    // lines high.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        // Starting at top 96: a name 20 high gets 76 to 96, and a kind 16 high then gets 56 to 72
        // after the 4 gap.
        const float width = std::max(0.0f, r->clientWidth - kTextLeft);
        float top = kPanelHeight;
        for (int32_t id : {kGmMatchPanelName, kGmMatchPanelKind, kGmMatchPanelLine}) {
            HFrame text = FrGetChild(frame, id);
            if (!text)
                continue;
            Vec2 size = {0, 0};
            FrMeasure(&size, text, {width, 0});
            if (id == kGmMatchPanelName)
                size.y = std::min(size.y, 2 * FrGetFontHeight(text));
            if (id != kGmMatchPanelName)
                top -= kTextGap;
            FrSetRect(text, {kTextLeft, top - size.y}, {width, size.y});
            top -= size.y;
        }
        if (HFrame figure = FrGetChild(frame, kGmMatchPanelFigure))
            FrSetRect(figure, {0, 0}, {kFigureSize, kFigureSize});
    }

private:
    void Text(int32_t id, uint32_t style, uint32_t font, const uint16_t* text) {
        HFrame child = FrCreate(frame, style, id, CtlTextProc, uintptr_t(text), nullptr);
        FrSetFont(child, font);
    }
    // The figure wears the team's colours: its glow in the team's first
    // colour, its cape the team's emblem.
    void MakeFigure(uint32_t team) {
        HFrame figure = FrCreate(frame, 0xF100, kGmMatchPanelFigure, GmDollProc, 0, nullptr);
        FrMouseSetFlags(figure, 0, 0xFFFFFFFFu);
        FrSend(figure, kGmDollSetPartMask, kHiddenParts);
        uint32_t primary = 0;
        ConstColorTeamPrimary(&primary, s->colour(team));
        // The packed colour is split into four bytes, lowest byte first.
        GmDollColour colour = {{uint8_t(primary), uint8_t(primary >> 8), uint8_t(primary >> 16), uint8_t(primary >> 24)},
                               1};
        FrSend(figure, kGmDollSetColour, &colour);
        // The team's emblem comes as the cape record's seven words.
        static_assert(sizeof(CompositeCapeRecord) == 7 * sizeof(uint32_t));
        // A null emblem sends a null cape; otherwise its seven words are copied into a local
        // record.
        CompositeCapeRecord cape{};
        const uint32_t* emblem = s->emblem(team);
        if (emblem)
            std::memcpy(&cape, emblem, sizeof cape);
        FrSend(figure, kGmDollSetCape, emblem ? &cape : nullptr);
        const GmDollPose pose = {1, 1};
        FrSend(figure, kGmDollSetPose, &pose);
        const float invisible = 0;
        FrSend(figure, kGmDollSetOpacity, &invisible);
    }
};

// ---- the window ----

class CMatchWindow : public UiClassWindow {
public:
    // The count of panels made, used as the circle's divisor instead of the current child count.
    uint32_t created = 0;  // the circle keeps its places as panels go

    void OnCreate(const uintptr_t* create) override {
        FrMouseSetFlags(frame, 0, 0xFFFFFFFFu);
        const auto* list = reinterpret_cast<const GmMatchTeams*>(create[0]);
        if (!list || !list->count)
            return;
        std::vector<std::pair<uint32_t, uint32_t>> order;
        for (uint32_t i = 0; i < list->count; ++i)
            order.push_back({GmMatchOrderKey(s->order(list->teams[i])), list->teams[i]});
        // GmMatchOrderKey sends unranked teams last; the stable sort keeps list order among equal
        // keys.
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        const uint32_t n = list->count;
        float delay = kFirstDelay;
        // For example, four teams wait 2.0, 2.2, 2.4 and 2.6 seconds, while two teams both wait
        // 2.0.
        const float delayStep = n > 2 ? kDelayStep : 0;
        for (const auto& entry : order) {
            FrCreate(frame, 0x100, int32_t(entry.second), GmMatchTeamPanelProc, uintptr_t(&delay), nullptr);
            delay += delayStep;
        }
        created = n;
    }
    // The last panel going ends the window.
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->code != kFrNotifyDestroyed.code)
            return;
        // Ends the window with a zero-length destroying fade once the first and last children are
        // the same frame.
        if (FrGetChildByOrder(frame, kFrFirstChild, 0) == FrGetChildByOrder(frame, kFrLastChild, 0))
            FrFade(frame, 0, 0, 0, kFadeDestroy);
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        uint32_t i = 0;
        for (HFrame c = FrGetChildByOrder(frame, kFrFirstChild, 0); c;
             c = FrGetChildByOrder(frame, kFrNextChild, c), ++i) {
            Vec2 size = {0, 0};
            FrMeasure(&size, c, {0, 0});
            // Children are numbered in child order; each is centred on its point of the circle.
            const GmMatchPlace centre = GmMatchPanelCentre(i, created, r->clientWidth, r->clientHeight);
            FrSetRect(c, {centre.x - size.x / 2, centre.y - size.y / 2}, size);
        }
    }
};

}  // namespace

const GmMatchServices* GmMatchGetServices() { return s; }
void GmMatchSetServices(const GmMatchServices* services) { s = services ? services : &kReal; }

// Returns 0 and creates nothing unless missionMap is 1, the map type is 3, 12 or 16, and more than
// one team is listed. The team list is read during window creation and freed afterwards.
HFrame GmMatchStart(HFrame view, uint32_t missionMap) {
    const uint32_t type = s->mapType();
    if (missionMap != 1 || (type != 3 && type != 12 && type != 16))
        return 0;
    Array<uint32_t> teams;
    s->listTeams(&teams);
    HFrame window = 0;
    if (teams.Count() > 1) {
        const GmMatchTeams list = {teams.Data(), teams.Count()};
        window = FrCreate(view, kGmMatchStyle, kGmMatchChild, GmMatchWindowProc, uintptr_t(&list), nullptr);
    }
    teams.Free();
    return window;
}

// Kinds 0 to 4 each have a text, 5 and 6 share one, and -2 has its own. Any other kind gives 0, so
// the panel shows no kind line.
uint32_t GmMatchKindTextId(int32_t kind) {
    static const uint32_t kTexts[5] = {0xA10, 0xA14, 0xA12, 0xA15, 0xA13};
    if (kind >= 0 && kind <= 4)
        return kTexts[kind];
    if (kind == 5 || kind == 6)
        return 0xA11;
    return kind == -2 ? 0xA0F : 0;
}

// Maps order 0 to the largest key, so unranked teams sort after every ranked one.
uint32_t GmMatchOrderKey(uint32_t order) { return order ? order : 0xFFFFFFFFu; }

// 2 or fewer teams give 100, 3 or 4 give 200, and more give 240.
float GmMatchRadius(uint32_t count) { return count <= 2 ? 100.0f : count <= 4 ? 200.0f : 240.0f; }

// Index 0 sits at angle 0, offset (0, radius) from the centre. For four teams the offsets go
// (0,200), (200,0), (0,-200), (-200,0).
GmMatchPlace GmMatchPanelCentre(uint32_t index, uint32_t count, float width, float height) {
    const float angle = kFullTurn / float(count) * float(index), radius = GmMatchRadius(count);
    return {width / 2 + radius * sinf(angle), height / 2 + radius * cosf(angle)};
}

uintptr_t GmMatchWindowProc(const FrMessage* m, uintptr_t w, uintptr_t l) { return UiCtlInstance<CMatchWindow>(m, w, l); }

// kFrCodePreCreate goes to the tip handler before the panel instance handles later messages.
uintptr_t GmMatchTeamPanelProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePreCreate.code) {
        FrAnswerTipProc(m, w);
        return 0;
    }
    return UiCtlInstance<CMatchTeamPanel>(m, w, l);
}
