#pragma once
#include "AcctCliLocal.h"
#include "ExeTime.h"
#include "FrBroadcast.h"
#include "Prop.h"
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <vector>

// One broadcast of the account client as a test sees it: the bare value or
// the words of its record, copied while the record lived.
struct AcctCliHeard {
    uint32_t code;
    uintptr_t value;              // the first parameter as it came
    std::vector<uint32_t> words;  // the record's words
    std::u16string name;          // 0x100000be: the name's words
    bool description = false;     // 0x100000be: a description came
    std::wstring text;            // 0x100000c4
};

inline std::vector<AcctCliHeard>& AcctCliHeardList() {
    static std::vector<AcctCliHeard> heard;
    return heard;
}

inline const uint32_t kAcctCliCodes[] = {
    kAcctCliEventCounter.code,        kAcctCliEventTemplateAdded.code,    kAcctCliEventTemplateRemoved.code,
    kAcctCliEventTypeListed.code,     kAcctCliEventTemplateSaved.code,    kAcctCliEventHeroCleared.code,
    kAcctCliEventUpgradeRemoved.code, kAcctCliEventSkillCleared.code,     kAcctCliEventHeroUnlocked.code,
    kAcctCliEventHeroesReplaced.code, kAcctCliEventUpgradeUnlocked.code,  kAcctCliEventSkillUnlocked.code,
    kAcctCliEventSkillsReplaced.code, kAcctCliEventServerText.code,       kAcctCliEventUpgradesCommitted.code,
};

inline void AcctCliHear(uint32_t code, uintptr_t wparam, uintptr_t lparam) {
    EXPECT_EQ(0u, lparam);
    AcctCliHeard heard{code, wparam, {}, {}, false, {}};
    auto words = [&](uint32_t n) {
        const auto* record = reinterpret_cast<const uint32_t*>(wparam);
        heard.words.assign(record, record + n);
    };
    switch (code) {
    case kAcctCliEventCounter.code:
        words(3);
        break;
    case kAcctCliEventHeroCleared.code:
    case kAcctCliEventUpgradeRemoved.code:
    case kAcctCliEventSkillCleared.code:
        words(1);
        break;
    case kAcctCliEventHeroUnlocked.code:
        words(4);
        break;
    case kAcctCliEventSkillUnlocked.code:
        words(2);
        break;
    case kAcctCliEventUpgradeUnlocked.code: {
        const auto* notice = reinterpret_cast<const AcctCliUpgradeNotice*>(wparam);
        heard.words = {notice->upgrade, notice->image};
        for (const uint16_t* w = notice->name; w && *w; ++w)
            heard.name.push_back(char16_t(*w));
        heard.description = notice->description != nullptr;
        break;
    }
    case kAcctCliEventServerText.code:
        heard.text = reinterpret_cast<const wchar_t*>(wparam);
        break;
    default:
        break;
    }
    AcctCliHeardList().push_back(heard);
}

// The codes heard so far, in order.
inline std::vector<uint32_t> AcctCliHeardCodes() {
    std::vector<uint32_t> codes;
    for (const AcctCliHeard& h : AcctCliHeardList())
        codes.push_back(h.code);
    return codes;
}

// An event context of the test's own, current while it lives, whose account
// client starts empty; every account broadcast is heard meanwhile.
class AcctCliScope {
public:
    void Start() {
        AcctCliHeardList().clear();
        m_saved = ExeThreadGetSlots();
        m_context = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(m_context);
        for (uint32_t code : kAcctCliCodes)
            FrRegisterBroadcast(AcctCliHear, code);
    }
    // Destroying the context removes its templates with their events, which
    // are heard when hear is set.
    void Stop(bool hear = false) {
        if (!hear)
            Unregister();
        ExeThreadSetSlots(m_saved);
        PropContextDestroy(m_context);
        m_context = nullptr;
        if (hear)
            Unregister();
    }

private:
    static void Unregister() {
        for (uint32_t code : kAcctCliCodes)
            FrUnregisterBroadcast(AcctCliHear, code);
    }
    void* m_saved = nullptr;
    PropContext* m_context = nullptr;
};

class AcctCliFixture : public testing::Test {
protected:
    void SetUp() override { m_scope.Start(); }
    void TearDown() override {
        m_scope.Stop();
        AcctCliHeardList().clear();
    }
    AcctCliContext* Context() { return AcctCliGetContext(); }

private:
    AcctCliScope m_scope;
};

// The words of a bit array.
inline std::vector<uint32_t> AcctCliWords(const ArrayBits* bits) {
    return std::vector<uint32_t>(bits->begin(), bits->end());
}
