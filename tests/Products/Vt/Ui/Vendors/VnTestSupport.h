#pragma once
#include "PrLocal.h"
#include "GmItemsTestSupport.h"
#include "CtlButton.h"
#include "CtlFrameList.h"
#include "CtlPage.h"
#include "CtlTextMl.h"
#include "CtlView.h"
#include "EvtApi.h"
#include "File.h"
#include "FrMouse.h"
#include "ItCli.h"
#include "SndTest.h"
#include "VnLocal.h"
#include <algorithm>
#include <map>
#include <string>
#include <vector>

// The vendor pages on the item windows' property set: items as the server
// sends them (with the value word merchants price by), the vendor requests
// the pages make caught at the module's seam, and a parent that keeps the
// notifications of what a test creates under it.

struct VnSentTransaction {
    uint32_t kind;
    uint32_t goldGiven;
    std::vector<uint32_t> given;
    std::vector<uint32_t> givenQuantities;  // empty: none passed
    uint32_t goldReceived;
    std::vector<uint32_t> received;
    std::vector<uint32_t> receivedQuantities;
    bool operator==(const VnSentTransaction&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const VnSentTransaction& t) {
    auto list = [&out](const std::vector<uint32_t>& v) {
        out << " {";
        for (uint32_t w : v)
            out << " " << w;
        out << " }";
    };
    out << "kind " << t.kind << " gold " << t.goldGiven;
    list(t.given);
    list(t.givenQuantities);
    out << " gold " << t.goldReceived;
    list(t.received);
    list(t.receivedQuantities);
    return out;
}

// A trader's price request: a price list (flag 1) or one quote.
struct VnSentQuote {
    uint32_t kind;
    uint32_t priceList;
    std::vector<uint32_t> given;
    std::vector<uint32_t> wanted;
    bool operator==(const VnSentQuote&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const VnSentQuote& q) {
    out << "kind " << q.kind << " list " << q.priceList << " given {";
    for (uint32_t w : q.given)
        out << " " << w;
    out << " } wanted {";
    for (uint32_t w : q.wanted)
        out << " " << w;
    return out << " }";
}

class VnTest : public GmItemsTest {
protected:
    static inline std::vector<VnSentTransaction> transactions;

    static uint32_t Transact(uint32_t kind, uint32_t goldGiven, uint32_t givenCount, const uint32_t* given,
                             const uint32_t* givenQuantities, uint32_t goldReceived, uint32_t receivedCount,
                             const uint32_t* received, const uint32_t* receivedQuantities) {
        auto copy = [](uint32_t n, const uint32_t* p) { return p ? std::vector<uint32_t>(p, p + n) : std::vector<uint32_t>{}; };
        transactions.push_back({kind, goldGiven, copy(givenCount, given), copy(givenCount, givenQuantities),
                                goldReceived, copy(receivedCount, received), copy(receivedCount, receivedQuantities)});
        return 1;
    }
    // The flag preferences the bag switches keep, all off to begin with.
    static inline std::map<uint32_t, uint32_t> prefs;
    static uint32_t FlagPref(uint32_t index) { return prefs.count(index) ? prefs[index] : 0; }
    static void SetFlagPref(uint32_t index, uint32_t value) { prefs[index] = value; }
    // The traders' price requests and the quotes given back.
    static inline std::vector<VnSentQuote> quotes;
    static inline std::vector<uint32_t> cancels;
    static uint32_t RequestQuote(uint32_t kind, uint32_t priceList, uint32_t, uint32_t givenCount,
                                 const uint32_t* given, uint32_t, uint32_t wantedCount, const uint32_t* wanted) {
        auto copy = [](uint32_t n, const uint32_t* p) { return p ? std::vector<uint32_t>(p, p + n) : std::vector<uint32_t>{}; };
        quotes.push_back({kind, priceList, copy(givenCount, given), copy(wantedCount, wanted)});
        return 1;
    }
    static uint32_t CancelQuote(uint32_t kind) {
        cancels.push_back(kind);
        return 1;
    }
    static inline uint32_t playerProfession = 11;
    static uint32_t PlayerProfession() { return playerProfession; }
    // The crafting formulas a test gives (the compiled table has none yet)
    // and the character's statistics.
    static inline std::map<uint32_t, ConstItem::CRecipe> formulas;
    static const ConstItem::CRecipe* Formula(uint32_t number) {
        auto at = formulas.find(number);
        return at == formulas.end() ? nullptr : &at->second;
    }
    static inline int32_t stats[15] = {};
    static int32_t CharStat(uint32_t stat) { return stat < 15 ? stats[stat] : 0; }
    static constexpr VnServices kRecorder = {Transact,         FlagPref, SetFlagPref, RequestQuote,
                                             CancelQuote,      PlayerProfession, Formula, CharStat};

    void SetUp() override {
        GmItemsTest::SetUp();
        // The pages' skill lists read the preferences.
        PrResetForTest();
        PrStoreGet()->loaded = 1;
        transactions.clear();
        prefs.clear();
        quotes.clear();
        cancels.clear();
        playerProfession = 11;
        formulas.clear();
        std::fill(std::begin(stats), std::end(stats), 0);
        VnSetServices(&kRecorder);
        SndTestClearPlays();
    }
    void TearDown() override {
        VnSetServices(nullptr);
        transactions.clear();
        SndTestClearPlays();
        PrResetForTest();
        GmItemsTest::TearDown();
    }

    static std::vector<VnSentQuote> TakeQuotes() {
        std::vector<VnSentQuote> out;
        out.swap(quotes);
        return out;
    }
    static std::vector<uint32_t> TakeCancels() {
        std::vector<uint32_t> out;
        out.swap(cancels);
        return out;
    }
    static std::vector<VnSentTransaction> TakeTransactions() {
        std::vector<VnSentTransaction> out;
        out.swap(transactions);
        return out;
    }

    // An item with the value word merchants price by (the appearance
    // record's value), complete with its name.
    static void PutValued(uint32_t id, uint32_t value, uint32_t quantity = 1, uint32_t type = 1, uint32_t flags = 0) {
        ItCliOnMsg162(ItemMsgRecord(ItemMsgFormat::kRecv162, {id, 100, type, 0, 0, 0, 0, flags, value}).Data(),
                      nullptr);
        ItemMsgRecord r(ItemMsgFormat::kRecv164, {id, 0, quantity});
        r.Text(4, TextEncodeString(5));
        ItCliOnMsg164(r.Data(), nullptr);
    }

    static std::wstring SoundName(uint32_t fileId) {
        wchar_t name[16] = {};
        FileIdToName(fileId, name);
        return name;
    }
    static bool Played(uint32_t fileId) { return SndTestFindPlay(SoundName(fileId).c_str()) != nullptr; }

    // The source text of a markup label, as its words.
    static Words MlWords(HFrame label) {
        Array<wchar_t> text;
        CtlTextMlGetSource(label, &text);
        Words words;
        for (wchar_t c : text)
            if (c)
                words.push_back(uint16_t(c));
        return words;
    }
    static Words Encoded(const uint16_t* text) {
        Words words;
        for (uint32_t i = 0; text && text[i]; ++i)
            words.push_back(text[i]);
        return words;
    }

    // Left clicks through the framework's input, at the middle of a frame
    // that the last layout placed.
    static Vec2 Middle(HFrame frame) {
        Vec2 size{}, out{};
        FrGetPlacementInfo(frame, nullptr, &size, nullptr, nullptr);
        FrScreenToFrame(&out, frame, {size.x / 2, size.y / 2}, 0);
        return out;
    }
    static void Mouse(uint32_t kind, Vec2 p, uint32_t held, uint32_t dbl = 0) {
        EvtMouseInfo m = {0, dbl, p.x / 1280, p.y / 960, held, 0};
        EvtInfo info = {0, kind, sizeof m, nullptr, nullptr};
        FrOnInputEvent(&info, &m);
    }
    static void MouseClick(HFrame frame, uint32_t doubleClick = 0) {
        FrLayoutAll();
        const Vec2 at = Middle(frame);
        Mouse(kEvtMouseMove, at, 0);
        Mouse(kEvtMouseDown, at, 1, doubleClick);
        Mouse(kEvtMouseUp, at, 0);
    }
};
