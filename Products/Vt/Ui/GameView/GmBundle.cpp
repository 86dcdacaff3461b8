/*
 * Runs the game view's bundle button as a UiClassWindow instance. CBundle creates a disabled,
 * fully transparent button child and subscribes its frame to the character client's main-item set
 * and cleared broadcasts. It also shows the button at once if the controlled character already has
 * a bundle. GmBundleProc passes those broadcasts to CBundle::Show only when they name the
 * controlled agent, swallows every other control code, and hands everything else to UiCtlInstance.
 * Character queries and the drop go through the file-wide services pointer s, which
 * GmBundleSetServices replaces.
 */
#include "GmBundle.h"
#include "ChCli.h"
#include "ChCliCommand.h"
#include "CtlButton.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlInstance.h"

namespace {

constexpr uint32_t kButtonStyle = 0x20380, kTextDrop = 762;
constexpr float kFadeSeconds = 0.15f;

uint32_t Controlled() { return ChCliGetControlledAgentId(); }
uint32_t AgentBundle(uint32_t agent) { return agent ? ChCliGetAgentMainItem(agent) : 0; }
const GmBundleServices kReal = {Controlled, AgentBundle, ChCliSend34};
// Every call site reads through s, so a table installed by GmBundleSetServices takes effect both
// in the proc and in a CBundle that already exists.
const GmBundleServices* s = &kReal;

class CBundle : public UiClassWindow {
public:
    void OnCreate(const uintptr_t*) override {
        FrMouseSetFlags(frame, 0, 0xFFFFFFFFu);
        HFrame button = FrCreate(frame, kButtonStyle, kGmBundleChildButton, UiCtlButtonProc,
                                 uintptr_t(TextEncodeString(kTextDrop)), nullptr);
        FrEnable(button, 0);
        FrSetAlpha(button, 0);
        FrRegisterBroadcast(frame, kChCliEventMainItemSet.code);
        FrRegisterBroadcast(frame, kChCliEventMainItemCleared.code);
        // A character that already carries a bundle sees the button at once.
        Show(s->agentBundle(s->controlledAgent()));
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId == kGmBundleChildButton && n->code == kCtlBtnNotifyClicked.code)
            s->dropBundle();
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        if (HFrame button = FrGetChild(frame, kGmBundleChildButton))
            FrSetRect(button, {0, 0}, {r->clientWidth, r->clientHeight});
    }
    void OnMeasure(const FrMeasureRecord* m) override {
        Vec2 size{};
        FrMeasure(&size, FrGetChild(frame, kGmBundleChildButton), {0, 0});
        // Width is the larger of the offered width and the button's own measure, so the button
        // stretches to fill but never drops below its natural width; the height is always the
        // button's.
        m->size->x = m->availableWidth > size.x ? m->availableWidth : size.x;
        m->size->y = size.y;
    }

    void Show(uint32_t bundle) {
        HFrame button = FrGetChild(frame, kGmBundleChildButton);
        if (!shown && bundle) {
            FrEnable(button, 1);
            FrFade(button, 0, 1, kFadeSeconds, 0);
        } else if (shown && !bundle) {
            FrEnable(button, 0);
            FrFade(button, 1, 0, kFadeSeconds, 0);
        }
        // shown keeps the item id itself, so a change from one bundle straight to another (both
        // nonzero) neither fades again nor toggles enabling.
        shown = bundle;
    }

    uint32_t shown = 0;
};

}  // namespace

uintptr_t GmBundleProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kChCliEventMainItemSet.code || m->code == kChCliEventMainItemCleared.code) {
        // The set carries {agent, item}, the clear {agent}.
        const ChCliMainItemEvent* set =
            m->code == kChCliEventMainItemSet.code ? FrWParam(kChCliEventMainItemSet, w) : nullptr;
        const AgentId* cleared = m->code == kChCliEventMainItemCleared.code ? FrWParam(kChCliEventMainItemCleared, w) : nullptr;
        const AgentId agent = set ? set->agent : cleared ? *cleared : 0;
        if (agent && agent == s->controlledAgent())
            UiCtlInstanceGetObject<CBundle>(m)->Show(set ? set->item : 0);
        return 0;
    }
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CBundle>(m, w, l);
}

void GmBundleSetServices(const GmBundleServices* services) { s = services ? services : &kReal; }
