#pragma once
#include <initializer_list>
#include <cstdint>
#include <new>
#include "ConstItem.h"
#include "EdError.h"
#include "FrApi.h"
#include "FrRect.h"
#include "Mem.h"
#include "Vn.h"
#include "ChCli.h"

// What the vendor module's files share: the item row's class, which the
// pages' own rows derive from, and the pending-request convention.

// The object of an item row, kept in the row procedure's user-data word.
// A derived row makes its own object on code 9 (VnItemMake) and calls
// VnItemCreate; every code it does not handle goes to VnItemProc, which
// frees the object through the virtual destructor on code 11.
class CVnItem {
public:
    virtual ~CVnItem() = default;
    // The flags the item texts are built with; a derived row may change them.
    virtual void AdjustTextFlags(uint32_t* flags);
    // refresh: the item was just set (its chosen quantity starts again).
    virtual void Update(uint32_t refresh);
    virtual void SetTip();

    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }
    bool IsDetail() const { return FrTestStyle(frame, kVnItemDetail) != 0; }

    HFrame frame = 0;
    uint32_t item = 0;
    uint32_t quantityOverride = 0;  // 0 = the item's own
};

template <class T>
T* VnItemMake(const FrMessage* message) {
    ASSERT(message->userData && !*message->userData);
    T* object = new (MEM_ALLOC(sizeof(T), 0)) T;
    object->frame = message->frame;
    *message->userData = reinterpret_cast<uintptr_t>(static_cast<CVnItem*>(object));
    return object;
}
template <class T>
T* VnItemObject(const FrMessage* message) {
    ASSERT(message->userData && *message->userData);
    return static_cast<T*>(reinterpret_cast<CVnItem*>(*message->userData));
}

// Registers the row's events, creates its children and, with a parameter
// (const uint32_t* {item id, ...}), sets the item.
void VnItemCreate(CVnItem* row, const uint32_t* param);
void VnItemSetItem(CVnItem* row, const uint32_t* param);
// The default update: image flags, name and, in the detail form, the
// description.
void VnItemUpdate(CVnItem* row, uint32_t refresh);
// In an equipment set or equipped: the image shows the marked look.
bool VnItemIsMarked(uint32_t item);
// Places the row's children; the derived rows give the strip on the right
// that their own children take (price, quantity).
void VnItemPlace(CVnItem* row, const FrLaidOutRecord* laidOut, FrRect* right);
float VnItemRowHeight(HFrame row);
// A child at a rect of its parent's client area (null is skipped).
void VnPlace(HFrame child, const FrRect& rect);
// Docks the children first to last side by side from the top-left corner
// of row, 4 units apart; the tallest of them.
float VnDockTabRow(HFrame page, int32_t first, int32_t last, FrRect row);
// Docks the children in order from the bottom-right corner of row, each at
// most 100 wide; the tallest of them.
float VnDockButtonRow(HFrame page, std::initializer_list<int32_t> ids, FrRect row);

// The pending request of a page (bit 0) and how its result is shown.
struct VnPending {
    uint32_t kind;
    int32_t errorChild;
    uint32_t soundFile;  // content file played on success
    uint32_t flags = 0;
};
constexpr uint32_t kVnPendingBit = 1;
// Registers the page for the two result events.
void VnPendingRegister(HFrame page);
enum VnResult : uint32_t { kVnResultNone = 0, kVnResultFailed = 1, kVnResultDone = 2 };
// A result event of the page's kind while its request is pending clears the
// bit and shows the error dialog or plays the sound; anything else is
// kVnResultNone and changes nothing.
VnResult VnPendingOnEvent(HFrame page, VnPending* pending, uint32_t code, uintptr_t wparam);

// Plays a content file as a page's success sound.
void VnPlaySound(uint32_t fileId);

// The vendor request as the pages send it (the character client's vendor
// transaction) and the flag preferences that keep the bag switches; tests
// put recorders in their place. null: the real ones.
struct VnServices {
    uint32_t (*transact)(uint32_t kind, uint32_t goldGiven, uint32_t givenCount, const uint32_t* given,
                         const uint32_t* givenQuantities, uint32_t goldReceived, uint32_t receivedCount,
                         const uint32_t* received, const uint32_t* receivedQuantities);
    uint32_t (*flagPref)(uint32_t index);
    void (*setFlagPref)(uint32_t index, uint32_t value);
    // The traders' price requests: a price list (flag 1) or one quote.
    uint32_t (*requestQuote)(uint32_t kind, uint32_t priceList, uint32_t value, uint32_t givenCount,
                             const uint32_t* given, uint32_t value2, uint32_t wantedCount, const uint32_t* wanted);
    uint32_t (*cancelQuote)(uint32_t kind);
    // The primary profession of the character the player controls.
    uint32_t (*playerProfession)();
    // The crafting formula of a number below kVnFormulas.
    const ConstItem::CRecipe* (*formula)(uint32_t number);
    // The character's statistics (13: unspent skill points, 14: all).
    int32_t (*charStat)(uint32_t stat);
};
constexpr uint32_t kVnStatUnspent = 13, kVnStatSkillPoints = 14;
constexpr uint32_t kVnFormulas = 1498;  // also the value word of an item without a formula
// The formula of an offered item's value word, or null for none.
const ConstItem::CRecipe* VnCraftFormula(uint32_t number);
// Statistics the character client last showed.
uint32_t VnUnspentSkillPoints();
const VnServices* VnGetServices();
void VnSetServices(const VnServices* services);

// What the guild and account name pages ask of the client libraries beyond
// the guild client and the gold: their requests, the chat line of a
// purchase and the reads without a test seam of their own. Tests put
// recorders in their place; null restores the real ones.
namespace GcApi {
struct CCharacter;
}
struct VnGuildServices {
    uint32_t (*buyCape)(uint32_t price, const GuildCapeDesign* design);
    uint32_t (*registerGuild)(uint32_t price, const wchar_t* name, const wchar_t* tag);
    uint32_t (*adjustFaction)(uint32_t a, uint32_t side, uint32_t amount);
    uint32_t (*buyService)(uint32_t service, uint32_t price, uint32_t count, const uint32_t* values);
    uint32_t (*sendAccountName)(uint32_t value, const wchar_t* name);
    void (*showChat)(uint32_t channel, const uint16_t* text);
    // 4 when the character leans to neither side, else the side, 0 or 1.
    uint32_t (*factionLeaning)();
    // The name the account shows now; "" for none.
    const wchar_t* (*accountName)();
    // Entry index of the account's character list: 0 past its end.
    uint32_t (*character)(uint32_t index, GcApi::CCharacter* out);
    // The local player's character name (plain) and display name (encoded);
    // null for none.
    const wchar_t* (*playerCharacterName)();
    const wchar_t* (*playerDisplayName)();
    uint32_t (*controlledAgent)();
};
const VnGuildServices* VnGetGuildServices();
void VnSetGuildServices(const VnGuildServices* services);

// The open side of a rect that the pages measure in: beyond any screen,
// well inside what layout coordinates can round.
constexpr float kVnMeasureLimit = 100000;

// The gold the character carries; none before the server sent the
// player's inventory.
uint32_t VnCarriedGold();
