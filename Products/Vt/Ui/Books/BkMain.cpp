/*
 * Runs the book window, which shows one book item at a time. Open first checks the item and its
 * bag-layout row in ReadBook, then copies the result into the shared book context. It then keeps
 * or replaces child 0, the view whose procedure is chosen by the book's kind, and sends it kBkOpen
 * or kBkChanged. Item broadcasts either refresh that view or close the window. The view's close,
 * use, insert and remove notifications become ItCli requests. Sound, mission map and view
 * overrides go through s_services so tests can swap them. The context exists from OnCreate to
 * OnDestroy.
 */
#include "BkMain.h"
#include "AvChar.h"
#include "AvManager.h"
#include "BkArt.h"
#include "BkCipher.h"
#include "BkContext.h"
#include "BkGallery.h"
#include "BkTurn.h"
#include "ChCli.h"
#include "ConstItem.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrKey.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "ItCli.h"
#include "Log.h"
#include "MsCli.h"
#include "PrApi.h"
#include "UiCtlInstance.h"
#include <bit>


namespace {

// Used only in the log text that names the modifier holding the book index.
constexpr uint32_t kBookModifier = 647;
constexpr uint32_t kCloseAction = 9;
constexpr uint32_t kCloseKeyOffFlag = 69;  // the preference flag that keeps the close key from books
constexpr uint32_t kSoundFlags = 4;        // skipped while the previous one of its kind plays

// Does nothing for id 0, for an id above kFileIdMax, or when the controlled agent has no character
// view.
void PlayAgentSound(uint32_t fileId) {
    if (fileId == 0 || fileId > kFileIdMax)
        return;
    AvCharView* view = AvCharOf(AvGetCharView(ChCliGetControlledAgentId()));
    if (!view)
        return;
    wchar_t name[4] = {};
    FileIdToName(fileId, name);
    AvCharPlaySound(view, name, kSoundFlags);
}

uint32_t MissionMap() {
    return MsCliGetMissionMap();
}

// The views array is empty, so BkMainGetViewProc falls back to kBuiltInViews for every kind.
const BkMainServices kRealServices = {PlayAgentSound, MissionMap, {}};
const BkMainServices* s_services = &kRealServices;

// Indexed by book kind: turn, cipher, gallery, picture.
constexpr FrProc kBuiltInViews[kBookKindCount] = {BkTurnProc, BkCipherProc, BkGalleryProc, BkPictureProc};

// Registered in OnCreate and handled by OnCode.
constexpr uint32_t kBroadcasts[] = {kItCliEventItemPlaced.code, kItCliEventItemRemoved.code, kItCliEventBookClosed.code,
                                    kItCliEventItemChanged.code, kPrEvtFlagChanged.code};

// Runs on create and again when the preference flag changes, so the close key follows the flag
// while a book stays open.
void RegisterCloseKey(HFrame frame) {
    if (PrGetFlag(kCloseKeyOffFlag))
        FrKeyUnregister(frame, kCloseAction, 0);
    else
        FrKeyRegister(frame, kCloseAction, 0);
}

// What the book item and its row say, checked before anything is kept:
// modifier values come from the server and the rows' kinds from the
// table, so neither may reach an assertion.
bool ReadBook(uint32_t item, BookContext* out) {
    // Each failed check is logged and returns false. Open then closes the window and the context
    // keeps its earlier book.
    if (!ItCliItemIsComplete(item)) {
        LogPrintfA(2, "BkMainOpen(): item %u is not known with its modifiers", item);
        return false;
    }
    const uint32_t bookId = ItCliGetItemBookIndex(item);
    if (bookId == kBookIdNone) {
        LogPrintfA(2, "BkMainOpen(): item %u has no modifier %u: no book", item, kBookModifier);
        return false;
    }
    // The index is bounded by the table size before ConstItemBagLayout reads the row.
    if (bookId >= ConstItemBagLayoutTable().Count()) {
        LogPrintfA(2, "BkMainOpen(): item %u names book %u, which has no row", item, bookId);
        return false;
    }
    const ConstItem::CBagLayout* row = ConstItemBagLayout(bookId);
    const uint32_t kind = row->words[0];
    // A kind of kBookKindCount or more would trip the assertion in BkMainGetViewProc.
    if (row->id == kBookIdNone || kind >= kBookKindCount) {
        LogPrintfA(2, "BkMainOpen(): item %u names book %u, whose row holds no book (kind %u)", item, bookId, kind);
        return false;
    }
    const uint32_t entries = uint32_t(row->end - row->first);
    const uint32_t mask = ItCliGetItemMod648(item);
    // Page 0 counts too. A row with 9 entries gives 10 pages, and BkMainPageSlot accepts pages 1
    // to 9.
    const uint32_t pages = entries + 1;
    // More marked bits than pages can never be a real collection.
    if (uint32_t(std::popcount(mask)) > pages) {
        LogPrintfA(2, "BkMainOpen(): item %u marks %u pages collected of book %u's %u", item,
                   uint32_t(std::popcount(mask)), bookId, pages);
        return false;
    }
    // Bit n - 1 marks page n: a bit past the book's pages names a page it
    // does not have.
    if (entries < 32 && mask >> entries) {
        LogPrintfA(2, "BkMainOpen(): item %u marks page %u collected, past book %u's %u", item,
                   32 - uint32_t(std::countl_zero(mask)), bookId, entries);
        return false;
    }
    *out = {item, bookId, row->words[1], row->word, row->textId, kind, pages, mask};
    return true;
}

// toggle is 1 when the server opens a book and 0 when the open item changed. A failed read closes
// the window in both cases.
void Open(HFrame frame, uint32_t item, uint32_t toggle, uint32_t soundFileId) {
    BookContext* context = BkContextGet();
    BookContext book;
    if (!ReadBook(item, &book)) {
        FrClose(frame);
        return;
    }
    if (toggle && item == context->itemId) {
        FrClose(frame);
        return;
    }
    if (soundFileId)
        s_services->playAgentSound(soundFileId);
    *context = book;
    FrProc proc = BkMainGetViewProc(book.kind);
    HFrame view = FrGetChild(frame, 0);
    // A view of another kind is destroyed so that one of the new kind's procedure is created. A
    // view of the same kind is kept and told what happened.
    if (view && !FrHasHandler(view, proc)) {
        FrDestroy(view);
        view = 0;
    }
    if (!view)
        view = FrCreate(frame, kFrStyleMeasureParent, 0, proc, 0, nullptr);
    FrSend(view, toggle ? kBkOpen : kBkChanged);
}

// Does nothing before the first view exists.
void ToView(HFrame frame, FrCode<> code) {
    if (HFrame view = FrGetChild(frame, 0))
        FrSend(view, code);
}

// The root frame. It holds the book context for its own lifetime and sizes itself to child 0.
class BookFrame : public UiClassWindow {
public:
    void OnCreate(const uintptr_t*) override {
        // The context must exist before any Open can write it.
        BkContextCreate();
        for (uint32_t code : kBroadcasts)
            FrRegisterBroadcast(frame, code);
        RegisterCloseKey(frame);
        FrMouseSetFlags(frame, 0, 0xFFFFFFFFu);
    }
    void OnDestroy() override {
        // Frees the art before the context goes.
        BkArtFree();
        BkContextDestroy();
    }
    void OnKeyAction(const FrKeyMsg* key) override {
        if (key->code == kCloseAction)
            FrClose(frame);
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        switch (n->code) {
        case kBkNotifyClose.code:
            FrClose(frame);
            break;
        case kBkNotifyUse.code:
            BkMainRequestUse();
            break;
        case kBkNotifyRemove.code:
            // wparam carries the view's page number. BkMainPageSlot asserts it is from 1 up to
            // below the page count.
            BkMainRemovePage(int32_t(FrWParam(kBkNotifyRemove, n)));
            break;
        case kBkNotifyInsert.code:
            BkMainInsertPage(int32_t(FrWParam(kBkNotifyInsert, n)));
            break;
        default:
            break;
        }
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        // The view fills the whole client area.
        if (HFrame view = FrGetChild(frame, 0))
            FrSetRect(view, {0, 0}, {r->clientWidth, r->clientHeight});
    }
    void OnMeasure(const FrMeasureRecord* m) override {
        if (HFrame view = FrGetChild(frame, 0))
            FrMeasure(m->size, view, {m->availableWidth, m->availableHeight});
    }
};

// Broadcasts and the window's own codes; false for what the class window
// handles.
bool OnCode(const FrMessage* m, uintptr_t w) {
    // Returns true for the codes it handles, so BkMainProc stops there.
    switch (m->code) {
    case kBkMainOpen.code: {
        const BkOpenRecord* open = FrWParam(kBkMainOpen, w);
        ASSERT(open);
        // Passes toggle 1, so the same book sent twice closes it.
        Open(m->frame, open->item, 1, open->soundFileId);
        return true;
    }
    case kItCliEventItemPlaced.code:
        ToView(m->frame, kBkBagsChanged);
        return true;
    case kItCliEventItemRemoved.code:
        // When the open book itself leaves, the window closes. Any other removal can change which
        // page items the player holds, so the view refreshes.
        if (FrWParam(kItCliEventItemRemoved, w)->item == BkContextGet()->itemId)
            FrClose(m->frame);
        else
            ToView(m->frame, kBkBagsChanged);
        return true;
    case kItCliEventBookClosed.code:
        // A nonzero sound file id plays before the window closes.
        if (const uint32_t sound = *FrWParam(kItCliEventBookClosed, w))
            s_services->playAgentSound(sound);
        FrClose(m->frame);
        return true;
    case kItCliEventItemChanged.code: {
        // A general update announces the item before its names and
        // modifiers come again: the book is shown as it was until they do.
        const uint32_t item = *FrWParam(kItCliEventItemChanged, w);
        if (item == BkContextGet()->itemId && ItCliItemIsComplete(item))
            Open(m->frame, item, 0, 0);
        return true;
    }
    case kPrEvtFlagChanged.code:
        // Only the close-key flag matters here. Every other flag change is still consumed.
        if (FrWParam(kPrEvtFlagChanged, w)->index == kCloseKeyOffFlag)
            RegisterCloseKey(m->frame);
        return true;
    default:
        return false;
    }
}

}  // namespace

uintptr_t BkMainProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // These codes are handled only once the frame has a class instance. Earlier messages all go to
    // the class window.
    if (m->frame && m->userData && *m->userData && OnCode(m, w))
        return 0;
    return UiCtlInstance<BookFrame>(m, w, l);
}

FrProc BkMainGetViewProc(uint32_t kind) {
    ASSERT(kind < kBookKindCount);
    // A non-null test override wins over the built-in view.
    return s_services->views[kind] ? s_services->views[kind] : kBuiltInViews[kind];
}

const BkMainServices* BkMainGetServices() {
    return s_services;
}

void BkMainSetServices(const BkMainServices* services) {
    s_services = services ? services : &kRealServices;
}

// ---- requests

uint32_t BkMainPageSlot(int32_t page) {
    // Page 1 maps to slot 0. Page 0 has no slot.
    ASSERT(page > 0 && uint32_t(page) < BkContextGet()->pageCount);
    return uint32_t(page - 1);
}

void BkMainRequestUse() {
    ItCliRequest6B(BkContextGet()->itemId);
}

void BkMainInsertPage(int32_t page) {
    const uint32_t slot = BkMainPageSlot(page);
    // Does nothing when the player carries no item for this page.
    const uint32_t pageItem = BkUtilGetPageItem(page);
    if (!pageItem)
        return;
    ItCliRequest6C(BkContextGet()->itemId, pageItem, slot);
}

// Taken out into the first free slot of the carried bags: bag id 0, slot
// 0xFFFFFFFF.
void BkMainRemovePage(int32_t page) {
    ItCliRequest6D(BkContextGet()->itemId, BkMainPageSlot(page), -1, 0xFFFFFFFFu);
}
