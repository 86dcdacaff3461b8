#pragma once
#include "CtlTextSelectable.h"
#include "FrApi.h"
#include "FrCodes.h"
#include <cstdint>

// Suggestion rows whose "encoded" suggestion is shown as it is: the row
// below gets no string to decode; the plain text arrives once the row is
// made, and the row tells its list as a decoded row does.
inline uintptr_t CtlTestPlainRow(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePreCreate.code) {
        FrCreateRecord* record = FrWParam(kFrCodePreCreate, w);
        *record->base = CtlTextSelectableProc;
        *record->baseUserData = 0;
        return 0;
    }
    if (m->code == kFrCodeCreate.code)
        *m->userData = *FrWParam(kFrCodeCreate, w);  // the suggestion
    if (m->code == kFrCodeDestroy.code)
        *m->userData = 0;
    uintptr_t result = FrDefProc(m, w, l);
    if (m->code == kFrCodeCreated.code && m->userData) {
        // The suggestion's words, shown as they are.
        FrSend(m->frame, kCtlRowSetPlain, reinterpret_cast<const wchar_t*>(*m->userData));
        FrNotify(m->frame, kCtlRowNotifyDecoded, 0);
    }
    return result;
}
