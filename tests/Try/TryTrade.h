#pragma once
// A trade between the player and another player on the try servers' meadow,
// as the game server runs one. The other player, kTryTrader (one of the
// map's others), asks to trade when a test says so (Ask): the server opens
// the trade towards the player (trade message 0x00 with her agent), which
// the client answers with the same agent. Then every client request is
// checked against the trade it opened and the player's own items and gold
// (the items double's set):
//   - an item offered (0x02 {item, quantity}): one the player carries, not
//     offered yet, a quantity from 1 to its stack's;
//   - an item taken back (0x05 {item, quantity}): one offered, with the
//     quantity it was offered with;
//   - the offer submitted (0x03 {gold}): not yet submitted, the gold no more
//     than the player carries; the trader then shows her own offer (her
//     buckler and kTryTraderGold), submitted;
//   - accepted (0x07): both offers submitted, room in the bags for what
//     comes; the trader accepts too and the trade ends (0x09), then the
//     items and the gold change hands in the item messages the client
//     reads for bags (a stack given in part keeps the rest, a whole item
//     leaves its bag, the trader's buckler goes into the first free slot,
//     gold leaves and comes);
//   - acceptance or the offer withdrawn (0x04, 0x06), and the trade called
//     off (0x01, answered with the reply that closes it).
// Each request is answered with the reply the client waits for: 0 done, 1
// refused (counted and named). The trader calls the trade off when a test
// says so (TraderCancels): the reply that closes it, nothing moved.
#include "GameServerDouble.h"
#include "TryItems.h"
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

constexpr const wchar_t* kTryTrader = L"Corin Ash";
// What the trader offers: her buckler (the shield's model, an item of its
// own) and gold.
constexpr uint32_t kTryTraderItem = 40;
constexpr const wchar_t* kTryTraderItemName = L"Bronze Buckler";
constexpr uint32_t kTryTraderGold = 300;
// How near the character comes for the trader to ask (map units).
constexpr float kTryTraderReach = 150;
// The gold the player carries while the trade is on.
constexpr uint32_t kTryPlayerGold = 500;

// What the game server made of the trade.
struct TryTradeState {
    bool open = false;           // the trade the trader asked for is open
    bool submitted = false;      // the player's offer
    bool accepted = false;       // the player accepted
    bool traderSubmitted = false;
    uint32_t gold = 0;           // the player's gold offered
    std::vector<TryItem> offered;  // the player's items offered (id, quantity)
    uint32_t asks = 0;           // times the trader asked
    uint32_t completed = 0;      // trades that ended with the items moved
    uint32_t cancelled = 0;      // trades called off (by either side)
    std::vector<std::string> refused;  // the requests refused, each named
};

// The trade's texts (the trade window's, the cart's, the lines of the chat
// log), and the layouts of the view with the trade window.
void TryAddTradeTexts(std::map<uint32_t, std::wstring>* texts);
extern const wchar_t kTryTradeForms[];

// The trade on the game server, for the scripts and the tests; any thread.
class TryTradeWorld {
public:
    // While off (the default) the player carries no gold and the trade
    // messages go unanswered, as on the servers' other paths. On, the
    // player's gold comes with the items at the map entry.
    void Enable(TryItemWorld& items, bool on);
    // The character entered a map, with the others (the trader among
    // them) or without.
    void Entered(bool traderHere);
    // The trader asks to trade: the trade opened towards the player (her
    // agent); false while she is not on the character's map or a trade is
    // asked for or open.
    bool Ask(GameServerDouble& game);
    // While on, the trader asks when the character comes up to her (for a
    // person at the client: walk up to her); off by default.
    void AskWhenNear(bool on);
    // The character heads for x, y: she asks once it comes within
    // kTryTraderReach of her on her map, and again only after it went away.
    void Near(GameServerDouble& game, float x, float y);
    // The trader calls the open trade off.
    bool TraderCancels(GameServerDouble& game);
    // A client message of the trade; false for one that is none.
    bool OnGame(GameServerDouble& game, TryItemWorld& items, const AuthMessage& m);

    TryTradeState State();

private:
    void Refuse(GameServerDouble& game, const char* what, uint32_t value);
    void Complete(GameServerDouble& game, TryItemWorld& items);
    void Close();

    std::mutex m_lock;
    bool m_on = false;
    bool m_askNear = false, m_near = false, m_here = false;
    bool m_asked = false;  // opened towards the player, not answered yet
    uint32_t m_agent = 0;  // the trader's agent
    TryTradeState m_state;
};
