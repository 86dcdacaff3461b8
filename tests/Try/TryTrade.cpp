#include "TryTrade.h"
#include "GameServerEnterWorld.h"
#include "TryServersLocal.h"
#include <algorithm>
#include <cstdio>

namespace {

// The replies to the request the client waits on, and the one that closes
// the trade.
constexpr uint32_t kDone = 0, kRefused = 1, kClosed = 2;
// A trade holds no more items a side than its cart shows.
constexpr size_t kOfferMost = 7;

bool IsCarried(const TryItemSet& set, const TryItem& item) {
    const TryBag* bag = set.Bag(item.bag);
    return bag && bag->kind == 1;
}

TryItem TraderItem() {
    return {kTryTraderItem, kTryShieldModelId, kTryTypeShield, 1, kTryTraderItemName};
}

// The first free slot of the carried bags, in their order: its bag (0: no
// room anywhere) and slot.
void FreeSlot(const TryItemSet& set, uint32_t* bag, uint32_t* slot) {
    *bag = *slot = 0;
    for (const TryBag& b : set.bags) {
        const uint32_t free = set.FreeSlot(b.id);
        if (b.kind == 1 && free < b.slots) {
            *bag = b.id;
            *slot = free;
            return;
        }
    }
}

}  // namespace

const wchar_t kTryTradeForms[] =
    // The trade asked for: its prompt over the view's middle; looked at,
    // the trade window at the right with the inventory at the left, as
    // tall as the inventory is on its own and as high up, so that it ends
    // above the start menu's bar at the lower left.
    L"[GmView-Trade-Prompt]\r\nDefSize=1024,768\r\n"
    L"DlgTrade=352,240,320,130\r\n"
    L"[GmView-Trade]\r\nDefSize=1024,768\r\n"
    L"Inventory=10,44,420,620\r\n"
    L"DlgTrade=574,100,440,440\r\n";

void TryAddTradeTexts(std::map<uint32_t, std::wstring>* texts) {
    static const std::pair<uint32_t, const wchar_t*> kTexts[] = {
        // The trade window: its caption, the prompt and its buttons.
        {1099, L"Trade with %str1%"},
        {1108, L"%str1% wants to trade with you."},
        {1109, L"View Trade"},
        {19, L"Decline"},
        {35, L"Accept"},
        // The offers, the primary button's captions and the partner's
        // state.
        {1104, L"%str1% offers:"},
        {1106, L"Your offer:"},
        {1107, L"Submit Offer"},
        {1102, L"Change Offer"},
        {73528, L"%str1% is preparing an offer."},
        {1105, L"%str1% changed the offer."},
        {40466, L"The offer changed!"},
        {1103, L"%str1% is waiting for you."},
        // The cart's question how many of a stack to offer.
        {1097, L"Offer"},
        {1098, L"How many to offer?"},
        // The chat log's lines when the trade ends.
        {1113, L"The trade was cancelled."},
        {1100, L"%str1% gave you %str2%."},
        {1101, L"You gave %str1% %str2%."},
        {9, L", "},
        // An amount of gold as the gold controls show it, and in words.
        {4, L"%num1%"},
        {2498, L"%num1% Gold"},
        {2499, L"%num1% Platinum"},
        {2500, L"%num1% Platinum %num2% Gold"},
        {2501, L"%num1% Platinum %num2% Gold"},
        // An item's name, with a count for part of a stack, in the styles
        // of its lines.
        {2357, L"%num1% %str1%"},
        {2365, L"%str1%"},
        {2367, L"%str1%"},
        {2363, L"%str1%"},
        {2364, L"%str1%"},
        {2366, L"%str1%"},
        {2368, L"%str1%"},
        {2370, L"%str1%"},
        {2371, L"%str1%"},
    };
    for (const auto& [id, text] : kTexts)
        texts->emplace(id, text);
}

void TryTradeWorld::Enable(TryItemWorld& items, bool on) {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_on = on;
    }
    items.Change([on](TryItemSet& set) { set.gold = on ? kTryPlayerGold : 0; });
}

bool TryTradeWorld::Ask(GameServerDouble& game) {
    GameServerWorld trader;
    if (!TryOtherPlayer(kTryTrader, &trader))
        return false;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_on || !m_here || m_asked || m_state.open)
            return false;
        m_asked = true;
        m_agent = trader.agent;
        ++m_state.asks;
    }
    game.Send({0x00, trader.agent});
    return true;
}

void TryTradeWorld::AskWhenNear(bool on) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_askNear = on;
}

void TryTradeWorld::Entered(bool traderHere) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_here = traderHere;
    m_near = false;
    // A new map entry ends what was open: the client closes its trade when
    // the map changes.
    Close();
}

void TryTradeWorld::Near(GameServerDouble& game, float x, float y) {
    GameServerWorld trader;
    if (!TryOtherPlayer(kTryTrader, &trader))
        return;
    const float dx = x - trader.x, dy = y - trader.y;
    const bool within = dx * dx + dy * dy <= kTryTraderReach * kTryTraderReach;
    bool ask = false;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        ask = within && !m_near && m_askNear && m_here;
        m_near = within;
    }
    if (ask)
        Ask(game);
}

bool TryTradeWorld::TraderCancels(GameServerDouble& game) {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_state.open)
            return false;
        ++m_state.cancelled;
        Close();
    }
    game.Send({0x01, kClosed});
    return true;
}

TryTradeState TryTradeWorld::State() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_state;
}

// Under the lock.
void TryTradeWorld::Refuse(GameServerDouble& game, const char* what, uint32_t value) {
    char line[160];
    snprintf(line, sizeof line, "%s (%u)", what, value);
    fprintf(stderr, "The game server refuses a trade request: %s\n", line);
    m_state.refused.push_back(line);
    game.Send({0x01, kRefused});
}

// Under the lock: the trader accepted as well. The trade ends first, so
// that the window has closed before the items it showed leave their bags;
// then what the player gave leaves and what the trader gave comes.
void TryTradeWorld::Complete(GameServerDouble& game, TryItemWorld& items) {
    game.Send({0x09});
    const TryTradeState trade = m_state;
    const TryItem got = TraderItem();
    items.Change([&](TryItemSet& set) {
        for (const TryItem& given : trade.offered) {
            TryItem* item = set.Item(given.id);
            if (!item)
                continue;
            if (given.quantity < item->quantity) {
                item->quantity -= given.quantity;
                game.Send({0x13C, item->id, item->quantity});
                continue;
            }
            game.Send({0x150, set.inventory, item->id});
            set.items.erase(std::remove_if(set.items.begin(), set.items.end(),
                                           [&](const TryItem& i) { return i.id == given.id; }),
                            set.items.end());
        }
        set.gold -= trade.gold;
        if (trade.gold)
            game.Send({0x152, set.inventory, trade.gold});
        set.gold += kTryTraderGold;
        game.Send({0x143, set.inventory, kTryTraderGold});
        TryItem placed = got;
        FreeSlot(set, &placed.bag, &placed.slot);
        set.items.push_back(placed);
        game.Send({0x141, set.inventory, placed.id, placed.bag, placed.slot});
    });
    ++m_state.completed;
    Close();
}

// Under the lock: no trade open, the counts kept.
void TryTradeWorld::Close() {
    TryTradeState closed;
    closed.asks = m_state.asks;
    closed.completed = m_state.completed;
    closed.cancelled = m_state.cancelled;
    closed.refused = m_state.refused;
    m_state = closed;
    m_asked = false;
}

bool TryTradeWorld::OnGame(GameServerDouble& game, TryItemWorld& items, const AuthMessage& m) {
    if (m.id > 0x07)
        return false;
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_on)
        return false;
    TryItemSet set = items.Set();
    switch (m.id) {
    case 0x00:  // the answer to the trade opened towards the player {agent}
        if (!m_asked || m.U32(0) != m_agent) {
            Refuse(game, "an answer to no trade asked for", m.U32(0));
            return true;
        }
        m_asked = false;
        m_state.open = true;
        return true;
    case 0x01:  // called off: the reply closes the trade on both sides
        if (!m_state.open) {
            Refuse(game, "a trade called off that is not open", 0);
            return true;
        }
        ++m_state.cancelled;
        Close();
        game.Send({0x01, kClosed});
        return true;
    case 0x02: {  // an item offered {item, quantity}
        const uint32_t id = m.U32(0), quantity = m.U32(1);
        const TryItem* item = set.Item(id);
        const bool offered = std::any_of(m_state.offered.begin(), m_state.offered.end(),
                                         [&](const TryItem& i) { return i.id == id; });
        if (!m_state.open || m_state.submitted || !item || !IsCarried(set, *item) || offered ||
            m_state.offered.size() >= kOfferMost) {
            Refuse(game, "an item offered that the player cannot offer now", id);
            return true;
        }
        if (quantity == 0 || quantity > item->quantity) {
            Refuse(game, "an item offered in a quantity its stack does not hold", quantity);
            return true;
        }
        TryItem entry = *item;
        entry.quantity = quantity;
        m_state.offered.push_back(entry);
        game.Send({0x01, kDone});
        return true;
    }
    case 0x05: {  // an item taken back {item, quantity}
        const uint32_t id = m.U32(0), quantity = m.U32(1);
        auto at = std::find_if(m_state.offered.begin(), m_state.offered.end(),
                               [&](const TryItem& i) { return i.id == id && i.quantity == quantity; });
        if (!m_state.open || m_state.submitted || at == m_state.offered.end()) {
            Refuse(game, "an item taken back that is not offered", id);
            return true;
        }
        m_state.offered.erase(at);
        game.Send({0x01, kDone});
        return true;
    }
    case 0x03: {  // the offer submitted {gold}
        const uint32_t gold = m.U32(0);
        if (!m_state.open || m_state.submitted || gold > set.gold) {
            Refuse(game, "an offer submitted with gold the player does not carry", gold);
            return true;
        }
        m_state.submitted = true;
        m_state.gold = gold;
        game.Send({0x01, kDone});
        if (m_state.traderSubmitted)
            return true;
        // The trader puts her offer together in turn: her buckler, then
        // her gold, which submits it.
        m_state.traderSubmitted = true;
        TrySendItem(game, TraderItem());
        game.Send({0x04, kTryTraderItem, 1});
        game.Send({0x03, kTryTraderGold});
        return true;
    }
    case 0x06:  // the offer withdrawn
        if (!m_state.open || !m_state.submitted || m_state.accepted) {
            Refuse(game, "an offer withdrawn that is not submitted", 0);
            return true;
        }
        m_state.submitted = false;
        game.Send({0x01, kDone});
        return true;
    case 0x07: {  // accepted
        uint32_t bag = 0, slot = 0;
        FreeSlot(set, &bag, &slot);
        if (!m_state.open || !m_state.submitted || !m_state.traderSubmitted || m_state.accepted || !bag) {
            Refuse(game, "an acceptance before both offers stand, or with no room for the trader's", 0);
            return true;
        }
        m_state.accepted = true;
        game.Send({0x01, kDone});
        Complete(game, items);
        return true;
    }
    case 0x04:  // the acceptance withdrawn: the offer too
        if (!m_state.open || !m_state.accepted) {
            Refuse(game, "an acceptance withdrawn that was not given", 0);
            return true;
        }
        m_state.accepted = false;
        m_state.submitted = false;
        game.Send({0x01, kDone});
        return true;
    default:
        return false;
    }
}
