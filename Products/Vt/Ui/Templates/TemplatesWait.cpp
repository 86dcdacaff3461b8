#include "Templates.h"
#include "EdError.h"
#include "UiCtlInstance.h"
#include "UiCtlTip.h"

// The blank panel over the template list while the store reads a kind's
// folder.

namespace {

class CWait : public UiClassWindow {
public:
    void OnCreate(const uintptr_t* create) override {
        const auto* data = reinterpret_cast<const uint32_t*>(create[0]);
        ASSERT(data && data[0] <= 1 && data[1] == 0);
        FrAddHandler(frame, UiCtlTipProc, 0);
    }
};

}  // namespace

uintptr_t TemplatesWaitProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code >= kFrFirstControlCode)
        return FrDefProc(m, w, l);
    return UiCtlInstance<CWait>(m, w, l);
}
