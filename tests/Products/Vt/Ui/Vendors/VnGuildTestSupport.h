/*
 * Provides a gtest fixture for the guild service pages, built on the vendor fixture. Its static
 * functions, gathered in kGuildRecorder, stand in for every guild request the pages can make: each
 * appends its arguments to a static vector and reports success by returning 1. SetUp installs that
 * table and edit ops that do nothing for the input method, and makes a guild context if the
 * property slot is empty. The helpers feed the guild client, item client and character client the
 * messages the server would send, and Open builds a vendor window with one page. TearDown undoes
 * SetUp.
 */
#pragma once
#include "CtlButton.h"
#include "VnTestSupport.h"
#include "../../Client/Guild/GuCliTestSupport.h"
#include "CtlSlider.h"
#include "FrTimer.h"
#include "GcApi.h"
#include "GuCliLocal.h"
#include "Prop.h"
#include "Random.h"
#include "UiName.h"

// The system's input method stays out of the tests' edit boxes.
inline const CtlEditImeOps kVnNoIme = {
    [](uint32_t, uint32_t) {}, [](const wchar_t*, uint32_t) {}, [](uint32_t, uint32_t, uint32_t) {},
    [](int32_t, int32_t, int32_t, int32_t) {}, [](uint32_t, uint32_t) {}, [](uint32_t) {},
};

// The guild service pages and the account name page over the vendor pages'
// property set with a guild client: the guild, the player's rank and the
// cape as the server sends them, and every request the pages make written
// down at the module's seam.

struct VnCapeSent {
    uint32_t price;
    std::vector<uint32_t> design;
    bool operator==(const VnCapeSent&) const = default;
};
struct VnRegisterSent {
    uint32_t price;
    std::wstring name, tag;
    bool operator==(const VnRegisterSent&) const = default;
};
struct VnWordsSent {
    std::vector<uint32_t> words;
    bool operator==(const VnWordsSent&) const = default;
};
struct VnNameSent {
    uint32_t value;
    std::wstring name;
    bool operator==(const VnNameSent&) const = default;
};
// Writes each word after a space, so {6, 25000, 0} prints as " 6 25000 0" when a comparison of
// sent requests fails.
inline std::ostream& operator<<(std::ostream& out, const VnWordsSent& s) {
    for (uint32_t w : s.words)
        out << " " << w;
    return out;
}

class VnGuildTest : public VnTest {
protected:
    static constexpr uint32_t kGuildIndex = 5;
    // These are static because kGuildRecorder holds plain function pointers that cannot reach an
    // instance. SetUp clears every list and resets each value, so nothing carries over from one
    // test to the next.
    static inline std::vector<VnCapeSent> capes;
    static inline std::vector<VnRegisterSent> registrations;
    static inline std::vector<VnWordsSent> adjustments, services;
    static inline std::vector<VnNameSent> names;
    static inline std::vector<std::pair<uint32_t, Words>> chat;
    static inline uint32_t leaning = 4;
    static inline std::wstring accountName;
    static inline std::vector<GcApi::CCharacter> characters;
    static inline const wchar_t* characterName = nullptr;
    static inline const wchar_t* displayName = nullptr;

    static uint32_t BuyCape(uint32_t price, const GuildCapeDesign* d) {
        // Copies exactly seven words of the design.
        capes.push_back({price, std::vector<uint32_t>(d->words, d->words + 7)});
        return 1;
    }
    static uint32_t Register(uint32_t price, const wchar_t* name, const wchar_t* tag) {
        registrations.push_back({price, name, tag});
        return 1;
    }
    static uint32_t Adjust(uint32_t a, uint32_t side, uint32_t amount) {
        adjustments.push_back({{a, side, amount}});
        return 1;
    }
    static uint32_t BuyService(uint32_t service, uint32_t price, uint32_t count, const uint32_t*) {
        services.push_back({{service, price, count}});
        return 1;
    }
    static uint32_t SendName(uint32_t value, const wchar_t* name) {
        names.push_back({value, name});
        return 1;
    }
    static void Chat(uint32_t channel, const uint16_t* text) { chat.push_back({channel, Encoded(text)}); }
    static uint32_t Leaning() { return leaning; }
    static const wchar_t* AccountName() { return accountName.c_str(); }
    // An index past the list fills out with an empty character and returns 0. Any other index
    // copies that entry and returns 1.
    static uint32_t Character(uint32_t index, GcApi::CCharacter* out) {
        if (index >= characters.size()) {
            *out = {};
            return 0;
        }
        *out = characters[index];
        return 1;
    }
    static const wchar_t* CharacterName() { return characterName; }
    static const wchar_t* DisplayName() { return displayName; }
    static uint32_t ControlledAgent() { return 0; }
    // The initializer is positional, so the order of these functions must follow the member order
    // of VnGuildServices.
    static constexpr VnGuildServices kGuildRecorder = {BuyCape,    Register,       Adjust,        BuyService,
                                                       SendName,   Chat,           Leaning,       AccountName,
                                                       Character,  CharacterName,  DisplayName,   ControlledAgent};

    GuCliContext* ownGuildContext = nullptr;
    HFrame parent = 0, window = 0, page = 0;

    void SetUp() override {
        VnTest::SetUp();
        // A context is created only when the slot is empty. ownGuildContext records that this
        // fixture owns it, so TearDown destroys only a context it made itself.
        if (!PropGet(kPropSlotGuild)) {
            ownGuildContext = GuCliContextCreate();
            PropSet(kPropSlotGuild, ownGuildContext);
        }
        capes.clear();
        registrations.clear();
        adjustments.clear();
        services.clear();
        names.clear();
        chat.clear();
        leaning = 4;
        accountName.clear();
        characters.clear();
        characterName = nullptr;
        displayName = nullptr;
        VnSetGuildServices(&kGuildRecorder);
        CtlEditSetImeOps(&kVnNoIme);
        parent = MakeParent();
        ItCliOnMsg147(ItemMsgRecord(ItemMsgFormat::kRecv147, {kInv, 0}).Data(), nullptr);
    }
    void TearDown() override {
        // The frames are destroyed while the recorder table and guild context are still installed.
        FrDestroyChildren(parent);
        FrDestroy(parent);
        VnSetGuildServices(nullptr);
        CtlEditSetImeOps(nullptr);
        if (ownGuildContext) {
            PropSet(kPropSlotGuild, nullptr);
            GuCliContextDestroy(ownGuildContext);
        }
        VnTest::TearDown();
    }

    // The guild's record in the map's table (stage 30 shows its cape; cape
    // words as the message carries them), then the player's membership.
    static void GuildRecord(uint32_t index, const wchar_t* name, const std::vector<uint32_t>& cape, uint32_t faction = 4,
                            uint32_t points = 0, uint32_t stage = 30) {
        // cape must hold at least seven words, indexes 0 to 6. By default faction is 4, points is
        // 0 and stage is 30.
        GuCliDeliver(GuCliOnMsg124, GuildMsg::kS124,
                     {index, GuCliId(uint8_t(index)), name, L"TAG", stage, 3, cape[0], cape[1], cape[2], cape[3],
                      cape[4], cape[5], cape[6], faction, points, 0, 0, 0, 0});
    }
    static void Join(uint32_t index, uint32_t rank) {
        GuCliDeliver(GuCliOnMsg11B, GuildMsg::kS11B, {index, GuCliId(uint8_t(index)), rank});
    }
    static void Leave() { GuCliDeliver(GuCliOnMsg11C, GuildMsg::kS11C, {}); }
    static void Rank(uint32_t rank) { GuCliDeliver(GuCliOnMsg120, GuildMsg::kS120, {rank}); }
    // The carried gold becomes the amount: the server sends what is added
    // or taken.
    static void Gold(uint32_t amount) {
        // Sends only the difference from the current gold. With 100 carried, Gold(99) sends
        // message 152 with 1 and Gold(150) adds 50 through GoldCarried. Gold(100) sends nothing.
        const uint32_t now = ItCliGetGoldCharacter();
        if (amount > now)
            GoldCarried(kInv, amount - now);
        else if (amount < now)
            ItCliOnMsg152(ItemMsgRecord(ItemMsgFormat::kRecv152, {kInv, now - amount}).Data(), nullptr);
    }

    // The vendor window with one page of the record's kind.
    // A page's record starts with the open record.
    template <class R>
    void Open(const R* record) {
        // The window takes id 72, and WindowOpen looks for that id under parent.
        window = FrCreate(parent, 0, 72, VnFrameProc, 0, nullptr);
        FrSetRect(window, {0, 0}, {600, 460});
        // A VnOpenRecord is sent as it is. Any other record sends its head member, which is its
        // open record.
        if constexpr (std::is_same_v<R, VnOpenRecord>)
            FrSend(window, kVnFrameAddPage, record);
        else
            FrSend(window, kVnFrameAddPage, &record->head);
        page = FrGetChild(FrGetChild(window, kVnFrameChildPages), 0);
        // ASSERT_TRUE in this void function returns only from Open. The test continues afterwards
        // with page left at 0.
        ASSERT_TRUE(page);
        // Lays the frames out so that the page and its children have their rectangles before the
        // test reads or clicks them.
        FrLayoutAll();
    }
    HFrame Child(int32_t id) const { return FrGetChild(page, id); }
    static void Press(HFrame button) { FrSend(button, kCtlBtnClick); }
    // A null frame counts as neither enabled nor shown. Tests can therefore check children that a
    // page has not created.
    static bool Enabled(HFrame frame) { return frame && FrIsEnabled(frame); }
    static bool Shown(HFrame frame) { return frame && FrIsShown(frame); }
    // The answer as the character client broadcasts it for the server's
    // message: a failure with its error code, or a success.
    static void Result(uint32_t code, uint32_t kind, uint32_t error = 0) {
        // A value code delivers a failure carrying its error. Any other code must be the close
        // code, which delivers a success for the kind. The test fails if the character client
        // rejects either one.
        if (code == kChCliEventServiceValue.code) {
            ASSERT_TRUE(ChCliRecvServiceValue(kind, error));
        } else {
            ASSERT_EQ(kChCliEventServiceClose.code, code);
            ASSERT_TRUE(ChCliRecvServiceClose(kind));
        }
    }
    bool WindowOpen() const { return FrGetChild(parent, 72) != 0; }
};
