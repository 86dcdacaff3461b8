#include "AvArchiveSupport.h"
#include "AvItem.h"
#include "ConstItem.h"
#include "LogWatch.h"
#include "TextApi.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <map>

namespace {

// The item client of these tests: items by id with their looks, and names
// that tell which form was asked for.
std::map<uint32_t, AvItemLook> s_items;
const uint16_t kOwnName[] = {0x101, 0};
const uint16_t kOthersName[] = {0x102, 0};
const uint16_t kDescription[] = {0x103, 0};

const AvItemSource kSource = {
    [](uint32_t item) { return s_items.count(item) != 0; },
    [](uint32_t item) { return s_items.at(item); },
    [](uint32_t, uint32_t flags) { return flags == 0xff ? kOwnName : flags == 0xfe ? kOthersName : nullptr; },
    [](uint32_t) { return kDescription; },
};

struct Played {
    uint32_t file;
    Vec3 at;
};
std::vector<Played> s_sounds;
std::vector<std::array<float, 5>> s_dyes;
std::vector<AvItemPickupEvent> s_pickups;

constexpr uint32_t kItemFile = 0x5100;
constexpr uint32_t kDropKey = 0x30000001;

class AvItem : public AvArchiveTest {
protected:
    const AvItemSource* m_itemSource = nullptr;
    void SetUp() override {
        AvArchiveTest::SetUp();
        AvItemPlugIn();
        m_itemSource = AvItemSetSource(&kSource);
        s_items.clear();
        s_sounds.clear();
        s_dyes.clear();
        s_pickups.clear();
        AvItemGetHooks().playSound = [](uint32_t file, Vec3 at) { s_sounds.push_back({file, at}); };
        AvItemGetHooks().dye = [](HModel model, const float adjust[5]) {
            EXPECT_TRUE(model);
            s_dyes.push_back({adjust[0], adjust[1], adjust[2], adjust[3], adjust[4]});
        };
        FrRegisterBroadcast(Heard, kAvEventItemPickedUp.code);
        AvPutModel(kItemFile, AvSequenceData({{kAvItemIdleSequence, 100000, 0}}));
        AvPutModel(kAvItemMarkerFile, AvSequenceData({{1, 100000, 0}}));
    }
    void TearDown() override {
        FrUnregisterBroadcast(Heard, kAvEventItemPickedUp.code);
        // The item client's own source goes back for the tests after these.
        AvItemSetSource(m_itemSource);
        AvItemResetHooks();
        s_items.clear();
        AvArchiveTest::TearDown();
    }
    static void Heard(uint32_t, uintptr_t payload, uintptr_t) {
        s_pickups.push_back(*reinterpret_cast<const AvItemPickupEvent*>(payload));
    }
    // Item id = agent + 1000 of the class; its agent stands at (x, 0).
    IAgentView* Item(AgentId agent, uint8_t itemClass, uint32_t classFlags = 0, uint16_t dyeWord = 57400,
                     uint8_t dyeByte = 0) {
        s_items[agent + 1000] = {kItemFile, itemClass, dyeByte, dyeWord, 0, classFlags};
        Agent(agent, float(agent) * 10, 0, 4);
        AvCreateItemView(agent, agent + 1000);
        IAgentView* v = AvGetItemView(agent);
        EXPECT_TRUE(v);
        return v;
    }
    static uint32_t Drawn(IAgentView* v) {
        Array<HModel> list(8);
        const uint32_t added = v->GatherModels(0, 0.01f, &list);
        for (HModel h : list)
            HandleClose(h);
        EXPECT_EQ(added != 0, !list.Empty());
        return added;
    }
    static bool Hit(IAgentView* v) {
        // From the side, at half the item's height.
        float distance = 10000;
        return v->HitTestRay({v->position.x - 300, v->position.y, v->position.z - 10}, {1, 0, 0}, &distance);
    }
};

}  // namespace

// An item that appears without a drop announced lands at once: its marker,
// its class's land sound and its label rule; an announced one waits for
// its dropper, undrawn and out of reach, and lands when the drop starts.
TEST_F(AvItem, LandsAtOnceUnlessItsDropWasAnnounced) {
    static const struct {
        const char* name;
        bool announced;
        uint8_t itemClass;
        uint32_t classFlags;
        uint32_t landSound;
        bool marker, strongLabelOnly;
    } kCases[] = {
        {"a sword", false, 2, 0, 91612, true, false},
        {"a dye of strong labels only", false, 10, kAvItemLabelStrong, 91619, true, true},
        {"an item without a marker", false, 20, kAvItemNoMarker, 91606, false, false},
        {"a class of no row", false, 9, 0, 91607, true, false},
        {"an announced drop", true, 0, 0, 91602, true, false},
    };
    AgentId agent = 10;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ++agent;
        s_sounds.clear();
        if (c.announced)
            AvAnnounceDroppedItem(agent, 0);
        const uint32_t models = ModelLiveCount();
        IAgentView* v = Item(agent, c.itemClass, c.classFlags);
        ASSERT_TRUE(v);
        if (c.announced) {
            EXPECT_FALSE(AvItemIsLanded(agent));
            EXPECT_EQ(models + 1, ModelLiveCount()) << "no marker yet";
            EXPECT_EQ(0u, Drawn(v));
            EXPECT_FALSE(Hit(v));
            EXPECT_TRUE(s_sounds.empty());
            // The drop model has no sequence: the drop lands it at once.
            AvPutModel(kAvItemDropFile, AvSequenceData({}));
            AvItemDropCarried(v, 1);
        }
        EXPECT_TRUE(AvItemIsLanded(agent));
        EXPECT_EQ(models + (c.marker ? 2 : 1), ModelLiveCount());
        EXPECT_NE(0u, Drawn(v));
        EXPECT_TRUE(Hit(v));
        ASSERT_EQ(1u, s_sounds.size());
        EXPECT_EQ(c.landSound, s_sounds[0].file);
        EXPECT_EQ(v->position.x, s_sounds[0].at.x);
        EXPECT_EQ(c.strongLabelOnly, (v->flags & kAvFlagLabelSuppressed) != 0);
    }
}

// When the item client clears an item's no-marker flag, the landed item
// shows its marker (no second one, no land sound again); a non-zero value
// also builds the model anew.
TEST_F(AvItem, ClearingTheNoMarkerFlagShowsTheMarker) {
    IAgentView* v = Item(31, 20, kAvItemNoMarker);
    ASSERT_TRUE(v);
    const uint32_t models = ModelLiveCount();
    const HModel first = v->model;
    s_sounds.clear();
    s_items[1031].classFlags = 0;
    AvItemViewSetState(31, 0);
    EXPECT_EQ(models + 1, ModelLiveCount()) << "the marker";
    EXPECT_EQ(first, v->model);
    AvItemViewSetState(31, 0);
    EXPECT_EQ(models + 1, ModelLiveCount()) << "one marker";
    AvItemViewSetState(31, 1);
    EXPECT_NE(nullptr, v->model);
    EXPECT_TRUE(s_sounds.empty());
    AvItemViewSetState(99, 1);  // no view: nothing
}

// The drop animation holds the item under the drop model for the length of
// its sequence; then the drop model goes and the item lands.
TEST_F(AvItem, TheDropAnimationEndsInTheLanding) {
    AvPutModel(kAvItemDropFile, AvSequenceData({{kDropKey, 50000, 0}}));
    AvAnnounceDroppedItem(21, 0);
    IAgentView* v = Item(21, 7);
    const uint32_t models = ModelLiveCount();
    AvItemDropCarried(v, 1);
    EXPECT_TRUE(AvItemIsLanded(21)) << "drawn while it falls";
    EXPECT_EQ(models + 1, ModelLiveCount()) << "the drop model, no marker";
    EXPECT_NE(0u, Drawn(v));
    AvClockAdvance(0.45);
    EXPECT_TRUE(s_sounds.empty());
    AvClockAdvance(0.06);
    EXPECT_EQ(models + 1, ModelLiveCount()) << "the marker in place of the drop model";
    ASSERT_EQ(1u, s_sounds.size());
    EXPECT_EQ(91604u, s_sounds[0].file);
}

// The server's drop announcements hold an item once, and only while its
// view is still to come: a repeat, an announcement of an item already shown
// and item 0 are refused with a line and leave no entry behind, so that the
// next item of the same agent number, unannounced, lands at once.
TEST_F(AvItem, AnItemWaitsForOneAnnouncedDropOnly) {
    static const struct {
        const char* name;
        AgentId item;
        uint32_t before;   // announcements before the view is made
        bool whileShown;   // one more while the view is shown
        const wchar_t* line;
    } kCases[] = {
        {"announced twice", 61, 2, false, L"AvAnnounceDroppedItem(): item agent 61 is announced already; dropper 0 ignored"},
        {"announced thrice", 62, 3, false, L"AvAnnounceDroppedItem(): item agent 62 is announced already; dropper 0 ignored"},
        {"announced while shown", 63, 0, true, nullptr},
        {"announced before and while shown", 64, 1, true, nullptr},
    };
    AvPutModel(kAvItemDropFile, AvSequenceData({}));
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        LogWatch log;
        for (uint32_t i = 0; i < c.before; ++i)
            AvAnnounceDroppedItem(c.item, 0);
        IAgentView* v = Item(c.item, 7);
        ASSERT_TRUE(v);
        EXPECT_EQ(c.before == 0, AvItemIsLanded(c.item));
        if (c.before)
            AvItemDropCarried(v, 1);
        EXPECT_TRUE(AvItemIsLanded(c.item));
        if (c.whileShown)
            AvAnnounceDroppedItem(c.item, 0);
        EXPECT_TRUE(AvItemIsLanded(c.item));
        if (c.line)
            EXPECT_EQ(int(c.before - 1), log.Count(c.line));
        // The view goes; an item of the same agent number comes, unannounced.
        AvRemoveItemView(c.item);
        ASSERT_FALSE(AvGetItemView(c.item));
        AvCreateItemView(c.item, c.item + 1000);
        ASSERT_TRUE(AvGetItemView(c.item));
        EXPECT_TRUE(AvItemIsLanded(c.item)) << "no announcement left over";
    }
    LogWatch log;
    AvAnnounceDroppedItem(0, 5);
    EXPECT_EQ(1, log.Count(L"AvAnnounceDroppedItem(): item agent 0 dropped by agent 5"));
}

// The dye applies unless the item keeps its undyed look.
TEST_F(AvItem, DyedUnlessTheDyeIsTheDefault) {
    static const struct {
        const char* name;
        uint16_t dyeWord;
        uint32_t classFlags;
        bool dyed;
    } kCases[] = {
        {"the undyed word", 57400, 0, false},
        {"a dye", 100, 0, true},
        {"the alternate table's undyed word", 0, 0x20000000, false},
        {"the alternate table's dye", 57400, 0x20000000, true},
    };
    AgentId agent = 30;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        s_dyes.clear();
        Item(++agent, 2, c.classFlags, c.dyeWord, 3);
        ASSERT_EQ(c.dyed ? 1u : 0u, s_dyes.size());
        if (c.dyed) {
            float expected[5];
            ConstItemColorGetDye(c.dyeWord, c.classFlags, 3, expected);
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(expected[i], s_dyes[0][i]) << i;
        }
    }
}

// A character's pickup reserves the item: the item client cannot remove it
// and no filter finds it until the pickup completes. The UI hears of the
// pickups of the controlled agent only; the view goes in every case.
TEST_F(AvItem, PickupsReserveUntilTheyComplete) {
    static const struct {
        const char* name;
        bool pickerHasView, controlled;
    } kCases[] = {
        {"the controlled character", true, true},
        {"another character", true, false},
        {"an agent without a character view", false, false},
    };
    AgentId agent = 40;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const AgentId item = ++agent, picker = ++agent;
        if (c.pickerHasView)
            View(picker, 300, 0, kAvTypeChar);
        else
            Agent(picker, 300, 0, 1);
        AvControlAgent(c.controlled ? picker : 0);
        IAgentView* v = Item(item, 5);
        s_sounds.clear();
        s_pickups.clear();
        AvPickUpItem(item, picker);
        if (c.pickerHasView) {
            AvRemoveItemView(item);
            ASSERT_EQ(v, AvGetItemView(item)) << "reserved";
            EXPECT_FALSE(v->MatchesFilter(kAvTypeItem, nullptr));
            AvItemsPickedUp(picker + 1);
            ASSERT_EQ(v, AvGetItemView(item)) << "another picker's pickup";
            AvItemsPickedUp(picker);
            ASSERT_EQ(1u, s_sounds.size());
            EXPECT_EQ(91627u, s_sounds[0].file);
        } else {
            EXPECT_TRUE(s_sounds.empty());
        }
        EXPECT_FALSE(AvGetItemView(item));
        ASSERT_EQ(c.controlled ? 1u : 0u, s_pickups.size());
        if (c.controlled) {
            EXPECT_EQ(item + 1000, s_pickups[0].item);
            EXPECT_EQ(picker, s_pickups[0].picker);
        }
    }
}

// Another's item is labelled as such and kept from the player's filter of
// items to take; once its owner has left the world it is anyone's.
TEST_F(AvItem, AnItemWhoseOwnerLeftBecomesAnyones) {
    Agent(50, 500, 0, 1);
    Agent(51, 510, 0, 1);
    IAgentView* v = Item(52, 2);
    AvSetItemOwner(52, 50);
    AvControlAgent(51);
    EXPECT_TRUE(v->flags & kAvFlagLabelSuppressed);
    AvLabelRecord main, second;
    v->GetLabel(&main, &second);
    EXPECT_EQ(kOthersName, main.text);
    EXPECT_EQ(0xff808080u, main.colour);
    EXPECT_EQ(kDescription, second.text);
    EXPECT_FALSE(v->MatchesFilter(kAvTypeItem | kAvItemFilterOwned, nullptr));
    EXPECT_TRUE(v->MatchesFilter(kAvTypeItem, nullptr));

    AgRemoveAgent(50);
    AgAdvance(20);
    ASSERT_FALSE(AgIsAgentActive(50));
    v->GetLabel(&main, &second);
    EXPECT_EQ(kOwnName, main.text);
    EXPECT_EQ(0u, main.colour);
    EXPECT_EQ(0u, AvGetItemOwner(52));
    EXPECT_TRUE(v->MatchesFilter(kAvTypeItem | kAvItemFilterOwned, nullptr));

    // The player's own item.
    AvSetItemOwner(52, 51);
    v->GetLabel(&main, &second);
    EXPECT_EQ(kOwnName, main.text);
    EXPECT_EQ(1u, main.alwaysVisible);
    // An item the client no longer holds has no label.
    s_items.erase(52 + 1000);
    v->GetLabel(&main, &second);
    EXPECT_EQ(nullptr, main.text);
    EXPECT_EQ(nullptr, second.text);
}

// In a cinematic only items of classes 6 and 21 are drawn.
TEST_F(AvItem, CinematicsDrawOnlyTwoClasses) {
    static const struct {
        uint8_t itemClass;
        bool drawn;
    } kCases[] = {{6, true}, {21, true}, {2, false}, {0, false}};
    AgentId agent = 60;
    AvCinematicBegin();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.itemClass);
        IAgentView* v = Item(++agent, c.itemClass);
        EXPECT_EQ(c.drawn, Drawn(v) != 0);
    }
    AvCinematicEnd();
}

TEST(AvItemSounds, ClassTable) {
    static const struct {
        uint32_t itemClass, land, pickup;
    } kCases[] = {{0, 91602, 91603},  {19, 91602, 91603}, {16, 91612, 91613}, {24, 91612, 91613},
                  {32, 91617, 91618}, {26, 91626, 91627}, {7, 91604, 91605},  {10, 91619, 91620},
                  {20, 91606, 91611}, {1, 91607, 91614},  {255, 91607, 91614}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.itemClass);
        EXPECT_EQ(c.land, AvItemClassSounds(c.itemClass).land);
        EXPECT_EQ(c.pickup, AvItemClassSounds(c.itemClass).pickup);
    }
}

namespace {

std::vector<uint16_t> Words(const uint16_t* s) {
    std::vector<uint16_t> w;
    while (s && *s)
        w.push_back(*s++);
    return w;
}

bool Contains(const std::vector<uint16_t>& text, const std::vector<uint16_t>& part) {
    return !part.empty() && std::search(text.begin(), text.end(), part.begin(), part.end()) != text.end();
}

std::vector<uint16_t> s_description, s_ownerName;

}  // namespace

// The second line names a character owner under the description ("owned
// by" with its name); an owner that is no character adds nothing.
TEST_F(AvItem, TheSecondLineNamesACharacterOwner) {
    s_description = Words(TextEncodeString(3));
    s_description.push_back(0);
    s_ownerName = Words(TextEncodeString(4));
    s_ownerName.push_back(0);
    static const AvItemSource kNamed = {
        kSource.exists,
        kSource.look,
        kSource.name,
        [](uint32_t) -> const uint16_t* { return s_description.data(); },
    };
    AvItemSetSource(&kNamed);
    AvGetGameState().agentName = [](AgentId) -> const uint16_t* { return s_ownerName.data(); };
    const std::vector<uint16_t> ownedBy = Words(TextEncodeString(2502));
    const std::vector<uint16_t> description(s_description.begin(), s_description.end() - 1);
    const std::vector<uint16_t> name(s_ownerName.begin(), s_ownerName.end() - 1);
    static const struct {
        const char* name;
        uint32_t ownerType;
        bool named;
    } kCases[] = {{"a character", 1, true}, {"a gadget", 2, false}};
    AgentId agent = 70;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const AgentId owner = ++agent, item = ++agent;
        Agent(owner, 700, 0, c.ownerType);
        IAgentView* v = Item(item, 2);
        AvSetItemOwner(item, owner);
        AvLabelRecord main, second;
        v->GetLabel(&main, &second);
        const std::vector<uint16_t> text = Words(second.text);
        EXPECT_TRUE(Contains(text, description));
        EXPECT_EQ(c.named, Contains(text, ownedBy));
        EXPECT_EQ(c.named, Contains(text, name));
    }
}

// The agent views tell which item an item view shows; an agent without an
// item view shows none.
TEST_F(AvItem, ItemViewTellsItsItem) {
    Item(12, 2);
    EXPECT_EQ(1012u, AvGetItemViewItem(12));
    EXPECT_EQ(0u, AvGetItemViewItem(13));
    Agent(14, 140, 0, 4);
    EXPECT_EQ(0u, AvGetItemViewItem(14));
}
