#pragma once
// Character creation's tests: a clock the test moves by hand, the outside
// calls of creation recorded (sends with the clock's time), the creation
// events heard, and the game tables that creation reads supplied by the
// test.
#include "ConstChar.h"
#include "ConstTableSwap.h"
#include "CrContext.h"
#include "ExeTime.h"
#include "FrBroadcast.h"
#include "Handle.h"
#include "UiChModel.h"
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace CrTest {

// The clock: the system reading the test sets; the client's reading starts
// wherever the first reading puts it (below 0x80000000 or below 2^32).
inline uint32_t s_ms;
inline const ExeTimeSource kClock = {
    [] { return s_ms; },
    [] { return uint64_t(s_ms) * 1000; },
    [] { return uint64_t(1000000); },
    [] { return uint64_t(0x01D0000012345678); },
};
// System readings whose client readings lie just below each wrap point.
constexpr uint32_t kStartBelowHalf = 0x0001ABCD;   // reads 0x7FFFABCE
constexpr uint32_t kStartBelowWrap = 0x12345678;   // reads 0xFFFF5679

struct Sent {
    char kind;  // 'P' profession, 'D' dye, 'C' creation, 'M' music, 'F' flag, 'G' feminine, 'S' sound, 'L' play
    uint32_t a, b;
    uint32_t at;  // ms since the test's start
    std::wstring text;
};

inline std::vector<Sent> s_sent;
inline uint32_t s_start;
inline std::vector<uint32_t> s_random;  // handed out in order, then 0
inline size_t s_randomAt;
inline uint32_t s_equipped[9];          // item per equipment slot
inline uint32_t s_faces[3] = {4, 3, 2}; // by set
inline uint32_t s_hairStyles = 5;
inline uint32_t s_player = 77;
struct Character {
    std::wstring name;
    uint32_t deleted;
};
inline std::vector<Character> s_characters;
inline std::wstring s_strings[3];

inline void Record(char kind, uint32_t a, uint32_t b, const std::wstring& text = {}) {
    s_sent.push_back({kind, a, b, s_ms - s_start, text});
}

// Items of the tests are 100 + their equipment slot.
constexpr uint32_t kItemBase = 100;

inline const CrServices kServices = {
    [](uint32_t chapter, uint32_t profession) { Record('P', chapter, profession); },
    [](uint32_t slot, uint32_t colour) { Record('D', slot, colour); },
    [](const wchar_t* name, const uint8_t value[8]) {
        uint32_t word = 0, second = 0;
        std::memcpy(&word, value, 4);
        std::memcpy(&second, value + 4, 4);
        Record('C', word, second, name);
    },
    [](uint32_t layer, uint32_t state) { Record('M', layer, state); },
    [](uint32_t flag, uint32_t value) { Record('F', flag, value); },
    [](uint32_t feminine) { Record('G', feminine, 0); },
    [] { return s_randomAt < s_random.size() ? s_random[s_randomAt++] : 0u; },
    [](uint32_t) {},
    [](uint32_t slot) { return slot < 9 ? s_equipped[slot] : 0u; },
    [](uint32_t item) { return item >= kItemBase && item < kItemBase + 9 ? item - kItemBase : 9u; },
    [](uint32_t kind, uint32_t set, uint32_t) {
        if (set > 2)
            return 0u;
        return kind == 10 || kind == 11 ? s_faces[set] : s_hairStyles;
    },
    [](uint32_t fileId) { Record('S', fileId, 0); },
    [] { return s_player; },
    [](uint32_t index, wchar_t name[20], uint32_t* deleted) {
        if (index >= s_characters.size())
            return 0u;
        wcsncpy(name, s_characters[index].name.c_str(), 19);
        name[19] = 0;
        *deleted = s_characters[index].deleted;
        return 1u;
    },
    [](uint32_t index) { return index < 3 ? s_strings[index].c_str() : L""; },
    [](uint32_t index, const wchar_t* text) {
        if (index < 3)
            s_strings[index] = text;
    },
    [](const wchar_t* name) { Record('L', 0, 0, name); },
};

// Professions 7 and 8 came with chapter 2, 9 and 10 with chapter 3; the
// name, abbreviation and card texts are 1000, 1100 and 1200 + profession.
inline std::vector<ConstChar::CProfession> ProfessionRows() {
    std::vector<ConstChar::CProfession> rows(11);
    for (uint32_t p = 0; p < 11; ++p)
        rows[p] = {1000 + p, 1100 + p, p >= 9 ? 3u : p >= 7 ? 2u : 0u, 1200 + p};
    return rows;
}
// Six hair colours and five skin colours for every set and profession.
inline std::vector<ConstChar::CColorRanges> Ranges(uint32_t count) {
    std::vector<ConstChar::CColorRanges> rows(3);
    for (auto& row : rows)
        for (auto& range : row.professions)
            range = {0, count};
    return rows;
}

// Creation events heard, in order.
struct Heard {
    uint32_t code;
    uintptr_t wparam;
};
inline std::vector<Heard> s_heard;
constexpr uint32_t kEvents[] = {kCrEvtField.code, kCrEvtSex.code,     kCrEvtChapter.code,    kCrEvtCreateRule.code,
                                kCrEvtSlotItem.code, kCrEvtFlags.code, kCrEvtProfession.code, kCrEvtPage.code};
inline void Hear(uint32_t code, uintptr_t wparam, uintptr_t) { s_heard.push_back({code, wparam}); }

// The sex page's figures without composite data: their composites and
// models are plain counted objects that never load, so they draw nothing.
struct FigureToken : CRefObject {};
inline HHandle NewFigureToken() { return HandleCreate(new FigureToken, "HCrFigureToken", 0, nullptr, nullptr); }
inline const UiChModelServices kNoFigures = {
    [](uint32_t, Vec3, HModel* model) {
        *model = NewFigureToken();
        return NewFigureToken();
    },
    [](HHandle, uint32_t, float*) { return true; },
    [](HHandle, uint32_t, uint32_t, uint32_t) {},
    [](HHandle) {},
    [](HHandle) {},
    [](HHandle, HModel, const uint32_t*, uint32_t) {},
    [](uint32_t, uint32_t, uint32_t, uint32_t*) { return 0u; },
    [](uint32_t) { return 0u; },
    [] { return 0u; },
    [](uint32_t) -> HModel { return nullptr; },
    [](HModel) { return 0u; },
    [](HModel, Vec3, Vec3) {},
    [](HModel) { return 1.0f; },
    [](HModel, uint32_t) {},
    [](HModel, uint32_t) {},
    [](HModel, uint32_t) {},
    [](HModel) { return 0u; },
    [](HModel, uint32_t, HModel) {},
    [](HModel, uint32_t, HModel) {},
    [](HModel, uint32_t, Array<Vec3>*) {},
    [](HModel, uint32_t, uint32_t* count, uint32_t* first) { *count = *first = 0; },
    [](HModel, uint32_t) { return 1.0f; },
    [](HModel, uint32_t, uint8_t) {},
    [](HModel, Array<HGrModel>*, float) {},
    [](uint32_t, const HGrModel*) { return 0.0f; },
    HandleDuplicate,
    HandleClose,
};

// The whole seam: clock, services, tables and the event ear. Made after
// the frame framework is up, dropped before it goes.
struct Seams {
    ConstTableSwap<ConstChar::CProfession> professions{ConstCharProfessionTable(), ProfessionRows()};
    ConstTableSwap<ConstChar::CColorRanges> hair{ConstColorHairRangeTable(), Ranges(6)};
    ConstTableSwap<ConstChar::CColorRanges> skin{ConstColorSkinRangeTable(), Ranges(5)};

    explicit Seams(uint32_t start) {
        s_ms = start;
        ExeTimeSetSource(&kClock);
        ExeTimeGetMs();  // the offset is taken now
        s_start = start;
        s_sent.clear();
        s_random.clear();
        s_randomAt = 0;
        std::memset(s_equipped, 0, sizeof s_equipped);
        s_faces[0] = 4, s_faces[1] = 3, s_faces[2] = 2;
        s_hairStyles = 5;
        s_player = 77;
        s_characters.clear();
        for (auto& s : s_strings)
            s.clear();
        s_heard.clear();
        CrSetServices(&kServices);
        UiChModelSetServices(&kNoFigures);
        for (uint32_t code : kEvents)
            FrRegisterBroadcast(Hear, code);
    }
    ~Seams() {
        for (uint32_t code : kEvents)
            FrUnregisterBroadcast(Hear, code);
        CrSetServices(nullptr);
        UiChModelSetServices(nullptr);
        ExeTimeSetSource(nullptr);
    }
    Seams(const Seams&) = delete;
    Seams& operator=(const Seams&) = delete;
};

inline void Advance(uint32_t ms) { s_ms += ms; }

inline std::vector<Sent> SentOf(char kind) {
    std::vector<Sent> out;
    for (const Sent& s : s_sent)
        if (s.kind == kind)
            out.push_back(s);
    return out;
}
inline bool HeardCode(uint32_t code) {
    for (const Heard& h : s_heard)
        if (h.code == code)
            return true;
    return false;
}

}  // namespace CrTest
