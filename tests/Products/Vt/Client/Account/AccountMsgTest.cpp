#include "AccountMsg.h"
#include "AccountMsgLocal.h"
#include "ConstItem.h"
#include "AcctCliTestSupport.h"
#include "ConstTableSwap.h"
#include "GameMsg.h"
#include <cstring>
#include <initializer_list>

// The account unit's rows against records laid out as the connection
// unpacks them: each routine hands its fields, texts and lists to the
// account client in the right places.

using namespace AccountMsg;

namespace {

// A record of the format: plain fields at their offsets, then a list (a
// counted array or a repeated group) as its count word and its words.
struct Record {
    std::vector<uint8_t> bytes;
    template <size_t N>
    Record(const uint32_t (&format)[N], std::initializer_list<uint32_t> fields, uint32_t listField = 0,
           std::vector<uint32_t> list = {}, const wchar_t* text = nullptr)
        : bytes(GameMsgRecordSize(format), 0xCD) {
        memcpy(bytes.data(), &format[0], 4);
        uint32_t n = 1;
        for (uint32_t v : fields)
            memcpy(bytes.data() + GameMsgFieldOffset(format, n++), &v, 4);
        if (listField) {
            uint8_t* at = bytes.data() + GameMsgFieldOffset(format, listField);
            const uint32_t count = uint32_t(list.size());
            memcpy(at, &count, 4);
            if (count)
                memcpy(at + 4, list.data(), 4 * count);
        }
        if (text) {
            uint8_t* at = bytes.data() + GameMsgFieldOffset(format, 1);
            for (size_t i = 0;; ++i) {
                const uint16_t c = uint16_t(text[i]);
                memcpy(at + 2 * i, &c, 2);
                if (!c)
                    break;
            }
        }
    }
};

std::vector<ConstItem::CPvpUpgrade> UpgradeRows() {
    std::vector<ConstItem::CPvpUpgrade> rows(20);
    for (uint32_t i = 0; i < rows.size(); ++i) {
        rows[i].id = 500 + i;
        rows[i].nameId = 7000 + i;
    }
    return rows;
}

class AccountMsgTest : public AcctCliFixture {
protected:
    ConstTableSwap<ConstItem::CPvpUpgrade> m_rows{ConstItemPvpUpgradeTable(), UpgradeRows()};
};

}  // namespace

// Each message in turn: the event its handler sends, with the words it
// carries, shows which field went where. 0x1C's record is its id alone, and
// 0x1A or 0x1B without values still reach their handler.
TEST_F(AccountMsgTest, EveryRowHandsItsFieldsToItsHandler) {
    static const uint32_t kNone = 0;
    const struct {
        const char* name;
        MsgRecvHandler routine;
        Record record;
        uint32_t code;  // 0: no event
        std::vector<uint32_t> words;
    } kSteps[] = {
        {"counter", AcctCliOnMsg10, Record(kS10, {5, 9, 2}), kAcctCliEventCounter.code, {5, 9, 2}},
        {"hero", AcctCliOnMsg18, Record(kS18, {3, 4, 0x50505, 0x60606, 0}), kAcctCliEventHeroUnlocked.code,
         {3, 4, 0x50505, 0x60606}},
        {"quiet hero", AcctCliOnMsg18, Record(kS18, {40, 4, 5, 6, 1}), kNone, {}},
        {"hero cleared", AcctCliOnMsg11, Record(kS11, {3}), kAcctCliEventHeroCleared.code, {3}},
        {"skill", AcctCliOnMsg1D, Record(kS1D, {7, 0}), kAcctCliEventSkillUnlocked.code, {7, 0}},
        {"skill cleared", AcctCliOnMsg13, Record(kS13, {7}), kAcctCliEventSkillCleared.code, {7}},
        {"upgrade", AcctCliOnMsg1A, Record(kS1A, {9, 0}, 3, {10, 20}), kAcctCliEventUpgradeUnlocked.code, {9, 509}},
        {"upgrade without values", AcctCliOnMsg1A, Record(kS1A, {4, 0}, 3, {}), kAcctCliEventUpgradeUnlocked.code,
         {4, 504}},
        {"upgrade removed", AcctCliOnMsg12, Record(kS12, {9}), kAcctCliEventUpgradeRemoved.code, {9}},
        {"pending without values", AcctCliOnMsg1B, Record(kS1B, {11}, 2, {}), kNone, {}},
        {"pending", AcctCliOnMsg1B, Record(kS1B, {12}, 2, {7, 8, 9}), kNone, {}},
        {"commit", AcctCliOnMsg1C, Record(kS1C, {}), kAcctCliEventUpgradesCommitted.code, {}},
    };
    for (const auto& k : kSteps) {
        SCOPED_TRACE(k.name);
        AcctCliHeardList().clear();
        EXPECT_EQ(1u, k.routine(k.record.bytes.data(), nullptr));
        if (!k.code) {
            EXPECT_EQ(std::vector<uint32_t>{}, AcctCliHeardCodes());
            continue;
        }
        ASSERT_EQ(std::vector<uint32_t>{k.code}, AcctCliHeardCodes());
        EXPECT_EQ(k.words, AcctCliHeardList()[0].words);
    }
    EXPECT_EQ((std::vector<uint32_t>{0, 1u << 8}), AcctCliWords(AcctCliGetHeroBits()));  // hero 40, quiet
    EXPECT_EQ(std::vector<uint32_t>{}, AcctCliWords(AcctCliGetSkillBits()));
    // The commit put the pending load (11 and 12) in place of 4.
    EXPECT_EQ(1u, AcctCliHasPvpUpgrades());
    EXPECT_EQ(std::vector<uint32_t>{(1u << 11) | (1u << 12)}, AcctCliWords(AcctCliGetPvpUpgradeBits()));
    const auto& values = Context()->unlocks.upgradeValues;
    EXPECT_EQ((std::vector<uint32_t>{7, 8, 9}), std::vector<uint32_t>(values.begin(), values.end()));
}

// Lists and the text reach their handlers whole.
TEST_F(AccountMsgTest, ListsAndTheTextArriveWhole) {
    std::vector<uint32_t> skills(128);
    for (uint32_t i = 0; i < skills.size(); ++i)
        skills[i] = 0x01010101u * (i % 7 + 1);
    const Record heroes(kS19, {}, 1, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88});
    const Record skillList(kS1E, {}, 1, skills);
    const Record text(kS17, {}, 0, {}, L"A server line");
    AcctCliOnMsg19(heroes.bytes.data(), nullptr);
    AcctCliOnMsg1E(skillList.bytes.data(), nullptr);
    AcctCliOnMsg17(text.bytes.data(), nullptr);
    EXPECT_EQ((std::vector<uint32_t>{kAcctCliEventHeroesReplaced.code, kAcctCliEventSkillsReplaced.code,
                                     kAcctCliEventServerText.code}),
              AcctCliHeardCodes());
    EXPECT_EQ((std::vector<uint32_t>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}),
              AcctCliWords(AcctCliGetHeroBits()));
    EXPECT_EQ(skills, AcctCliWords(AcctCliGetSkillBits()));
    EXPECT_EQ(L"A server line", AcctCliHeardList()[2].text);
}
