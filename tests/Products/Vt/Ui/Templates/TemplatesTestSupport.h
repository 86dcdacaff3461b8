#pragma once
#include "AcctCliApi.h"
#include "AcctCliLocal.h"
#include "ChCliAttrib.h"
#include "ChCliHero.h"
#include "ChCliQuery.h"
#include "ChCliSkillBar.h"
#include "ConstChar.h"
#include "ConstItem.h"
#include "ConstMission.h"
#include "ConstSkill.h"
#include "ConstTableSwap.h"
#include "GmItemsTestSupport.h"
#include "MsCliLocal.h"
#include "PrLocal.h"
#include "TempFolderTest.h"
#include "Templates.h"
#include <cstring>
#include <string>
#include <vector>

// The template windows over seeded game state: the own character (agent
// 10, player 1) and a hero (agent 20) with their professions, attributes
// and bars, their item sets with PvP items, the map state, and a template
// folder of the test's own under the temporary folder. The skill,
// attribute and PvP tables hold the test's rows: attribute a belongs to
// profession 1 + a / 5 (50 to none); every skill may stand in templates,
// links to no skill and belongs to no profession, except the rows a case
// sets. The PvP item and upgrade sends are caught whole.

struct TemplatesPvpSend {
    uint32_t inventory, item, count;
    std::vector<uint32_t> upgrades;
    uint32_t colour, slot, flag;
    bool operator==(const TemplatesPvpSend&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const TemplatesPvpSend& s) {
    out << "{inv " << s.inventory << " item " << s.item << " upgrades";
    for (uint32_t u : s.upgrades)
        out << " " << u;
    return out << " colour " << s.colour << " slot " << s.slot << " flag " << s.flag << "}";
}

// The temporary folder's clean-up, for a fixture that is not one.
struct TreeRemover : TempFolderTest {
    using TempFolderTest::RemoveTree;
};

class TemplatesTest : public GmItemsTest {
protected:
    static constexpr AgentId kOwn = 10, kHero = 20;
    static constexpr uint32_t kHeroInv = 2, kHeroEquipBag = 200, kHeroBag = 201;
    static constexpr uint32_t kVariant = 100, kVaried = 101, kPvpBase = 200, kPvpForm = 201;
    static constexpr uint32_t kSecondarySkill = 60;  // a skill of profession 2

    static inline uint32_t s_player = 0;
    static inline std::vector<TemplatesPvpSend> pvpSent;
    std::wstring dir;

    static std::vector<ConstSkill::CSkill> SkillRows() {
        std::vector<ConstSkill::CSkill> rows(kConstSkillCount);
        for (uint32_t i = 0; i < rows.size(); ++i) {
            rows[i].id = i;
            rows[i].kind = 1;
            rows[i].attribute = kConstAttribNone;
            rows[i].word23 = kConstSkillCount;
        }
        rows[kVariant].flags = 0x400000;
        rows[kVariant].word23 = kVaried;
        rows[kPvpBase].word23 = kPvpForm;
        rows[kSecondarySkill].profession = 2;
        rows[12].attribute = 3;  // scaled by attribute 3
        return rows;
    }
    static std::vector<ConstItem::CAttrib> AttribRows() {
        std::vector<ConstItem::CAttrib> rows(kConstAttribCount);
        for (uint32_t a = 0; a < rows.size(); ++a)
            rows[a] = {a < 50 ? 1 + a / 5 : 11, a, 2000 + a, 3000 + a, a % 5 == 0 ? 1u : 0u};
        return rows;
    }
    // PvP item i demands profession i % 12 (11: none); upgrade u the same.
    static std::vector<ConstItem::CPvpItem> PvpItemRows() {
        std::vector<ConstItem::CPvpItem> rows(kConstItemPvpItemCount);
        for (uint32_t i = 0; i < rows.size(); ++i)
            rows[i] = {i, 0, {0, 0}, i % 12, {0, 0, 0}, nullptr};
        return rows;
    }
    static std::vector<ConstItem::CPvpUpgrade> PvpUpgradeRows() {
        std::vector<ConstItem::CPvpUpgrade> rows(kConstItemPvpUpgradeCount);
        for (uint32_t u = 0; u < rows.size(); ++u)
            rows[u] = {u, 0, {0, 0, 0, 0}, u % 12, {0, 0, 0}};
        return rows;
    }

    ConstTableSwap<ConstSkill::CSkill> skills{ConstSkillTable(), SkillRows()};
    ConstTableSwap<ConstItem::CAttrib> attributes{ConstAttribTable(), AttribRows()};
    ConstTableSwap<ConstItem::CPvpItem> pvpItems{ConstItemPvpItemTable(), PvpItemRows()};
    ConstTableSwap<ConstItem::CPvpUpgrade> pvpUpgrades{ConstItemPvpUpgradeTable(), PvpUpgradeRows()};

    static inline const CtlEditImeOps kNoIme = {
        [](uint32_t, uint32_t) {}, [](const wchar_t*, uint32_t) {}, [](uint32_t, uint32_t, uint32_t) {},
        [](int32_t, int32_t, int32_t, int32_t) {}, [](uint32_t, uint32_t) {}, [](uint32_t) {},
    };
    static uint32_t PlayerNumber() { return s_player; }
    static uint32_t MissionMapLink() { return MsCliGetMissionMap(); }
    static inline const ChCliLinks kLinks = [] {
        ChCliLinks l{};
        l.missionMap = MissionMapLink;
        l.playerNumber = PlayerNumber;
        return l;
    }();

    static void PvpSend(const char*, uint32_t size, const void* record) {
        uint32_t words[4];
        memcpy(words, record, sizeof words);
        if (words[0] != 0x8C)
            return;
        uint16_t values[4];
        uint32_t tail[3];
        memcpy(values, static_cast<const uint8_t*>(record) + 16, sizeof values);
        memcpy(tail, static_cast<const uint8_t*>(record) + 24, sizeof tail);
        TemplatesPvpSend s{words[1], words[2], words[3], {}, tail[0], tail[1], tail[2]};
        for (uint32_t i = 0; i < words[3] && i < 4; ++i)
            s.upgrades.push_back(values[i]);
        pvpSent.push_back(s);
        (void)size;
    }

    void SetUp() override {
        GmItemsTest::SetUp();
        // The dialogs read preferences.
        PrResetForTest();
        PrStoreGet()->loaded = 1;
        // Name boxes take the focus; no input method here.
        CtlEditSetImeOps(&kNoIme);
        pvpSent.clear();
        ItCliGetSend() = PvpSend;
        s_player = 1;
        ChCliSetLinks(&kLinks);
        ASSERT_TRUE(ChCliRecvPlayer(1, kOwn, 0, 0, 0, 0, L"Own"));
        TemplatesTestSetPvpCharacter(1);
        // Outposts by default: changes are allowed.
        MsCliFind()->missionMap = 0;
        wchar_t temp[MAX_PATH], full[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        GetFullPathNameW(temp, MAX_PATH, full, nullptr);
        dir = std::wstring(full) + L"TemplatesTest" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        TreeRemover::RemoveTree(dir);
        CreateDirectoryW(dir.c_str(), nullptr);
        AcctCliTestSetDataFolder(dir.c_str());
    }
    void TearDown() override {
        GmItemsTest::TearDown();
        PrResetForTest();
        CtlEditSetImeOps(nullptr);
        AcctCliTestSetDataFolder(nullptr);
        TreeRemover::RemoveTree(dir);
        TemplatesTestSetPvpCharacter(-1);
        ChCliSetLinks(nullptr);
        ItCliResetSend();
        s_player = 0;
        pvpSent.clear();
    }

    static std::vector<TemplatesPvpSend> TakePvp() {
        std::vector<TemplatesPvpSend> out;
        out.swap(pvpSent);
        return out;
    }

    // An agent's build as the server tells it.
    static void Build(AgentId agent, uint32_t primary, uint32_t secondary, std::vector<uint32_t> ids,
                      std::vector<uint32_t> ranks, std::vector<uint32_t> bar) {
        ChCliProfSet(agent, primary, secondary, 0);
        ChCliAttribCreate(agent, 0, 200);
        std::vector<uint32_t> words = ids;
        words.insert(words.end(), ranks.begin(), ranks.end());
        words.insert(words.end(), ranks.begin(), ranks.end());
        ASSERT_TRUE(ChCliAttribSetAll(agent, uint32_t(words.size()), words.data()));
        bar.resize(8);
        const uint32_t copies[8] = {};
        ASSERT_TRUE(SkillBarSetAll(agent, 8, bar.data(), copies, 1));
    }

    // A template file below the kind's folder, holding the template's code.
    void WriteSkill(const std::wstring& name, const SkillTemplate& t) {
        Array<wchar_t> code;
        AcctCliSkillsToCode(&t, &code);
        MakeFile(L"Templates\\Skills\\" + name, std::string(code.begin(), code.end() - 1));
    }
    void WriteEquip(const std::wstring& name, const EquipTemplate& t) {
        Array<wchar_t> code;
        AcctCliEquipmentToCode(&t, &code);
        MakeFile(L"Templates\\Equipment\\" + name, std::string(code.begin(), code.end() - 1));
    }
    void MakeFile(const std::wstring& relative, const std::string& bytes) {
        // Every folder on the way.
        for (size_t at = relative.find(L'\\'); at != std::wstring::npos; at = relative.find(L'\\', at + 1))
            CreateDirectoryW((dir + relative.substr(0, at)).c_str(), nullptr);
        HANDLE h = CreateFileW((dir + relative).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        DWORD written = 0;
        ::WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr);
        CloseHandle(h);
    }
    bool Exists(const std::wstring& relative) {
        return GetFileAttributesW((dir + relative).c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    // The id of a stored template by its name below the kind's folder.
    static uint32_t EntryOf(uint32_t kind, const wchar_t* name) {
        AcctCliTemplate::CEntry* e = AcctCliTemplateFind(name, 0, kind);
        return e ? e->id : 0;
    }

    static SkillTemplate Skill(uint32_t primary, uint32_t secondary, std::vector<uint32_t> ids = {},
                               std::vector<uint32_t> ranks = {}, std::vector<uint32_t> bar = {}) {
        SkillTemplate t{};
        t.primary = primary;
        t.secondary = secondary;
        t.attribCount = uint32_t(ids.size());
        for (size_t i = 0; i < ids.size(); ++i) {
            t.attribIds[i] = ids[i];
            t.attribRanks[i] = ranks[i];
        }
        for (size_t i = 0; i < bar.size() && i < 8; ++i)
            t.skills[i] = bar[i];
        return t;
    }
    // {slot, item, upgrades..., colour}
    struct Piece {
        uint32_t slot, item;
        std::vector<uint32_t> upgrades;
        uint32_t colour;
    };
    static EquipTemplate Equip(std::vector<Piece> pieces) {
        EquipTemplate t{};
        for (const Piece& p : pieces) {
            EquipTemplateItem& i = t.items[t.itemCount++];
            i.slot = p.slot;
            i.code = p.item;
            i.modCount = uint32_t(p.upgrades.size());
            for (size_t u = 0; u < p.upgrades.size(); ++u)
                i.mods[u] = p.upgrades[u];
            i.dye = p.colour;
        }
        return t;
    }

    // The hero with its own item set (equipment bag and one bag).
    static void MakeHero(uint32_t primary) {
        ItCliOnMsg147(ItemMsgRecord(ItemMsgFormat::kRecv147, {kHeroInv, 1}).Data(), nullptr);
        AddBag(kHeroInv, 2, 0, kHeroEquipBag, 9);
        AddBag(kHeroInv, 1, 0, kHeroBag, 10);
        ASSERT_TRUE(ChCliRecvHeroActivate(3, kHero, kHeroInv, 0));
        ChCliProfSet(kHero, primary, 0, 0);
    }
    // An equipped item; a PvP item carries its PvP row in modifier 630.
    static void Equipped(uint32_t inv, uint32_t bag, uint32_t item, uint32_t slot, uint32_t pvpRow) {
        ItCliOnMsg162(ItemMsgRecord(ItemMsgFormat::kRecv162, {item, 100, 1, 0, 0, 0, 0, pvpRow ? 0x10000000u : 0u, 0})
                          .Data(),
                      nullptr);
        ItemMsgRecord names(ItemMsgFormat::kRecv164, {item, 0, 1});
        names.Text(4, TextEncodeString(5));
        if (pvpRow)
            names.Group(5, 1, {(630u << 20) | pvpRow});
        ItCliOnMsg164(names.Data(), nullptr);
        Place(inv, item, bag, slot);
    }
    // The item set's PvP equipment as the server answers a request:
    // {slot, item, count, u0, u1, u2, colour} per entry.
    static void PvpRecord(uint32_t inv, const std::vector<uint32_t>& entries) {
        ItCliRequestEquipmentRecord(inv);
        ItCliOnMsg160(ItemMsgRecord(ItemMsgFormat::kRecv160, {inv}).Group(2, 7, entries).Data(), nullptr);
    }
};
