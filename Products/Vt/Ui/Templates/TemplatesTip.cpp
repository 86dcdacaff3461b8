#include "Templates.h"
#include "EdError.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "UiCtlInstance.h"
#include "UiCtlTip.h"

// The tooltip of a template in the list: a small summary of it, checked
// against the list's agent.

namespace {

class CTip : public UiClassWindow {
public:
    void OnCreate(const uintptr_t* create) override {
        const auto* data = reinterpret_cast<const uint32_t*>(create[0]);
        ASSERT(data && data[0]);
        FrMouseSetFlags(frame, 0, 0xFFFFFFFFu);
        FrAddHandler(frame, UiCtlTipProc, 0);
        HFrame summary = FrCreate(frame, 0x2280, 0, TemplatesSummaryProc, 0, nullptr);
        FrSend(summary, kTemplatesSummarySetAgent, data[1]);
        FrSend(summary, kTemplatesSummarySetEntry, data[0]);
    }
    void OnMeasure(const FrMeasureRecord* m) override { FrGetChildRect(frame, m); }
};

}  // namespace

uintptr_t TemplatesTipProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code >= kFrFirstControlCode)
        return FrDefProc(m, w, l);
    return UiCtlInstance<CTip>(m, w, l);
}
