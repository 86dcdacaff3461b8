/*
 * Builds one category of the credits from a credits table line: a title and a subtitle child when
 * their text ids are not kNoText, then name children filled from two names texts that are decoded
 * asynchronously. OnCreate stores both names text ids and starts decoding. OnTextDecoded routes
 * each result by its slot to CreditsCategorySetNames, which creates, relabels or destroys name
 * children, and then requests layout. OnSizeChanged and Measure walk the children in the same
 * order: title, subtitle and single names stacked, then the pair names split into a left and a
 * right column.
 */
#include "Credits.h"
#include "ConstChapter.h"
#include "CtlText.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "TextApi.h"
#include "UiCtlInstance.h"
#include <string_view>

namespace {

// Text id used as the "no text" sentinel: a table entry equal to it creates no child and decodes
// nothing.
constexpr uint32_t kNoText = 100298;
constexpr uint32_t kTextFlags = 64;
// Answers 1 when the category has a single-column names text.

uintptr_t CreditsText(const FrMessage* m, uintptr_t w, uintptr_t l, uint32_t font, const float (&insets)[4]) {
    switch (m->code) {
    case kFrCodePreCreate.code: {
        auto* record = FrWParam(kFrCodePreCreate, w);
        *record->base = CtlTextProc;
        *record->style |= kCtlTextOneLine;
        return 0;
    }
    case kFrCodeCreated.code:
        FrSetFont(m->frame, font);
        FrSend(m->frame, kCtlTextSetEffects, kTextFlags);
        break;
    case kFrCodeInsets.code: {
        float* out = FrLParam(kFrCodeInsets, l);
        for (int i = 0; i < 4; ++i)
            out[i] = insets[i];
        return 0;
    }
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

class CCreditsCategoryFrame : public UiClassWindow {
public:
    uint32_t singleText = kNoText;
    uint32_t pairText = kNoText;

    void OnCreate(const uintptr_t* create) override {
        // create[0] is the CCreditsLine pointer given as creation data; textIds holds the title,
        // subtitle, single names and pair names ids, in that order.
        const auto* line = reinterpret_cast<const ConstChapter::CCreditsLine*>(create[0]);
        ASSERT(line);
        singleText = line->textIds[2];
        pairText = line->textIds[3];
        if (line->textIds[0] != kNoText)
            FrCreate(frame, 0x300, kCreditsTitle, CreditsTitleProc, uintptr_t(TextEncodeString(line->textIds[0])),
                     nullptr);
        if (line->textIds[1] != kNoText)
            FrCreate(frame, 0x300, kCreditsSubtitle, CreditsSubtitleProc,
                     uintptr_t(TextEncodeString(line->textIds[1])), nullptr);
        FrMouseSetFlags(frame, 0, 0xFFFFFFFFu);
        CreditsCategoryDecode();
        FrRegisterBroadcast(frame, kFrCodeLanguage);
    }
    void CreditsCategoryDecode() {
        if (singleText != kNoText)
            FrDecodeText(frame, TextEncodeString(singleText), kCreditsSingleFirst);
        if (pairText != kNoText)
            FrDecodeText(frame, TextEncodeString(pairText), kCreditsPairFirst);
    }
    void OnTextDecoded(const FrDecodedText* decoded) override {
        if (decoded->slot == uint32_t(kCreditsSingleFirst))
            CreditsCategorySetNames(frame, decoded->text, kCreditsSingleFirst, kCreditsSingleLimit);
        else if (decoded->slot == uint32_t(kCreditsPairFirst))
            CreditsCategorySetNames(frame, decoded->text, kCreditsPairFirst, kCreditsPairLimit);
        else
            ASSERT(!"a credits category decodes only its two names texts");
        // Name children may have been added or removed, so the cached size is dropped before
        // layout is requested.
        FrInvalidateSize(frame);
        FrRequestLayout(frame);
    }
    // The single-column names under the title and subtitle, centred; the
    // two columns below them, face to face across the middle.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        // Walks ids from the title on: a missing title or subtitle is skipped, but the first
        // missing single name ends the walk, so single names must have consecutive ids from
        // kCreditsSingleFirst.
        for (int32_t id = kCreditsTitle; id < kCreditsSingleLimit; ++id) {
            HFrame child = FrGetChild(frame, id);
            if (!child) {
                if (id >= kCreditsSingleFirst)
                    break;
                continue;
            }
            FrDock(child, 0x112, &rect, nullptr);
        }
        // rect has been passed to each FrDock above, and half its width becomes the split; a width
        // of 400 puts left.x1 and right.x0 at 200.
        const float middle = (rect.x1 - rect.x0) / 2;
        FrRect left = rect, right = rect;
        left.x1 = middle;
        right.x0 = middle;
        // Odd ids from kCreditsPairFirst go to the left column and the following even ids to the
        // right, each walk stopping at its first missing child.
        for (int32_t id = kCreditsPairFirst; HFrame child = FrGetChild(frame, id); id += 2)
            FrDock(child, 0x118, &left, nullptr);
        for (int32_t id = kCreditsPairFirst + 1; HFrame child = FrGetChild(frame, id); id += 2)
            FrDock(child, 0x114, &right, nullptr);
    }
    void Measure(const FrMeasureRecord* m) {
        Vec2 total = *m->size;
        FrRect rect = {0, 0, m->availableWidth, m->availableHeight};
        for (int32_t id = kCreditsTitle; id < kCreditsSingleLimit; ++id) {
            HFrame child = FrGetChild(frame, id);
            if (!child) {
                if (id >= kCreditsSingleFirst)
                    break;
                continue;
            }
            FrDockMeasure(child, 0x112, &rect, &total, nullptr);
        }
        FrRect left = rect, right = rect;
        Vec2 l = {0, 0}, r = {0, 0};
        for (int32_t id = kCreditsPairFirst; HFrame child = FrGetChild(frame, id); id += 2)
            FrDockMeasure(child, 0x118, &left, &l, nullptr);
        for (int32_t id = kCreditsPairFirst + 1; HFrame child = FrGetChild(frame, id); id += 2)
            FrDockMeasure(child, 0x114, &right, &r, nullptr);
        // The columns stand side by side, so height grows by the taller one and width is at least
        // their sum; with l = (120, 60) and r = (100, 80), height grows by 80 and width becomes at
        // least 220.
        total.y += l.y > r.y ? l.y : r.y;
        total.x = total.x > l.x + r.x ? total.x : l.x + r.x;
        *m->size = total;
    }
};

constexpr float kTitleInsets[4] = {0, 16, 0, 64};
constexpr float kSubtitleInsets[4] = {0, 8, 0, 32};
constexpr float kNameInsets[4] = {4, 4, 4, 4};

}  // namespace

// Splits text at ";", skipping empty names, and gives each name in turn to the child ids from
// first, creating missing children; children after the last name are destroyed up to the first
// gap. For "Ann;;Bob;" with first kCreditsSingleFirst, ids 2 and 3 get Ann and Bob and any child
// from id 4 on is removed.
void CreditsCategorySetNames(HFrame category, const wchar_t* text, int32_t first, int32_t limit) {
    ASSERT(text && first < limit);
    int32_t id = first;
    bool firstName = true;
    const wchar_t* p = text;
    while (*p) {
        while (*p == L';')
            ++p;
        if (!*p)
            break;
        const wchar_t* end = p;
        while (*end && *end != L';')
            ++end;
        // A two-column list of one name, in a category without a
        // single-column list, shows it centred as that list would.
        if (firstName && !*end && first == kCreditsPairFirst && FrSend(category, kCreditsCategoryHasSingleText) == 0) {
            id = kCreditsSingleFirst;
            limit = kCreditsSingleLimit;
        }
        firstName = false;
        ASSERT(id < limit);
        HFrame child = FrGetChild(category, id);
        if (!child)
            child = FrCreate(category, 0, id, CreditsNameProc, 0, nullptr);
        const std::wstring_view name(p, size_t(end - p));
        // Each name is cut to 255 characters so it fits the buffer with its terminating zero.
        wchar_t buffer[256];
        const size_t n = name.size() < 255 ? name.size() : 255;
        name.copy(buffer, n);
        buffer[n] = 0;
        CtlTextSetPlainText(child, buffer);
        ++id;
        p = end;
    }
    for (; id < limit; ++id) {
        HFrame child = FrGetChild(category, id);
        if (!child)
            break;
        FrDestroy(child);
    }
}

// Measure runs after FrDefProc, so the category adds its children to the default size and returns
// the default result.
uintptr_t CreditsCategoryProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeMeasure.code: {
        uintptr_t result = FrDefProc(m, w, l);
        UiCtlInstanceGetObject<CCreditsCategoryFrame>(m)->Measure(FrWParam(kFrCodeMeasure, w));
        return result;
    }
    // The language broadcast decodes both names texts again, so the names follow the new language.
    case kFrCodeLanguage:
        UiCtlInstanceGetObject<CCreditsCategoryFrame>(m)->CreditsCategoryDecode();
        return FrDefProc(m, w, l);
    case kCreditsCategoryHasSingleText.code:
        return UiCtlInstanceGetObject<CCreditsCategoryFrame>(m)->singleText != kNoText ? 1 : 0;
    default:
        return UiCtlInstance<CCreditsCategoryFrame>(m, w, l);
    }
}

uintptr_t CreditsTitleProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    return CreditsText(m, w, l, 9, kTitleInsets);
}

uintptr_t CreditsSubtitleProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    return CreditsText(m, w, l, 8, kSubtitleInsets);
}

uintptr_t CreditsNameProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    return CreditsText(m, w, l, 0, kNameInsets);
}
