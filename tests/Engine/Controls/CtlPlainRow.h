#pragma once
#include "CtlTextSelectable.h"
#include "FrApi.h"
#include <cstdint>

// Suggestion rows whose "encoded" suggestion is shown as it is: the row
// below gets no string to decode; the plain text arrives once the row is
// made, and the row tells its list as a decoded row does.
inline uintptr_t CtlTestPlainRow(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePreCreate) {
        auto* record = reinterpret_cast<FrCreateRecord*>(w);
        *record->base = CtlTextSelectableProc;
        *record->baseUserData = 0;
        return 0;
    }
    if (m->code == kFrCodeCreate)
        *m->userData = *reinterpret_cast<const uintptr_t*>(w);  // the suggestion
    if (m->code == kFrCodeDestroy)
        *m->userData = 0;
    uintptr_t result = FrDefProc(m, w, l);
    if (m->code == kFrCodeCreated && m->userData) {
        FrSendMessage(m->frame, kCtlRowSetPlain, *m->userData, 0);
        FrNotifyParent(m->frame, kCtlRowNotifyDecoded, 0, 0);
    }
    return result;
}
