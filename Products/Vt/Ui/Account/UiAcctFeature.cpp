/*
 * Maps account counter ids to five interface kinds through one table whose row index is the kind,
 * and sums each kind's unused counts from the account client. Kind lookup, remaining count and
 * name id all read that table, so changing a row changes all three answers at once.
 */
#include "UiAcctFeature.h"
#include "AcctCliApi.h"
#include "ConstAccount.h"
#include "EdError.h"
#include <iterator>

namespace {

// The first counter names the kind; the second, when not 0, is summed in.
struct Kind {
    uint32_t counters[2];
};

constexpr Kind kKinds[] = {
    {{5, 0}},
    {{36, 0}},
    {{4, 0}},
    {{2, 44}},
    {{3, 45}},
};
static_assert(std::size(kKinds) == kUiAccountFeatureKindCount);

}  // namespace

uint32_t UiAccountFeatureKindOf(uint32_t counter) {
    for (uint32_t kind = 0; kind < kUiAccountFeatureKindCount; ++kind)
        for (uint32_t c : kKinds[kind].counters)
            if (c && c == counter)
                return kind;
    return kUiAccountFeatureNoKind;
}

uint32_t UiAccountFeatureRemaining(uint32_t kind) {
    ASSERT_AS(kind < kUiAccountFeatureKindCount, "UiAccountFeatureHelpers");
    uint32_t sum = 0;
    for (uint32_t c : kKinds[kind].counters)
        if (c)
            sum += AcctCliGetUnusedCount(c);
    return sum;
}

uint32_t UiAccountFeatureNameId(uint32_t kind) {
    ASSERT_AS(kind < kUiAccountFeatureKindCount, "UiAccountFeatureHelpers");
    return ConstAccountFeatureNameId(kKinds[kind].counters[0]);
}
