#include "UiRootLocal.h"
#include "UiCtlInstance.h"
#include "Log.h"
#include "Array.h"

// The screens that have not come yet stand in as class windows that keep
// what they were told, so that the screen manager's moves can be followed
// in the client and driven by hand.

namespace {
class CStandIn;
// The live stand-ins, for the calls that reach one by its frame.
Array<CStandIn*> s_live;

class CStandIn : public UiClassWindow {
public:
    void OnCreate(const uintptr_t*) override {
        s_live.Add(this);
        LogPrintfA(3, "UiShell: stand-in screen %d shown", FrGetChildId(frame));
    }
    void OnDestroy() override {
        for (uint32_t i = 0; i < s_live.Count(); ++i)
            if (s_live[i] == this) {
                s_live[i] = s_live[s_live.Count() - 1];
                s_live.SetCount(s_live.Count() - 1);
                break;
            }
        if (!s_live.Count())
            s_live.Free();
    }
    void Keep(uint32_t code) {
        codes[count % kKept] = code;
        ++count;
    }
    static constexpr uint32_t kKept = 16;
    uint32_t codes[kKept] = {};
    uint32_t count = 0;
};
}  // namespace

uintptr_t UiStandInScreenProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam) {
    if (message->code < kFrFirstControlCode)
        return UiCtlInstance<CStandIn>(message, wparam, lparam);
    UiCtlInstanceGetObject<CStandIn>(message)->Keep(message->code);
    LogPrintfA(3, "UiShell: stand-in screen %d got code %u", FrGetChildId(message->frame), message->code);
    return 0;
}

static CStandIn* Find(HFrame screen) {
    for (CStandIn* s : s_live)
        if (s->frame == screen)
            return s;
    ASSERT(!"not a stand-in screen");
    return nullptr;
}

uint32_t UiStandInGetCodes(HFrame screen, uint32_t* codes, uint32_t capacity) {
    const CStandIn* s = Find(screen);
    uint32_t kept = s->count < CStandIn::kKept ? s->count : CStandIn::kKept;
    uint32_t first = s->count - kept;
    for (uint32_t i = 0; i < kept && i < capacity; ++i)
        codes[i] = s->codes[(first + i) % CStandIn::kKept];
    return kept;
}

void UiStandInCheck(HFrame screen) { Find(screen); }
