/*
 * Tests how the character client stores an agent's equipment slots and what it asks character view
 * 7 to show, by comparing the lines a recording view hears. The helpers build the expected view
 * lines, register test items by model and class, and collect costume rows with or without an aura.
 * Each test drains the heard lines with Take before the call under test, so only that call's lines
 * are compared. A derived fixture opens a scratch archive as the default before the base setup and
 * closes it after the base teardown, so aura models read ahead have an archive to come from.
 */
#include "ChCliViewTestSupport.h"
#include "ConstCostume.h"
#include "ConstEffect.h"
#include "FileCloseWait.h"
#include "ItemMsgRecord.h"
#include "LogWatch.h"
#include "MdlCluster.h"
#include <windows.h>

// Equipment and appearance: the slots of the character record and what the
// character's view is asked to show.

namespace {

using Lines = std::vector<std::string>;

constexpr uint32_t kPlainModel = 17;  // a model no costume table names

// Line heard when a view slot of agent 7 gets an item, e.g. Equip(5, 203) gives "view 7: equip 5
// 203".
std::string Equip(uint32_t viewSlot, uint32_t item) {
    return "view 7: equip " + std::to_string(viewSlot) + " " + std::to_string(item);
}
// Line heard when a slot of agent 7 is emptied by item 0, naming the view slot.
std::string Weapons(uint32_t viewSlot) { return "view 7: weapons " + std::to_string(viewSlot); }
// Aura line for agent 7: `on` is 1 when a costume's aura is added and 0 when it is taken away, as
// the costume test expects.
std::string Aura(uint32_t aura, uint32_t on) {
    return "view 7: fx 0 " + std::to_string(aura) + " " + std::to_string(on) + " 0 0";
}

// The class is stored as the model's typeCode; class 6 is what makes slot 0 send its UI events,
// and the default of 1 sends none.
void Item(uint32_t item, uint32_t model, uint8_t itemClass = 1) {
    ItemClient::CItemModel m{};
    m.model = model;
    m.typeCode = itemClass;
    ItCliTestPutItem(item, m);
}

// Costumes of the tables as their lookups find them (by their own model in
// profession column 0), with an aura or without one.
struct Costume {
    uint32_t model;
    uint32_t aura;
};
// Walks rows 1 to count and keeps only rows whose model is non-zero and whose lookup by that model
// returns the same row, so an item of that model is sure to select that row. A row counts as
// having an aura when its value is below kConstAuraCount, and the flag picks which side is
// returned.
std::vector<Costume> Costumes(bool head, bool withAura) {
    std::vector<Costume> out;
    const uint32_t count = head ? kConstCostumeItemCount : kConstCostumeCount;
    for (uint32_t row = 1; row <= count; ++row) {
        const uint32_t model = head ? ConstCostumeItemCell(row, 0) : ConstCostumeCell(row, 3, 0);
        const uint32_t found = head ? ConstCostumeItemFind(model, 0) : ConstCostumeFind(model, 0);
        if (!model || found != row)
            continue;
        const uint32_t aura = head ? ConstCostumeItemValue(row) : ConstCostumeValue(row);
        if ((aura < kConstAuraCount) == withAura)
            out.push_back({model, aura});
    }
    return out;
}

}  // namespace

TEST_F(ChCliViewTest, EquipmentSlotsMapToViewSlots) {
    // Both lookups must miss the plain model, or the items below would add aura lines to what is
    // compared.
    ASSERT_EQ(0u, ConstCostumeFind(kPlainModel, 0));
    ASSERT_EQ(0u, ConstCostumeItemFind(kPlainModel, 0));
    MakeAgent(7, 0, 0);
    // Drops the lines MakeAgent produced, so the first slot's comparison starts empty.
    ChCliHeard::Take();
    // Equipment slot to view slot, e.g. slot 3 goes to view slot 5 and slot 4 to view slot 3.
    static const uint32_t kViewSlots[9] = {0, 1, 2, 5, 3, 6, 4, 7, 8};
    for (uint32_t slot = 0; slot < 9; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(kViewSlots[slot], ChCliViewSlot(slot));
        Item(200 + slot, kPlainModel);
        EXPECT_TRUE(ChCliRecvAgentSlot(7, slot, 200 + slot));
        EXPECT_EQ(Lines{Equip(kViewSlots[slot], 200 + slot)}, ChCliHeard::Take());
        EXPECT_EQ(200 + slot, Character(7)->slots[slot]);
        // Item 0 empties the slot: the view hears a weapons line instead of an equip line, and the
        // record goes back to 0.
        EXPECT_TRUE(ChCliRecvAgentSlot(7, slot, 0));
        EXPECT_EQ(Lines{Weapons(kViewSlots[slot])}, ChCliHeard::Take());
        EXPECT_EQ(0u, Character(7)->slots[slot]);
    }
}

// A full set equal to what is stored still queues every slot again.
TEST_F(ChCliViewTest, TheSameEquipmentAgainQueuesEverySlotAgain) {
    MakeAgent(7, 0, 0);
    const uint32_t items[9] = {300, 0, 302, 0, 304, 0, 306, 0, 308};
    for (uint32_t item : items)
        if (item)
            Item(item, kPlainModel);
    // Listed in equipment-slot order with view slot numbers; each zero entry gives a weapons line,
    // e.g. slot 1 gives Weapons(1) and slot 3 gives Weapons(5).
    const Lines expected = {Equip(0, 300), Weapons(1), Equip(2, 302), Weapons(5), Equip(3, 304),
                            Weapons(6),    Equip(4, 306), Weapons(7), Equip(8, 308)};
    // The second round sends the same set as the first and still hears all nine lines, so nothing
    // is skipped for an unchanged slot.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ChCliHeard::Take();
        EXPECT_TRUE(ChCliRecvAgentEquipment(7, items));
        EXPECT_EQ(expected, ChCliHeard::Take());
    }
    Item(310, kPlainModel);
    // The weapons message sets slots 0 and 1 only, hence exactly two lines, the second emptying
    // view slot 1.
    EXPECT_TRUE(ChCliRecvAgentWeapons(7, 310, 0));
    EXPECT_EQ((Lines{Equip(0, 310), Weapons(1)}), ChCliHeard::Take());
    EXPECT_EQ(310u, Character(7)->slots[0]);
}

// Slot 0 tells the UI when a class-6 item comes or goes.
TEST_F(ChCliViewTest, SlotZeroReportsItsClassSixItem) {
    MakeAgent(7, 0, 0);
    Item(100, kPlainModel, 6);
    Item(101, kPlainModel, 6);
    Item(102, kPlainModel, 1);
    Item(103, kPlainModel, 1);
    static const struct {
        const char* name;
        uint32_t before, after;
        Lines events;
    } kCases[] = {
        {"class 6 into an empty slot", 0, 100, {"event 10000031 7 100"}},
        {"class 6 for class 6", 100, 101, {"event 10000031 7 101"}},
        {"an ordinary item for class 6", 100, 102, {"event 10000032 7"}},
        {"nothing for class 6", 100, 0, {"event 10000032 7"}},
        {"class 6 for an ordinary item", 102, 100, {"event 10000031 7 100"}},
        {"the same class-6 item", 100, 100, {}},
        {"an ordinary item for another", 102, 103, {}},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        // Each case first sets the "before" item and drains its lines, so only the change to
        // "after" is judged.
        ASSERT_TRUE(ChCliRecvAgentSlot(7, 0, k.before));
        ChCliHeard::Take();
        EXPECT_TRUE(ChCliRecvAgentSlot(7, 0, k.after));
        Lines events;
        // Only lines starting with "event" are kept; the equip and weapons lines of the view are
        // not compared here.
        for (const std::string& line : ChCliHeard::Take())
            if (line.rfind("event", 0) == 0)
                events.push_back(line);
        EXPECT_EQ(k.events, events);
        // The record's kind word follows the slot-0 item's class.
        EXPECT_EQ(k.after ? ItCliGetItemModel(k.after).typeCode : 46u, Character(7)->kind);
    }
    // The main item read back is the slot-0 item.
    ASSERT_TRUE(ChCliRecvAgentSlot(7, 0, 101));
    EXPECT_EQ(101u, ChCliGetAgentMainItem(7));
}

// With a scratch archive of the test's own as the default, where the
// auras' models are read ahead from.
class ChCliCostumeTest : public ChCliViewTest {
protected:
    HArchive archive = nullptr;
    std::wstring folder;

    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // The folder name carries the process id, so test processes running side by side do not
        // share an archive.
        folder = std::wstring(temp) + L"ChCliCostume" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(folder.c_str(), nullptr);
        // Removes a file left by an earlier run, so the archive opens empty.
        DeleteFileW((folder + L"Vt.dat").c_str());
        archive = FileArchiveOpen((folder + L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
        ASSERT_TRUE(archive);
        // Set before the base SetUp, so whatever that setup loads already sees this archive as the
        // default.
        FileArchiveSetDefault(archive);
        ChCliViewTest::SetUp();
    }
    void TearDown() override {
        ChCliViewTest::TearDown();
        // Read-ahead models are cleared before the archive they came from is closed.
        ModelPreloadClear();
        if (archive)
            CloseFileAndWait(archive);
        DeleteFileW((folder + L"Vt.dat").c_str());
        RemoveDirectoryW(folder.c_str());
    }
};

// Costume and headgear items may carry an aura: the old one goes before the
// new one comes, and an item without one makes no aura call.
TEST_F(ChCliCostumeTest, CostumeSlotsSwitchTheirAuras) {
    MakeAgent(7, 0, 0);
    for (bool head : {false, true}) {
        SCOPED_TRACE(head ? "headgear" : "costume");
        const std::vector<Costume> withAura = Costumes(head, true);
        const std::vector<Costume> without = Costumes(head, false);
        // At least two aura costumes are needed to test one aura replacing another, and one
        // costume without an aura to test removal alone.
        ASSERT_LE(2u, withAura.size());
        ASSERT_LE(1u, without.size());
        // Slots 7 and 8 map to themselves in the view-slot table, so one number serves both.
        const uint32_t slot = head ? 8 : 7;  // equipment and view slot alike
        Item(401, withAura[0].model);
        Item(402, withAura[1].model);
        Item(403, without[0].model);
        Item(404, kPlainModel);
        const uint32_t a = withAura[0].aura, b = withAura[1].aura;
        const struct {
            const char* name;
            uint32_t item;
            Lines lines;
        } kSteps[] = {
            {"an aura costume", 401, {Aura(a, 1), Equip(slot, 401)}},
            {"another aura costume", 402, {Aura(a, 0), Aura(b, 1), Equip(slot, 402)}},
            {"a costume without aura", 403, {Aura(b, 0), Equip(slot, 403)}},
            {"an aura costume again", 401, {Aura(a, 1), Equip(slot, 401)}},
            {"taken off", 0, {Aura(a, 0), Weapons(slot)}},
            {"no costume at all", 404, {Equip(slot, 404)}},
            {"taken off again", 0, {Weapons(slot)}},
        };
        for (const auto& k : kSteps) {
            SCOPED_TRACE(k.name);
            ChCliHeard::Take();
            EXPECT_TRUE(ChCliRecvAgentSlot(7, slot, k.item));
            EXPECT_EQ(k.lines, ChCliHeard::Take());
        }
    }
}

// Equipment for an agent that is no character, or for a slot past 8, is
// refused with one line and changes nothing.
TEST_F(ChCliViewTest, EquipmentForNoCharacterOrNoSlotIsRefused) {
    MakeAgent(7, 0, 0);
    // Agent 30 is made with an extra argument of 3 and the refusal lines call it no character.
    MakeAgent(30, 90, 0, 3);
    Item(500, kPlainModel);
    // Slot 2 of agent 7 holds 500 beforehand, so each refused call can be checked to leave it
    // alone.
    ASSERT_TRUE(ChCliRecvAgentSlot(7, 2, 500));
    ChCliHeard::Take();
    const uint32_t nine[9] = {500, 500, 500, 500, 500, 500, 500, 500, 500};
    static const wchar_t kNoCharacter[] = L"ChCliApi: ChCliSetAgentSlot(): agent 30 is not a character";
    const struct {
        const char* name;
        // std::function is used because the equipment case captures `nine` by reference, which a
        // plain function pointer cannot hold.
        std::function<bool()> call;
        const wchar_t* log;
    } kCases[] = {
        {"slot of no character", [] { return ChCliRecvAgentSlot(30, 1, 500); }, kNoCharacter},
        {"weapons of no character", [] { return ChCliRecvAgentWeapons(30, 500, 500); }, kNoCharacter},
        {"equipment of no character", [&] { return ChCliRecvAgentEquipment(30, nine); }, kNoCharacter},
        {"slot of an unknown agent", [] { return ChCliRecvAgentSlot(99, 1, 500); },
         L"ChCliApi: ChCliSetAgentSlot(): agent 99 is not a character"},
        {"slot 9", [] { return ChCliRecvAgentSlot(7, 9, 0); },
         L"ChCliApi: ChCliSetAgentSlot(): slot 9 for agent 7, at most 8"},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        LogWatch log;
        EXPECT_FALSE(k.call());
        // The three no-character cases all log under ChCliSetAgentSlot, whichever message brought
        // them.
        EXPECT_EQ(1, log.Count(k.log));
        EXPECT_EQ(Lines{}, ChCliHeard::Take());
        EXPECT_EQ(500u, Character(7)->slots[2]);
    }
}

TEST_F(ChCliViewTest, AppearanceMessagesReachTheView) {
    MakeAgent(7, 0, 0);
    MakeAgent(8, 300, 0);
    ChCliHeard::playerNumber = 3;
    // Makes agent 7 the one player 3 controls, which the first two effect cases depend on.
    ASSERT_TRUE(ChCliRecvPlayer(3, 7, 0, 0, 0, 0, L"Own"));
    ChCliHeard::Take();
    // The timing factors are passed as the float's bit pattern parsed from Bits, and the heard
    // line shows the same text back.
    const uint32_t slow = std::stoul(ChCliViewHeard::Bits(1.5f)), quick = std::stoul(ChCliViewHeard::Bits(0.5f));
    const struct {
        const char* name;
        std::function<bool()> call;
        Lines lines;
    } kCases[] = {
        {"0x5c for the controlled agent", [] { return ChCliRecvControlledEffect(7, 8, 5); },
         {"view 8: fx 3 5 0 0 0"}},
        {"0x5c for another agent", [] { return ChCliRecvControlledEffect(8, 7, 5); }, {}},
        {"0x48", [] { return ChCliRecvAgentTeamColor(7, 1); }, {"view 7: team colour 1"}},
        {"0xa7", [] { return ChCliRecvAgentProfessions(7, 3, 4); }, {"data 7"}},
        {"0xaa", [] { return ChCliRecvAgentSound(7, 70000); }, {"view 7: sound 70000 4"}},
        {"0x36", [&] { return ChCliRecvAgentTiming(7, slow, quick); },
         {"view 7: timing " + ChCliViewHeard::Bits(1.5f) + " " + ChCliViewHeard::Bits(0.5f)}},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        EXPECT_TRUE(k.call());
        EXPECT_EQ(k.lines, ChCliHeard::Take());
    }
    uint32_t primary = 0, secondary = 0;
    // The professions message is read back through the avatar getter, not only as the "data 7"
    // line.
    AvGetCharProfessions(7, &primary, &secondary);
    EXPECT_EQ(3u, primary);
    EXPECT_EQ(4u, secondary);
    // Factors of 0 and file ids without a name are refused.
    LogWatch log;
    // Each refusal writes exactly one log line and sends the view nothing.
    EXPECT_FALSE(ChCliRecvAgentTiming(7, 0, quick));
    EXPECT_FALSE(ChCliRecvAgentSound(7, 0));
    EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliRecvAgentTiming(): agent 7: factors"));
    EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliRecvAgentSound(): agent 7: file id 0"));
    EXPECT_EQ(Lines{}, ChCliHeard::Take());
    // Display flags go to the shared context rather than to any agent's view.
    EXPECT_TRUE(ChCliRecvDisplayFlags(6));
    EXPECT_EQ(6u, Context()->displayFlags);
}
