#pragma once
#include "FrCodes.h"
#include "UiAllStrings.h"
#include "PrLocal.h"
#include "StringFileWriter.h"
#include "TextMemoryFile.h"
#include <map>
#include "BkArt.h"
#include "BkContext.h"
#include "BkMain.h"
#include "ConstItem.h"
#include "ConstTableSwap.h"
#include "CtlText.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "GameMsg.h"
#include "InvSlot.h"
#include "ItCliLocal.h"
#include "ItemMsgRecord.h"
#include "TextApi.h"
#include <memory>
#include <string>
#include <vector>

// The book windows on the control fixture: a text context whose strings
// read as the texts the tests name, an item client holding the player's
// inventory with one carried bag, the item requests written down instead
// of sent, the window's sounds and map kind answered by the test, and book
// table rows of the test's own.
namespace BkTest {

constexpr uint32_t kInv = 3;          // the player's inventory
constexpr uint32_t kCarried = 901;    // its carried bag
constexpr uint32_t kBookItem = 40;
constexpr uint32_t kOtherBook = 41;
constexpr uint32_t kBookType = 43;
constexpr uint32_t kModBook = 647;
constexpr uint32_t kModMask = 648;

inline uint32_t Mod(uint32_t id, uint32_t value) { return id << 20 | value; }

// An item request as the item client handed it to the game connection.
struct Sent {
    uint32_t id;
    std::vector<uint32_t> words;
    bool operator==(const Sent&) const = default;
};
inline std::vector<Sent> s_sent;
inline std::vector<uint32_t> s_sounds;
inline uint32_t s_missionMap = 0;

// The views the window made, by kind, and the codes each got.
// Each call notes the open book as it stood then.
struct ViewCall {
    uint32_t kind;
    HFrame frame;
    uint32_t code;
    BookContext book;
};
inline std::vector<ViewCall> s_viewCalls;

template <uint32_t Kind>
uintptr_t RecordingView(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeCreate.code || m->code == kFrCodeDestroy.code || m->code >= kFrFirstControlCode) {
        const BookContext* book = BkContextFind();
        s_viewCalls.push_back({Kind, m->frame, m->code, book ? *book : BookContext{}});
    }
    return FrDefProc(m, w, l);
}

// A book row: {kind, flags, caption, cover} and its page entries.
struct BookRow {
    uint32_t kind;
    uint32_t flags;
    uint32_t caption;
    uint32_t cover;
    std::vector<ConstItem::CBagEntry> pages;
};

// The world of the book windows, for a fixture on a property set made
// without module contexts: Start once the set and the framework exist,
// Stop before the framework goes, StopFiles after the set is gone.
class BkWorld {
protected:
    std::map<uint32_t, std::wstring> texts;  // by string id; set before Start
    std::vector<std::vector<ConstItem::CBagEntry>> pageTables;
    std::unique_ptr<ConstTableSwap<ConstItem::CBagLayout>> books;
    BkMainServices services = {};

    void StartWorld() {
        texts[1] = L"%str1%";
        texts[4] = L"%num1%";
        texts[8] = L"%str1%";
        texts[kBookContentsTitle] = L"Contents";
        PropSet(kPropSlotText, new (MEM_ALLOC(sizeof(TextContext), kMemZero)) TextContext);
        StringFileWriter writer;
        for (uint32_t id = 0; id < UiTest::kAllStrings; ++id) {
            auto it = texts.find(id);
            if (it != texts.end())
                writer.Packed(it->second);
            else
                writer.Empty();
        }
        TestTextFile::s_file = {writer.Bytes(), true};
        TestTextFile::ServeOneFile(UiTest::kAllStringsFileId, UiTest::kAllStrings);
        TextCacheTick(32);
        PrResetForTest();
        PrStoreGet()->loaded = 1;
        FrFlushTextureCache();
        PropSet(kPropSlotItem, ItCliContextCreate());
        ItCliDownload& d = ItCliGetDownload();
        d.request = [](uint32_t, const uint32_t*, uint32_t) {};
        d.callWhenIdle = [](void (*)(), uint32_t) {};
        d.cancel = [](void (*)()) {};
        s_sent.clear();
        s_sounds.clear();
        s_viewCalls.clear();
        s_missionMap = 0;
        ItCliGetSend() = [](const char*, uint32_t size, const void* record) {
            const uint32_t* words = static_cast<const uint32_t*>(record);
            s_sent.push_back({words[0], std::vector<uint32_t>(words + 1, words + size / 4)});
        };
        services.playAgentSound = [](uint32_t id) { s_sounds.push_back(id); };
        services.missionMap = [] { return s_missionMap; };
        BkMainSetServices(&services);
        ItCliOnMsg147(ItemMsgRecord(ItemMsgFormat::kRecv147, {kInv, 0}).Data(), nullptr);
        ItCliOnMsg142(ItemMsgRecord(ItemMsgFormat::kRecv142, {kInv, 1, 0, kCarried, 20, 0}).Data(), nullptr);
    }
    // With the framework still there: the windows go first.
    void StopWorld(HFrame parent) {
        FrDestroyChildren(parent);
        BkArtFree();
        BkContextDestroy();
        BkMainSetServices(nullptr);
        ItCliResetSend();
        ItCliContextDestroy(static_cast<ItCliContext*>(PropGet(kPropSlotItem)));
        PropSet(kPropSlotItem, nullptr);
        ItCliResetDownload();
        books.reset();
        for (int i = 0; i < 4; ++i)
            TextCacheTick(10000);
    }
    static void StopFiles() {
        TextCacheSetFileOps(nullptr);
        PrResetForTest();
    }

    // Rows 0 to n - 1 of the book table; a row of kind none holds no book.
    void Books(const std::vector<BookRow>& table) {
        books.reset();
        pageTables.clear();
        pageTables.reserve(table.size());
        std::vector<ConstItem::CBagLayout> rows;
        for (uint32_t i = 0; i < table.size(); ++i) {
            const BookRow& s = table[i];
            pageTables.push_back(s.pages);
            const ConstItem::CBagEntry* first = pageTables.back().data();
            const uint32_t id = s.kind == kBookKindNone ? kBookIdNone : i;
            rows.push_back({id, {s.kind, s.flags}, s.caption, s.cover, first, first + s.pages.size()});
        }
        books = std::make_unique<ConstTableSwap<ConstItem::CBagLayout>>(ConstItemBagLayoutTable(), rows);
    }
    // n pages of no item and no picture, or of the given type codes.
    static std::vector<ConstItem::CBagEntry> Pages(uint32_t n, uint32_t firstType = 0xFFFFFFFFu,
                                                   uint32_t flags = 0, uint32_t image = 0) {
        std::vector<ConstItem::CBagEntry> out;
        for (uint32_t i = 0; i < n; ++i)
            out.push_back({{firstType == 0xFFFFFFFFu ? firstType : firstType + i, i, flags, image}});
        return out;
    }

    // An item as the server sends it: looks, then kind code and modifiers.
    static void Item(uint32_t item, uint32_t type, uint32_t kind, std::vector<uint32_t> mods) {
        ItCliOnMsg162(ItemMsgRecord(ItemMsgFormat::kRecv162, {item, 100, type, 0, 0, 0, 0, 0, 0}).Data(), nullptr);
        ItemMsgRecord r(ItemMsgFormat::kRecv164, {item, kind, 1});
        r.Text(4, TextEncodeStringArgs(1, 7, L"Book of Ages", 0)).Group(5, 1, mods);
        ItCliOnMsg164(r.Data(), nullptr);
    }
    // The server's update of an item it sent before: looks and names in
    // one message, announced once the names are in.
    static void Update(uint32_t item, uint32_t type, std::vector<uint32_t> mods) {
        ItemMsgRecord r(ItemMsgFormat::kRecv165, {item, 100, type, 0, 0, 0, 0, 0, 0, 0, 1});
        r.Text(12, TextEncodeStringArgs(1, 7, L"Book of Ages", 0)).Group(13, 1, mods);
        ItCliOnMsg165(r.Data(), nullptr);
    }
    static void BookItem(uint32_t item, uint32_t bookId, uint32_t mask) {
        Item(item, kBookType, 0, {Mod(kModBook, bookId), Mod(kModMask, mask)});
        Place(item, 19);
    }
    // A page item of a type code, held in the carried bag's slot.
    static void HeldPage(uint32_t item, uint32_t typeCode, uint32_t slot) {
        Item(item, 1, typeCode, {});
        Place(item, slot);
    }
    static void Place(uint32_t item, uint32_t slot) {
        ItCliOnMsg141(ItemMsgRecord(ItemMsgFormat::kRecv141, {kInv, item, kCarried, slot}).Data(), nullptr);
    }
    // The server's texts of a page, by string id (0 for none): title,
    // locked title, body. Its fields hold short encoded strings only.
    static void PageTexts(uint32_t bookId, uint32_t slot, uint32_t title, uint32_t locked = 0, uint32_t body = 0) {
        ItemMsgRecord r(ItemMsgFormat::kRecv13B, {bookId, slot});
        const uint32_t ids[3] = {title, locked, body};
        for (uint32_t i = 0; i < 3; ++i)
            if (ids[i])
                r.Text(3 + i, TextEncodeString(ids[i]));
        ItCliOnMsg13B(r.Data(), nullptr);
    }
    static void Open(HFrame window, uint32_t item, uint32_t sound = 0) {
        const BkOpenRecord record = {item, sound};
        FrSend(window, kBkMainOpen, &record);
    }
    // The context as a window would fill it, without one.
    static BookContext* Context(uint32_t item, uint32_t bookId, uint32_t kind, uint32_t pageCount, uint32_t mask,
                                uint32_t flags = 0) {
        BookContext* c = BkContextFind() ? BkContextFind() : BkContextCreate();
        const ConstItem::CBagLayout* row = ConstItemBagLayout(bookId);
        *c = {item, bookId, flags, row->word, row->textId, kind, pageCount, mask};
        return c;
    }
    static void Arrive() { TextCacheTick(32); }
    // The display text of a label or text button.
    static std::wstring Shown(HFrame f) {
        Array<wchar_t> text;
        CtlTextGetDisplayText(f, &text);
        return text.Count() ? std::wstring(text.Data()) : std::wstring();
    }
};

class BkWindows : public CtlTest::CtlControls, protected BkWorld {
protected:
    void SetUp() override {
        CtlTest::CtlControls::SetUp();
        StartWorld();
    }
    void TearDown() override {
        StopWorld(parent);
        CtlTest::CtlControls::TearDown();
        StopFiles();
    }
    // A bag slot of the inventory beside the book, holding the item (0 for
    // none) and taking item drags, as the bag windows make it.
    HFrame BagSlot(int32_t id, uint32_t item, Vec2 at) {
        HFrame slot = FrCreate(parent, 0, id, InvSlotProc, 0, nullptr);
        FrSetRect(slot, at, {48, 48});
        FrSend(slot, kInvSlotSetOptions, kInvSlotTakesItems);
        FrSend(slot, kInvSlotSetItem, item);
        FrLayoutAll();
        return slot;
    }
    // A press at from, dragged past the start distance to to, released there.
    void DragMouse(Vec2 from, Vec2 to) {
        Down(CtlTest::kLeft, from, CtlTest::kLeftBit);
        Move({from.x + 20, from.y}, CtlTest::kLeftBit);
        Move(to, CtlTest::kLeftBit);
        Up(CtlTest::kLeft, to, 0);
    }
    // The notifications of the kind a child of the test's parent gives, read
    // through their declaration while the record lives.
    template <class T>
    void Hear(HFrame child, FrNotice<const T*, FrNone> notice, std::vector<T>* heard) {
        auto hook = FrTest::s_behaviour[0].hook;
        FrTest::s_behaviour[0].hook = [hook, child, notice, heard](const FrMessage* m, uintptr_t w, uintptr_t l) {
            hook(m, w, l);
            if (m->code != kFrCodeChildNotify.code)
                return;
            const FrNotifyRecord* r = FrWParam(kFrCodeChildNotify, w);
            if (r->frame == child && r->code == notice.code)
                heard->push_back(*FrWParam(notice, r));
        };
    }
    // The window as the game view makes and opens it.
    HFrame Window() {
        HFrame f = FrCreate(parent, kFrStyleWindow, kBkMainChildId, BkMainProc, 0, L"Book");
        FrSetRect(f, {100, 100}, {512, 450});
        return f;
    }
};

}  // namespace BkTest
