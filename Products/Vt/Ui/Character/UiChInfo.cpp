/*
 * Builds the select screen's panel for one character and answers the screen's questions about that
 * character. Refresh is the only path that changes the panel's state. It copies the name and
 * fetches the account list entry through s_entrySource. It then decodes the summary, fills and
 * shows or hides the text children, and caches the chapter, flags and professions that
 * CharInfoProc reports. OnSizeChanged and OnMeasure both walk the same order of shown children
 * through Stack, so layout and measurement always agree. CharInfoProc sends query codes to those
 * cached fields and kCharInfoShow to Refresh, and passes framework messages below
 * kFrFirstControlCode to the instance wrapper.
 */
#include "UiChInfo.h"
#include "CharData.h"
#include "ChSummary.h"
#include "ConstChapter.h"
#include "ConstChar.h"
#include "ConstMission.h"
#include "CtlText.h"
#include "EdError.h"
#include "FrRect.h"
#include "FrText.h"
#include "Log.h"
#include "TextApi.h"
#include "UiCtlInstance.h"
#include "UiError.h"

namespace {

constexpr const char* kSource = "UiChInfo";
// The longest name copied, in wide characters; the name buffer holds one more for the terminator.
constexpr uint32_t kNameLength = 20;
constexpr float kLeftInset = 15;
constexpr float kMinWidth = 256, kMinHeight = 140;
// Used by both layout and measurement, so the measured size matches the stack that is actually
// laid out.
constexpr uint32_t kDockFlags = kFrDockTop | kFrDockLeft | kFrDockCutHeight;

// Texts.
enum : uint32_t {
    kTextLiteral = 8,
    kTextNoProfession = 3,
    kTextLocation = 455,
    kTextKindRole = 456,
    kTextKindPvp = 457,
    kTextLevel = 458,
    kTextUnusable = 460,
    kTextTwoProfessions = 767,
};
// The grammatical gender word a character's texts end with.
enum : uint32_t {
    kGenderOfSex1 = 10,
    kGenderOfSex0 = 11,
};
// The appearance field read for the sex; a value of 1 selects kGenderOfSex1 and anything else
// kGenderOfSex0.
constexpr uint32_t kSexField = 6;

// Replaceable through CharInfoSetEntrySource; starts as the account client's summary lookup.
void (*s_entrySource)(const wchar_t*, GcApi::CCharacter*) = GcGetCharacterSummary;

// Compares at most kNameLength characters, so names that agree over that many count as equal.
// Example: L"Ab" against L"Ab" matches at 0 and 1, then both are 0 at 2, giving true.
bool SameName(const wchar_t* a, const wchar_t* b) {
    for (uint32_t i = 0; i < kNameLength; ++i) {
        if (a[i] != b[i])
            return false;
        if (!a[i])
            return true;
    }
    return true;
}

// Professions past the table give text id 0 rather than indexing past it.
uint32_t ProfessionNameId(uint32_t profession, bool abbreviate) {
    if (profession >= ConstCharProfessionTable().Count())
        return 0;
    return abbreviate ? ConstCharProfessionAbbrevId(profession) : ConstCharProfessionNameId(profession);
}

// Each panel window owns one instance; Refresh fills the public fields that CharInfoProc reads.
class CInfo : public UiClassWindow {
public:
    void OnCreate(const uintptr_t* create) override;
    void OnSizeChanged(const FrLaidOutRecord* laidOut) override;
    void OnMeasure(const FrMeasureRecord* measure) override;
    void Refresh(const wchar_t* name);

    wchar_t name[kNameLength + 1] = {};
    int32_t chapter = -1;
    uint32_t flags = 0;  // bit 0 kind 1, bit 1 usable, bit 2 the summary's flag
    // Stays kCharInfoNoProfession until a usable summary is shown.
    uint32_t primary = kCharInfoNoProfession;
    uint32_t secondary = kCharInfoNoProfession;

private:
    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }
    // Every text set this way gets the current gender word appended, so Refresh must update gender
    // before its Set calls.
    void Set(int32_t id, const uint16_t* text) { CtlTextSetText(Child(id), TextEncodeAppend(text, gender)); }
    template <class DockOp, class GapOp>
    void Stack(DockOp dock, GapOp gap);

    uint32_t gender = kGenderOfSex0;
};

void CInfo::OnCreate(const uintptr_t* create) {
    // The order of creation is the order the framework draws them in.
    static const struct {
        int32_t id;
        uint32_t style;
    } kChildren[] = {
        {kCharInfoChildName, 0x300},    {kCharInfoChildProfession, 0x300}, {kCharInfoChildKind, 0x300},
        {kCharInfoChildChapter, 0x300}, {kCharInfoChildLevel, 0x300},      {kCharInfoChildLocation, 0x300},
        {kCharInfoChildUnusable, 0},
    };
    for (const auto& c : kChildren)
        FrCreate(frame, c.style, c.id, CtlTextProc, 0, nullptr);
    // Only the name child gets font 8; the others keep the frame's font.
    FrSetFont(Child(kCharInfoChildName), 8);
    // create[0] is the create word passed to FrCreate; null leaves the panel empty until
    // kCharInfoShow arrives.
    if (const wchar_t* given = reinterpret_cast<const wchar_t*>(create[0]))
        Refresh(given);
}

void CInfo::Refresh(const wchar_t* shown) {
    ASSERT_AS(shown, kSource);
    // Copies at most kNameLength characters, so a longer name is cut, and the lookup and
    // comparison both use the cut form.
    uint32_t n = 0;
    for (; n < kNameLength && shown[n]; ++n)
        name[n] = shown[n];
    name[n] = 0;
    GcApi::CCharacter entry = {};
    s_entrySource(name, &entry);
    UiChSummary summary;
    bool outdated = false;
    bool usable = false;
    if (!SameName(entry.name, name)) {
        // The list changed under the screen: show nothing of another
        // character's, and say so.
        LogPrintfA(2, "CharInfoRefresh(): the account's entry for the character is another character's");
        // The error dialog is opened only while none exists, so repeated mismatches do not stack
        // dialogs.
        if (!Child(kCharInfoChildError))
            UiShowErrorDialog(frame, kCharInfoChildError, TextEncodeString(kTextUnusable), 0, 0);
    } else {
        // A summary that fails to decode, or that decodes as outdated, makes the character
        // unusable.
        usable = ChSummaryDecode(&summary, entry.dataSize, entry.data, &outdated) && !outdated;
    }
    CtlTextSetText(Child(kCharInfoChildName), TextEncodeStringArgs(kTextLiteral, 7, name, 0));
    for (int32_t id : {kCharInfoChildChapter, kCharInfoChildLevel, kCharInfoChildLocation, kCharInfoChildProfession,
                       kCharInfoChildKind})
        FrShow(Child(id), usable ? 1 : 0);
    FrShow(Child(kCharInfoChildUnusable), usable ? 0 : 1);
    // The gender comes only from a usable summary; otherwise kGenderOfSex0 is used.
    gender = usable && CharDataAppearanceGet(kSexField, summary.appearance) == 1 ? kGenderOfSex1 : kGenderOfSex0;
    // Clears the cached answers so that queries report chapter -1, not usable and no professions
    // while only the unusable note shows.
    if (!usable) {
        chapter = -1;
        flags = 0;
        primary = secondary = kCharInfoNoProfession;
        Set(kCharInfoChildUnusable, TextEncodeString(kTextUnusable));
        // Which children are shown has changed, so the size is recomputed and layout redone.
        FrInvalidateSize(frame);
        FrRequestLayout(frame);
        return;
    }
    chapter = int32_t(summary.chapter);
    primary = CharDataAppearanceGet(3, summary.appearance);
    secondary = summary.secondary;
    // Example: kind 1 with the summary's flag set gives 2 | 1 | 4 = 7; kind 0 without it gives 2.
    flags = 2 | (summary.kind == 1 ? 1u : 0u) | (summary.flag ? 4u : 0u);
    // A summary with a guild key reports kCharInfoGuildHallMap in place of its stored map id.
    const uint32_t map = ChSummaryHasGuildKey(&summary) ? kCharInfoGuildHallMap : summary.mapId;
    // Ids past the map table are legal stored values with no name to show.
    if (map != 0 && map < ConstMissionTable().Count())
        Set(kCharInfoChildLocation,
            TextEncodeStringArgs(kTextLocation, 10, TextEncodeString(ConstMissionGet(map)->nameId), 0));
    // Kind 1 shows the PvP kind text and hides the chapter line.
    if (summary.kind == 1) {
        Set(kCharInfoChildKind, TextEncodeString(kTextKindPvp));
        FrShow(Child(kCharInfoChildChapter), 0);
    } else {
        Set(kCharInfoChildKind, TextEncodeString(kTextKindRole));
        // Only chapters 1 to 5 that the chapter table holds are named. Example: chapter 6, or
        // chapter 0, hides the line.
        const bool named = summary.chapter >= 1 && summary.chapter <= 5 && summary.chapter < ConstChapterTable().Count();
        if (named)
            Set(kCharInfoChildChapter, TextEncodeString(ConstChapterNameId(summary.chapter)));
        FrShow(Child(kCharInfoChildChapter), named ? 1 : 0);
    }
    Set(kCharInfoChildLevel, TextEncodeStringArgs(kTextLevel, 1, summary.level, 0));
    Set(kCharInfoChildProfession, CharInfoProfessionText(primary, secondary, false));
    FrInvalidateSize(frame);
    FrRequestLayout(frame);
}

// From the top down, the shown ones among name, professions, kind, chapter,
// level, location and the unusable note.
template <class DockOp, class GapOp>
void CInfo::Stack(DockOp dock, GapOp gap) {
    // Half the font height is inserted before every shown child, the first included.
    const float half = FrGetFontHeight(frame) / 2;
    for (int32_t id : {kCharInfoChildName, kCharInfoChildProfession, kCharInfoChildKind, kCharInfoChildChapter,
                       kCharInfoChildLevel, kCharInfoChildLocation, kCharInfoChildUnusable}) {
        HFrame child = Child(id);
        // Children that are missing or hidden take no space.
        if (!child || !FrIsShown(child))
            continue;
        gap(half);
        dock(child);
    }
}

void CInfo::OnSizeChanged(const FrLaidOutRecord* r) {
    // A zero-sized client area is ignored, so children keep their last placement.
    if (r->clientWidth == 0 || r->clientHeight == 0)
        return;
    FrRect rest = {0, 0, r->clientWidth, r->clientHeight};
    FrRectInset(kFrDockLeft, &rest, kLeftInset);
    Stack([&](HFrame f) { FrDock(f, kDockFlags, &rest, nullptr); },
          [&](float amount) { FrRectInset(kFrDockTop, &rest, amount); });
}

// Adds up the same gaps and docks that OnSizeChanged applies. The width adds the left inset.
// Example: a stack 200 wide becomes 215, which is raised to the minimum of 256.
void CInfo::OnMeasure(const FrMeasureRecord* m) {
    FrRect rest = {0, 0, m->availableWidth, m->availableHeight};
    Vec2 total = {0, 0};
    Stack([&](HFrame f) { FrDockMeasure(f, kDockFlags, &rest, &total, nullptr); },
          [&](float amount) { FrRectInsetAccumulate(kFrDockTop, &rest, amount, &total); });
    m->size->x = total.x + kLeftInset > kMinWidth ? total.x + kLeftInset : kMinWidth;
    m->size->y = total.y > kMinHeight ? total.y : kMinHeight;
}

// The answer word of a query code; callers always give one.
template <class T>
T* Out(FrCode<FrNone, T*> code, uintptr_t l) {
    ASSERT_AS(l, kSource);
    return FrLParam(code, l);
}

}  // namespace

// Each query writes its answer through the pointer in lparam and returns 0.
uintptr_t CharInfoProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kCharInfoGetChapter.code:
        *Out(kCharInfoGetChapter, l) = UiCtlInstanceGetObject<CInfo>(m)->chapter;
        return 0;
    case kCharInfoGetKind.code:
        *Out(kCharInfoGetKind, l) = UiCtlInstanceGetObject<CInfo>(m)->flags & 1;
        return 0;
    case kCharInfoGetPrimary.code:
        *Out(kCharInfoGetPrimary, l) = UiCtlInstanceGetObject<CInfo>(m)->primary;
        return 0;
    case kCharInfoGetSecondary.code:
        *Out(kCharInfoGetSecondary, l) = UiCtlInstanceGetObject<CInfo>(m)->secondary;
        return 0;
    case kCharInfoGetUsable.code:
        *Out(kCharInfoGetUsable, l) = UiCtlInstanceGetObject<CInfo>(m)->flags >> 1 & 1;
        return 0;
    case kCharInfoShow.code:
        UiCtlInstanceGetObject<CInfo>(m)->Refresh(FrWParam(kCharInfoShow, w));
        return 0;
    default:
        // Control codes this proc does not handle return 0 instead of reaching the instance
        // wrapper.
        if (m->code >= kFrFirstControlCode)
            return 0;
        return UiCtlInstance<CInfo>(m, w, l);
    }
}

// Example: primary 2 with secondary 0 gives profession 2's name alone; primary 99 with secondary 0
// counts as none and gives text 3.
const uint16_t* CharInfoProfessionText(uint32_t primary, uint32_t secondary, bool abbreviate) {
    if (primary > kChSummaryProfessionMax)
        primary = 0;
    if (secondary == 0 || secondary > kChSummaryProfessionMax) {
        if (primary == 0)
            return TextEncodeString(kTextNoProfession);
        return TextEncodeString(ProfessionNameId(primary, abbreviate));
    }
    return TextEncodeStringArgs(kTextTwoProfessions, 10, TextEncodeString(ProfessionNameId(primary, abbreviate)), 11,
                                TextEncodeString(ProfessionNameId(secondary, abbreviate)), 0);
}

void CharInfoSetEntrySource(void (*source)(const wchar_t*, GcApi::CCharacter*)) {
    // Null restores GcGetCharacterSummary, so a test can undo its hook.
    s_entrySource = source ? source : GcGetCharacterSummary;
}
