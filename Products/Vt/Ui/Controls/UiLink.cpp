/*
 * Shows a text button that opens a web address when clicked. WebLink keeps the link as a kind and
 * a value (an address id, quest, map, skill or profession number) or a guild name. CheckedSet
 * checks each setter's input before Set stores it, so Build can always produce a non-empty
 * address. Every Set and every UI scale broadcast rebuilds the button's tip from the built
 * address, which UiWebLinkTipText shortens to the part worth showing.
 */
#include "UiLink.h"
#include "UiApi.h"
#include "UiCtlInstance.h"
#include "UiTip.h"
#include "Array.h"
#include "ConstMission.h"
#include "CtlTextButton.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrRect.h"
#include "FrTip.h"
#include "Log.h"
#include "Mem.h"
#include "Str.h"
#include "TextApi.h"
#include "Url.h"
#include <cstring>

namespace {

// Tag passed to the allocator and the assertion failures so they can be traced to this control.
constexpr const char* kSource = "UiCtlWebLink";

// The kind decides how Build forms the address. kKindNone is only the member's initial value, and
// Build rejects it.
enum : uint32_t {
    kKindAddress = 0,
    kKindQuest = 1,
    kKindGuild = 2,
    kKindMap = 3,
    kKindSkill = 4,
    kKindProfession = 5,
    kKindNone = 6,
};

enum : uint32_t {
    kButtonStyle = 0x300,
    kTextCaption = 3,
    kTextLiteral = 8,
    kFirstAddress = 4,
    kWikiAddress = 20,
    kMapTypeExplorable = 2,
    kAddressCapacity = 256,
    kPageCapacity = 256,
    kWidePadding = 8,
    kFrCodeUiScaleChanged = 64,
};
constexpr int32_t kButtonId = 0;

class WebLink : public UiClassWindow {
public:
    // UiCtlWebLinkProc reports this value through kUiWebLinkIsValid.
    uint32_t valid = 1;
    uint32_t kind = kKindNone;
    // Holds the guild name with its terminator, and only while the kind is kKindGuild.
    Array<wchar_t> guild{128};
    uint32_t value = 0;
    uint32_t explorable = 0;

    ~WebLink() { guild.Free(); }

    HFrame Button() const { return FrGetChild(frame, kButtonId); }

    void OnCreate(const uintptr_t*) override {
        FrCreate(frame, kButtonStyle, kButtonId, CtlTextBtnProc, uintptr_t(TextEncodeString(kTextCaption)), nullptr);
        // A new link starts as address kind with kFirstAddress, so Build and the first tip have a
        // real address before any setter arrives.
        Set(kKindAddress, kFirstAddress, 0, nullptr);
        FrRegisterBroadcast(frame, kFrCodeUiScaleChanged);
    }
    // The tip is built again after a UI scale broadcast, which OnCreate registers for.
    void OnUiScaleChanged(uintptr_t) override { RebuildTip(); }
    // Only the button's notices count. A click builds the current address and requests it, and the
    // decoded notice is passed on to the parent with its slot.
    void OnChildNotify(FrNotifyRecord* notify) override {
        if (notify->childId != kButtonId)
            return;
        if (notify->code == kCtlTextBtnNotifyClicked.code) {
            char address[kAddressCapacity];
            Build(address);
            UiRequestUrl(address);
        } else if (notify->code == kCtlTextBtnNotifyDecoded.code) {
            FrNotify(frame, kUiWebLinkNotifyDecoded, FrWParam(kCtlTextBtnNotifyDecoded, notify));
        }
    }
    void OnSizeChanged(const FrLaidOutRecord* laidOut) override {
        if (HFrame button = Button())
            FrSetRect(button, {0, 0}, {laidOut->clientWidth, laidOut->clientHeight});
    }
    void OnMeasure(const FrMeasureRecord* measure) override {
        Vec2 size = {0, 0};
        if (HFrame button = Button())
            FrMeasure(&size, button, {measure->availableWidth, measure->availableHeight});
        // The wide style adds kWidePadding units to the button's measured width. The height is
        // unchanged.
        if (FrTestStyle(frame, kUiWebLinkStyleWide))
            size.x += float(kWidePadding);
        *measure->size = size;
    }

    // Stores the link; a change of kind forgets the guild name.
    void Set(uint32_t newKind, uint32_t newValue, uint32_t flag, const wchar_t* name) {
        // The guild name is cleared on a change of kind, so a link that stops being a guild no
        // longer reports the old name through kUiWebLinkGetGuild.
        if (newKind != kind)
            guild.Clear();
        kind = newKind;
        value = newValue;
        // explorable changes only for map links and otherwise keeps its last value. PageOf only
        // reads it for maps.
        if (kind == kKindMap)
            explorable = flag;
        // The name is copied with its terminator, so guild.Data() is a complete string that
        // GuildPage and kUiWebLinkGetGuild can use directly.
        if (kind == kKindGuild) {
            guild.Clear();
            guild.AddRange(name, StrLenW(name) + 1);
        }
        RebuildTip();
    }

    // The full address into kAddressCapacity bytes.
    void Build(char* address) const {
        // Address kinds use a program URL id. Every other kind is a page name appended to the wiki
        // address kWikiAddress.
        char page[kPageCapacity];
        switch (kind) {
        case kKindAddress:
            UrlBuild(value, kAddressCapacity, address);
            break;
        case kKindQuest:
        case kKindMap:
        case kKindSkill:
        case kKindProfession:
            PageOf(kind, value, explorable, page);
            UrlBuildWithArg(kWikiAddress, page, kAddressCapacity, address);
            break;
        case kKindGuild:
            GuildPage(guild.Data(), page);
            UrlBuildWithArg(kWikiAddress, page, kAddressCapacity, address);
            break;
        // Reached only for kKindNone, which OnCreate and every setter replace before Build runs.
        default:
            AssertFail("", kSource, 143);
        }
        // An empty result is treated as a broken link, whatever its kind.
        if (!address[0])
            AssertFail("", kSource, 146);
    }

    // Formats the page name from the kind and number, so quest 12 gives "Game_link:Quest_12".
    // Profession is the default case.
    static void PageOf(uint32_t kind, uint32_t value, uint32_t explorable, char* page) {
        switch (kind) {
        case kKindQuest:
            StrPrintfA(page, kPageCapacity, "Game_link:Quest_%u", value);
            return;
        case kKindMap:
            // With the flag clear the page is an outpost. With it set, the mission table's type
            // for that map picks an explorable page or a mission page.
            if (!explorable)
                StrPrintfA(page, kPageCapacity, "Game_link:Outpost_%u", value);
            else if (ConstMissionGet(value)->type == kMapTypeExplorable)
                StrPrintfA(page, kPageCapacity, "Game_link:Explorable_%u", value);
            else
                StrPrintfA(page, kPageCapacity, "Game_link:Mission_%u", value);
            return;
        case kKindSkill:
            StrPrintfA(page, kPageCapacity, "Game_link:Skill_%u", value);
            return;
        default:
            StrPrintfA(page, kPageCapacity, "Game_link:Skills_for_profession_%u", value);
            return;
        }
    }

    // "Guild:" and the name, blanks as underscores, UTF-8 and escaped; 0
    // when that does not fit the page name.
    static uint32_t GuildPage(const wchar_t* name, char* page) {
        const uint32_t length = StrLenW(name);
        wchar_t* plain = static_cast<wchar_t*>(MemAlloc((length + 1) * sizeof(wchar_t), 0, kSource, 170));
        // The copy runs through index length, so the terminator comes along and plain is a
        // complete string.
        for (uint32_t i = 0; i <= length; ++i)
            plain[i] = name[i] == L' ' ? L'_' : name[i];
        // Three characters per UTF-8 byte plus one lets every byte become a three-character escape
        // and still leaves room for the terminator.
        const uint32_t capacity = 3 * StrUtf8Size(plain) + 1;
        char* escaped = static_cast<char*>(MemAlloc(capacity, 0, kSource, 174));
        UrlEncode(plain, capacity, escaped);
        // "Guild:" adds 6 characters, and the result needs a terminator within 256. An escaped
        // name of 249 characters fits (6 + 249 = 255), while one of 250 does not, and page is left
        // untouched.
        const uint32_t fits = 6 + StrLenA(escaped) < kPageCapacity ? 1 : 0;
        if (fits)
            StrPrintfA(page, kPageCapacity, "Guild:%s", escaped);
        MemFree(escaped);
        MemFree(plain);
        return fits;
    }

    // The tip shows the address a click would open, so every change of link or scale calls this.
    void RebuildTip() {
        HFrame button = Button();
        if (!button)
            return;
        char address[kAddressCapacity];
        Build(address);
        wchar_t wide[256];
        UiWebLinkTipText(address, wide, 256);
        const uint16_t* text = TextEncodeStringArgs(kTextLiteral, 7, wide, 0);
        uint32_t words = 0;
        // The count includes the terminating word. An encoded text of two words plus its 0 gives
        // words = 3, so 6 bytes are passed to the tip.
        while (text[words++])
            ;
        FrSetTip(button, kUiTipStyleWide, UiTipTextProc, text, words * sizeof(uint16_t));
    }
};

// Refusals of values from outside: one line, the link stays as it was.
bool Refuse(const char* what, uint32_t value) {
    // Logged at level 2. The false return makes UiCtlWebLinkProc answer 0, and the stored link is
    // left unchanged.
    LogPrintfA(2, "UiCtlWebLinkProc(): %s %u names nothing", what, value);
    return false;
}

// Each case checks its input before calling Set. The default case handles profession, since the
// proc only forwards the six setter codes here.
bool CheckedSet(WebLink* link, uint32_t code, uintptr_t wparam) {
    switch (code) {
    case kUiWebLinkSetAddress.code: {
        const uint32_t value = FrWParam(kUiWebLinkSetAddress, wparam);
        // The program's own choice, never from outside.
        if (value < 1 || value > kUrlKindLast)
            AssertFail("", kSource, 212);
        link->Set(kKindAddress, value, 0, nullptr);
        return true;
    }
    case kUiWebLinkSetQuest.code: {
        const uint32_t value = FrWParam(kUiWebLinkSetQuest, wparam);
        if (value >= kUiWebLinkQuestCount)
            return Refuse("quest", value);
        link->Set(kKindQuest, value, 0, nullptr);
        return true;
    }
    case kUiWebLinkSetGuild.code: {
        const wchar_t* name = FrWParam(kUiWebLinkSetGuild, wparam);
        if (!name || !name[0]) {
            LogPrintfA(2, "UiCtlWebLinkProc(): an empty guild name names nothing");
            return false;
        }
        char page[kPageCapacity];
        // The address buffer is twice the normal capacity, so an overlong guild address is built
        // whole and measured instead of cut. Any name accepted here then fits when Build uses the
        // normal capacity later.
        char address[kAddressCapacity * 2];
        if (!WebLink::GuildPage(name, page) ||
            (UrlBuildWithArg(kWikiAddress, page, sizeof address, address), StrLenA(address) >= kAddressCapacity)) {
            LogPrintfA(2, "UiCtlWebLinkProc(): the guild name is too long for a web address");
            return false;
        }
        link->Set(kKindGuild, 0, 0, name);
        return true;
    }
    case kUiWebLinkSetMap.code: {
        const UiWebLinkMap* map = FrWParam(kUiWebLinkSetMap, wparam);
        ASSERT(map);
        // The map must be within both the product limit and the mission table, because PageOf
        // looks the map up in that table when the explorable flag is set.
        if (map->map > kUiWebLinkLastMap || map->map >= ConstMissionTable().Count())
            return Refuse("map", map->map);
        // Only 0 and 1 are accepted, so the stored flag is a plain choice between outpost and the
        // other two pages.
        if (map->explorable > 1)
            return Refuse("explorable flag", map->explorable);
        link->Set(kKindMap, map->map, map->explorable, nullptr);
        return true;
    }
    case kUiWebLinkSetSkill.code: {
        const uint32_t value = FrWParam(kUiWebLinkSetSkill, wparam);
        if (value > kUiWebLinkLastSkill)
            return Refuse("skill", value);
        link->Set(kKindSkill, value, 0, nullptr);
        return true;
    }
    default: {
        const uint32_t value = FrWParam(kUiWebLinkSetProfession, wparam);
        if (value > kUiWebLinkLastProfession)
            return Refuse("profession", value);
        link->Set(kKindProfession, value, 0, nullptr);
        return true;
    }
    }
}

}  // namespace

uintptr_t UiCtlWebLinkProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kUiWebLinkSetAddress.code:
    case kUiWebLinkSetQuest.code:
    case kUiWebLinkSetGuild.code:
    case kUiWebLinkSetMap.code:
    case kUiWebLinkSetSkill.code:
    case kUiWebLinkSetProfession.code:
        // The reply is 1 when the link changed and 0 when it was refused.
        return CheckedSet(UiCtlInstanceGetObject<WebLink>(m), m->code, w) ? 1 : 0;
    case kUiWebLinkGetText.code: {
        Array<wchar_t>* out = FrWParam(kUiWebLinkGetText, w);
        ASSERT(out);
        WebLink* link = UiCtlInstanceGetObject<WebLink>(m);
        uint32_t length = 0;
        // Without a button the length stays 0, so out becomes a one-character empty string.
        if (HFrame button = link->Button()) {
            FrSend(button, kCtlTextBtnGetLength, &length);
        }
        out->Resize(length + 1);
        out->Data()[0] = 0;
        if (HFrame button = link->Button())
            CtlTextBtnGetText(button, out->Data(), length + 1);
        // Terminates the text at the reported length, in case the copy did not.
        out->Data()[length] = 0;
        return 0;
    }
    case kUiWebLinkIsValid.code: {
        uint32_t* valid = FrWParam(kUiWebLinkIsValid, w);
        ASSERT(valid);
        *valid = UiCtlInstanceGetObject<WebLink>(m)->valid;
        return 0;
    }
    case kUiWebLinkGetGuild.code: {
        const wchar_t** name = FrWParam(kUiWebLinkGetGuild, w);
        ASSERT(name);
        WebLink* link = UiCtlInstanceGetObject<WebLink>(m);
        *name = link->guild.Count() ? link->guild.Data() : L"";
        return 0;
    }
    case kUiWebLinkSetText.code:
        // Changes only the button's caption. The link, its address and its tip stay as they were.
        if (HFrame button = UiCtlInstanceGetObject<WebLink>(m)->Button())
            CtlTextBtnSetText(button, FrWParam(kUiWebLinkSetText, w).words);
        return 0;
    default:
        return UiCtlInstance<WebLink>(m, w, l);
    }
}

void UiWebLinkTipText(const char* address, wchar_t* out, uint32_t capacity) {
    ASSERT(address && out && capacity);
    // The scheme says nothing the player needs; of the wiki only the host
    // is worth naming.
    if (!StrCompareNoCaseA(address, "http://", 7))
        address += 7;
    else if (!StrCompareNoCaseA(address, "https://", 8))
        address += 8;
    // The copy is limited to kAddressCapacity, so a longer input is cut before the wiki check and
    // the conversion.
    char cut[kAddressCapacity];
    StrCopyA(cut, address, kAddressCapacity);
    // For a wiki address the text is cut at the first slash after the scheme, so "host/Page"
    // becomes just "host". Other addresses keep their path.
    if (UiIsWikiUrl(cut)) {
        if (char* slash = strchr(cut, '/'))
            *slash = 0;
    }
    StrUtf8ToWide(out, cut, capacity);
}
