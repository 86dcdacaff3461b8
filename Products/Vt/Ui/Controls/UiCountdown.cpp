#include "UiCountdown.h"
#include "FrCodes.h"
#include "UiCtlDialog.h"
#include "DlgMsg.h"
#include "EdError.h"
#include "FrTimer.h"
#include "Mem.h"
#include "TextApi.h"
#include <cmath>

// The dialog's record lives in its own user-data word; the message box body
// below it keeps its word in the record's second slot, so that both
// procedures own a word of their own on one chain entry.

namespace {

constexpr const char* kSource = "UiCountdown";
constexpr uint32_t kTextCountdown = 1416;
constexpr uint32_t kStyleBits = 0x14000;

struct Record {
    uint16_t* text;       // a copy of the message, owned by the dialog
    uintptr_t bodyWord;  // the message box body's user-data word
};

uint16_t* CopyEncoded(const uint16_t* text) {
    if (!text)
        return nullptr;
    uint32_t length = 0;
    while (text[length])
        ++length;
    auto* copy = static_cast<uint16_t*>(MemAlloc((length + 1) * sizeof(uint16_t), 0, kSource, 40));
    for (uint32_t i = 0; i <= length; ++i)
        copy[i] = text[i];
    return copy;
}

Record* RecordOf(const FrMessage* m) {
    return m->userData ? reinterpret_cast<Record*>(*m->userData) : nullptr;
}

uintptr_t PassToBody(const FrMessage* m, uintptr_t w, uintptr_t l) {
    Record* record = RecordOf(m);
    if (!record)
        return UiCtlMsgBoxProc(m, w, l);
    FrMessage moved = *m;
    moved.userData = &record->bodyWord;
    return UiCtlMsgBoxProc(&moved, w, l);
}

void Tick(const FrMessage* m, const FrTimerMsg* timer) {
    Record* record = RecordOf(m);
    ASSERT_AS(record, kSource);
    const uint32_t n = timer->id;
    float rounded = std::floor(timer->elapsed + 0.5f);
    uint32_t a = rounded <= 0 ? 0 : rounded >= float(n) ? n : uint32_t(rounded);
    const uint16_t* text = record->text ? TextEncodeStringArgs(kTextCountdown, 10, record->text, 1, n - a, 0)
                                        : TextEncodeStringArgs(kTextCountdown, 1, n - a, 0);
    HFrame dialog = m->frame;
    FrSend(dialog, kDlgMsgSetText, text);
    if (a >= n) {
        FrNotify(dialog, kUiCountdownTimedOut);
        if (FrIsValid(dialog) && !FrIsDestroying(dialog))
            FrDestroy(dialog);
        return;
    }
    FrTimerSet(dialog, n - a, 1.0f);
}

}  // namespace

void UiCountdownStart(HFrame dialog, uint32_t seconds) { FrTimerSet(dialog, seconds, 0.0f); }

uintptr_t UiCountdownProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->style |= kStyleBits;
        return UiCtlMsgBoxProc(m, w, l);
    case kFrCodeCreate.code: {
        // The creation parameter is this entry's initial word: the record
        // takes its place, and the body's word starts as the same text.
        auto* record = static_cast<Record*>(MemAlloc(sizeof(Record), kMemZero, kSource, 115));
        const uintptr_t initial = *FrWParam(kFrCodeCreate, w);
        ASSERT_AS(record, kSource);
        record->text = CopyEncoded(reinterpret_cast<const uint16_t*>(initial));
        record->bodyWord = initial;
        *m->userData = reinterpret_cast<uintptr_t>(record);
        return PassToBody(m, w, l);
    }
    case kFrCodeTimer.code:
        Tick(m, FrWParam(kFrCodeTimer, w));
        return 0;
    case kFrCodeDestroy.code: {
        uintptr_t result = PassToBody(m, w, l);
        Record* record = RecordOf(m);
        ASSERT_AS(record, kSource);
        MemFree(record->text);
        MemFree(record);
        *m->userData = 0;
        return result;
    }
    default:
        return PassToBody(m, w, l);
    }
}
