#include "MdlApi.h"
#include "EdError.h"
#include <algorithm>

// The classes of the weapon-suffixed sequence codes, registered once by the
// agent views while statics are built. Kept sorted by code for bisection;
// the table is function-local so that it exists whichever static
// initialiser asks first.
namespace {

struct Codes {
    bool made = false;
    Array<ModelSequenceCode> rows{64};
};

Codes& Table() {
    static Codes codes;
    return codes;
}

}  // namespace

void ModelRegisterSequenceCodes(uint32_t count, const ModelSequenceCode* pairs) {
    Codes& t = Table();
    ASSERT(!t.made);
    ASSERT(pairs || !count);
    t.made = true;
    t.rows.AddRange(pairs, count);
    std::stable_sort(t.rows.begin(), t.rows.end(),
                     [](const ModelSequenceCode& a, const ModelSequenceCode& b) { return a.code < b.code; });
}

uint32_t ModelGetSequenceCodeClass(uint32_t code) {
    const Codes& t = Table();
    const ModelSequenceCode* at = std::lower_bound(
        t.rows.begin(), t.rows.end(), code, [](const ModelSequenceCode& row, uint32_t c) { return row.code < c; });
    return at != t.rows.end() && at->code == code ? at->codeClass : 0xFFFFFFFFu;
}
