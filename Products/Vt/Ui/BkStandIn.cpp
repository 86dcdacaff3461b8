#include "BkArt.h"
#include "BkContext.h"
#include "FrApi.h"

// A stand-in view of the cipher book until its own view exists: it loads
// its kind's art, as every view does on create, and shows nothing.

static uintptr_t StandIn(const FrMessage* m, uintptr_t w, uintptr_t l, uint32_t kind) {
    if (m->code == kFrCodeCreate)
        BkArtLoad(kind);
    return FrDefProc(m, w, l);
}

uintptr_t BkStandInCipherProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    return StandIn(m, w, l, kBookKindCipher);
}
