/*
 * Builds the account-creation pages and the checks they use: a first page with a create button, an
 * address page, and an e-mail and password page. Each page proc creates its UiClassWindow instance
 * on create, then adds the dialog handler and a backdrop painter. The procs answer the wizard's
 * record and state requests and answer control codes with 0. The address and e-mail pages
 * revalidate on every field change and notify their parent complete or incomplete. The wizard then
 * reads their records by message. Status images show pass or fail per check from an image list
 * built from a texture file.
 */
#include "ActCreate.h"
#include "ActCodes.h"
#include "ConstAccount.h"
#include "CtlDropList.h"
#include "CtlEdit.h"
#include "CtlImage.h"
#include "CtlText.h"
#include "File.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrForm.h"
#include "FrText.h"
#include "FrImgList.h"
#include "FrKey.h"
#include "FrModel.h"
#include "FrMouse.h"
#include "GmName.h"
#include "Str.h"
#include "TextApi.h"
#include "CtlButton.h"
#include "UiCtlButton.h"
#include "UiCtlDialog.h"
#include "UiCtlEdit.h"
#include "UiCtlInstance.h"
#include "UiCtlLook.h"
#include "UiCtlTip.h"
#include <cstring>
#include <iterator>

static constexpr const char* kSource = "../Ui/ActCrPages";

namespace {

constexpr uint32_t kStatusFileId = 157942;
// Image list indexes for a passed and a failed check; new status images start at failed.
constexpr uint32_t kStatusPassed = 1;
constexpr uint32_t kStatusFailed = 3;
constexpr uint32_t kBackdropFileIds[2] = {191398, 191400};
// Height of the backdrop strip, which ends at the painted rectangle's y1 edge.
constexpr float kBackdropHeight = 380.0f;
constexpr uint32_t kHintStyle = 8192;

// Returns the child only while it exists and is not being destroyed, otherwise 0.
HFrame Live(HFrame parent, int32_t id) {
    HFrame child = FrGetChild(parent, id);
    return child && !FrIsDestroying(child) ? child : 0;
}

// A negative font keeps the control's default font.
HFrame Label(HFrame parent, int32_t id, uint32_t textId, const wchar_t* name, int32_t font = -1) {
    HFrame label = FrCreate(parent, 0, id, CtlTextProc, uintptr_t(TextEncodeString(textId)), name);
    if (font >= 0)
        FrSetFont(label, font);
    return label;
}

// A maximum of 0 leaves the edit's limit unset. Otherwise maximum + 1 is sent, so 64 sends 65,
// matching the 65-element buffers Check reads the e-mail into.
HFrame Edit(HFrame parent, uint32_t style, int32_t id, uint32_t maximum, const wchar_t* name) {
    HFrame edit = FrCreate(parent, style, id, UiCtlEditProc, 0, name);
    if (maximum)
        FrSend(edit, kCtlEditSetMaximum, maximum + 1);
    return edit;
}

// A text-less child decorated by the panel handler, with its mouse flags set and its priority set
// to -1, the same priority the wizard gives its bottom bar.
void Border(HFrame parent, int32_t id) {
    HFrame border = FrCreate(parent, 0, id, CtlTextProc, 0, L"Border");
    FrAddHandler(border, UiCtlPanelProc, 0);
    FrMouseSetFlags(border, 0, 0xFFFFFFFFu);
    FrSetPriority(border, -1);
}

// The pass or fail image of one check, over the page's image list (null
// when the texture is not there: then the image shows nothing).
HFrame StatusImage(HFrame parent, int32_t id, HFrameImageList list, const wchar_t* name) {
    // The pair carries the list and the starting index, so every check shows failed until it is
    // first evaluated.
    FrCodePair pair = {uintptr_t(list), kStatusFailed};
    return FrCreate(parent, 768, id, CtlImageListProc, list ? uintptr_t(&pair) : 0, name);
}

// Each call creates a new list from the texture file; callers close their handle once the status
// images are made.
HFrameImageList StatusList() {
    wchar_t name[4];
    FileIdToName(kStatusFileId, name);
    return FrImageListCreateFromTexture(19, 7, 0x12, {32, 32}, {64, 64}, name, 4);
}

// A null image or an image without a list is left as it is. The list handle fetched from the image
// is closed after the index is set, so each call releases what it fetched.
void ShowStatus(HFrame image, bool passed) {
    if (!image)
        return;
    HFrameImageList list = nullptr;
    uint32_t index = 0;
    CtlImageListGetImage(image, &list, &index);
    if (list) {
        FrSend(image, kCtlImageListSetIndex, passed ? kStatusPassed : kStatusFailed);
        HandleClose(list);
    }
}

// The output is emptied first, so callers get an empty string when the edit is missing. capacity
// must be at least 1.
void GetText(HFrame parent, int32_t id, wchar_t* out, uint32_t capacity) {
    out[0] = 0;
    if (HFrame edit = Live(parent, id))
        CtlEditGetText(edit, out, capacity);
}

// The writes go through a volatile pointer, so the compiler keeps the zeroing even though the
// buffer is not read again.
void Wipe(void* p, uint32_t size) {
    volatile auto* b = static_cast<volatile uint8_t*>(p);
    while (size--)
        *b++ = 0;
}

// Country codes that sort ahead of all others, in this order. "__" is the code of value 0, the
// placeholder.
constexpr const wchar_t* kPreferred[] = {L"__", L"CA", L"FR", L"DE", L"IT", L"ES", L"GB", L"US"};

// Returns the code's index in kPreferred, or 8 (the table size) for any other code or a value with
// no code. "FR" ranks 2, and a code not in the table ranks 8, after all preferred ones.
uint32_t PreferredRank(uint32_t value) {
    const wchar_t* code = ActCrAddressCountryCodeOf(value);
    for (uint32_t k = 0; code && k < std::size(kPreferred); ++k)
        if (!StrCompareNoCaseW(code, kPreferred[k]))
            return k;
    return uint32_t(std::size(kPreferred));
}

// E-mail page children.
enum : int32_t {
    kEmailExplain = 0,
    kEmailPolicy = 1,
    kEmailText = 2,
    kEmailEdit = 3,
    kEmailVerifyText = 4,
    kEmailVerifyEdit = 5,
    kPasswordText = 6,
    kPasswordEdit = 7,
    kPasswordVerifyText = 8,
    kPasswordVerifyEdit = 9,
    kEmailBorder = 10,
    // Four status images, ids 11 to 14, in the order e-mail, e-mail repeat, password, password
    // repeat.
    kFirstStatus = 11,
    // Four hints, ids 16 to 19, in the same order as the status images.
    kFirstHint = 16,
};

class CEmailPage : public UiClassWindow {
public:
    // Result of the last Check. kActCrEmailGetChecks returns it without rechecking.
    ActCrEmailChecks checks = {};

    void OnCreate(const uintptr_t*) override {
        Label(frame, kEmailExplain, 31429, L"EmailExplain");
        Label(frame, kEmailPolicy, 54, L"EmailPolicyText", 8);
        Label(frame, kEmailText, 55, L"EmailText");
        // The e-mail edits allow 64 characters and the password edits 100, matching the buffers in
        // Check.
        Edit(frame, 0, kEmailEdit, 64, L"EmailEdit");
        Label(frame, kEmailVerifyText, 56, L"EmailVerifyText");
        Edit(frame, 0, kEmailVerifyEdit, 64, L"EmailVerifyEdit");
        Label(frame, kPasswordText, 172, L"PasswordText");
        Edit(frame, kCtlEditPassword, kPasswordEdit, 100, L"PasswordEdit");
        Label(frame, kPasswordVerifyText, 57, L"PasswordVerifyText");
        Edit(frame, kCtlEditPassword, kPasswordVerifyEdit, 100, L"PasswordVerifyEdit");
        Border(frame, kEmailBorder);
        static const wchar_t* const kImages[4] = {L"ErrorEmailImg", L"ErrorEmailVerifyImg", L"ErrorPasswordImg",
                                                  L"ErrorPasswordVerifyImg"};
        HFrameImageList list = StatusList();
        for (int32_t k = 0; k < 4; ++k)
            StatusImage(frame, kFirstStatus + k, list, kImages[k]);
        HandleCloseIfSet(list);
        static const wchar_t* const kHints[4] = {L"ErrorEmail", L"ErrorEmailVerify", L"ErrorPassword",
                                                 L"ErrorPasswordVerify"};
        const uint16_t* hints[4] = {TextEncodeString(52), TextEncodeString(129), TextEncodeStringArgs(297, 1, 7, 0),
                                    TextEncodeString(53)};
        for (int32_t k = 0; k < 4; ++k)
            FrCreate(frame, kHintStyle, kFirstHint + k, CtlTextProc, uintptr_t(hints[k]), kHints[k]);
        FrSetLayoutName(frame, L"ActCrEmail");
    }
    // Runs on every change to any of the four edits, so the parent's Next state follows each
    // keystroke. Both password buffers are wiped from the stack right after the check, before
    // anything else runs. The page reports complete only when all four checks pass.
    void Check() {
        wchar_t email[65], verify[65], password[101], passwordVerify[101];
        GetText(frame, kEmailEdit, email, 65);
        GetText(frame, kEmailVerifyEdit, verify, 65);
        GetText(frame, kPasswordEdit, password, 101);
        GetText(frame, kPasswordVerifyEdit, passwordVerify, 101);
        checks = ActCrEmailCheck(email, verify, password, passwordVerify);
        Wipe(password, sizeof password);
        Wipe(passwordVerify, sizeof passwordVerify);
        const bool results[4] = {checks.email, checks.emailVerify, checks.password, checks.passwordVerify};
        for (int32_t k = 0; k < 4; ++k)
            ShowStatus(Live(frame, kFirstStatus + k), results[k]);
        const bool all = checks.email && checks.emailVerify && checks.password && checks.passwordVerify;
        FrNotify(frame, all ? kActCrPageNotifyComplete : kActCrPageNotifyIncomplete);
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        // The matching edit is kEmailEdit + 2 × the hint index: hint 16 focuses 3 (e-mail), 17
        // focuses 5, 18 focuses 7, and 19 focuses 9.
        if (n->childId >= kFirstHint && n->childId < kFirstHint + 4) {
            // A hint names the field to mend: a click there goes to it.
            if (n->code == kFrNotifyPressed.code)
                if (HFrame field = Live(frame, kEmailEdit + 2 * (n->childId - kFirstHint)))
                    FrSetFocus(field);
            return;
        }
        if (n->code == kCtlEditNotifyChanged.code &&
            (n->childId == kEmailEdit || n->childId == kEmailVerifyEdit || n->childId == kPasswordEdit ||
             n->childId == kPasswordVerifyEdit))
            Check();
    }
    // The password leaves this page in plain text; SubmitCreate in the wizard zeroes its copy
    // after use.
    void GetRecord(ActCrEmailRecord* out) const {
        GetText(frame, kEmailEdit, out->email, 64);
        GetText(frame, kPasswordEdit, out->password, 101);
    }
};

// Address page children.
enum : int32_t {
    kFirstNameText = 0,
    kFirstNameEdit = 1,
    kLastNameText = 2,
    kLastNameEdit = 3,
    kAddressExplain = 4,
    kAddress1Text = 5,
    kAddress1Edit = 6,
    kAddress2Text = 7,
    kAddress2Edit = 8,
    kCityText = 9,
    kCityEdit = 10,
    kPostalText = 11,
    kPostalEdit = 12,
    kCountryText = 13,
    kCountryList = 14,
    kAddressBorder = 15,
    kAddressStatus = 16,
    kAddressHint = 18,
};

class CAddressPage : public UiClassWindow {
public:
    // valid mirrors the last ActCrAddressValid result. edited is set on the player's first change
    // and is never cleared by this class. filling is set while Fill writes the fields.
    uint32_t valid = 0;
    uint32_t edited = 0;
    uint32_t filling = 0;

    void OnCreate(const uintptr_t*) override {
        Label(frame, kAddressExplain, 44, L"AddressExplainText", 8);
        Border(frame, kAddressBorder);
        struct CField {
            int32_t textId, editId;
            uint32_t text, maximum;
            const wchar_t *textName, *editName;
        };
        // maximum counts the terminator: Edit gets maximum - 1 and sends it back plus 1. For
        // example, 28 becomes 27 and 28 is sent again, matching the 28-character field GetRecord
        // reads.
        static const CField kFields[] = {
            {kFirstNameText, kFirstNameEdit, 45, 28, L"NameFirstText", L"NameFirstEdit"},
            {kLastNameText, kLastNameEdit, 46, 28, L"NameLastText", L"NameLastEdit"},
            {kAddress1Text, kAddress1Edit, 47, 32, L"Address1Text", L"Address1Edit"},
            {kAddress2Text, kAddress2Edit, 48, 32, L"Address2Text", L"Address2Edit"},
            {kCityText, kCityEdit, 49, 28, L"CityText", L"CityEdit"},
            {kPostalText, kPostalEdit, 50, 12, L"PostalText", L"PostalEdit"},
        };
        for (const CField& f : kFields) {
            Label(frame, f.textId, f.text, f.textName);
            Edit(frame, 0, f.editId, f.maximum - 1, f.editName);
        }
        Label(frame, kCountryText, 51, L"CountryText");
        HFrame countries = FrCreate(frame, 4096, kCountryList, UiCtlDropListProc, 0, L"CountryDroplist");
        // Items are ordered by ActCrAddressCountryOrder: preferred codes first, then by name.
        FrSend(countries, kCtlDropListSetCompare, &ActCrAddressCountryOrder);
        // The placeholder has value 0, and country row r gets value r + 1, so value 0 always maps
        // back to "__" in ActCrAddressCountryCodeOf.
        CtlDropListNewItem placeholder = {TextEncodeString(79), 0};
        FrSend(countries, kCtlDropListAdd, &placeholder);
        // The loop stops at the first row with a null code.
        for (uint32_t row = 0; ConstCountryCode(row); ++row) {
            CtlDropListNewItem item = {ConstCountryName(row), row + 1};
            FrSend(countries, kCtlDropListAdd, &item);
        }
        // Selects index 0; value 0 ("__") has rank 0 under ActCrAddressCountryOrder.
        FrSend(countries, kCtlDropListSelect, 0);
        HFrameImageList list = StatusList();
        StatusImage(frame, kAddressStatus, list, L"ErrorAddressImg");
        HandleCloseIfSet(list);
        FrCreate(frame, kHintStyle, kAddressHint, CtlTextProc, uintptr_t(TextEncodeString(43)), L"ErrorAddress");
        FrSetLayoutName(frame, L"ActCrAddress");
        // Sets the starting status image without notifying, as the comment on Validate requires.
        Validate(false);
    }
    // Returns 0, which reads as "__", when the list is missing or nothing is selected.
    uint32_t CountryValue() const {
        HFrame countries = Live(frame, kCountryList);
        if (!countries)
            return 0;
        int32_t index = -1;
        FrSend(countries, kCtlDropListGetSelection, &index);
        if (index < 0)
            return 0;
        FrCodePair pair = {uintptr_t(index), 0};
        FrSend(countries, kCtlDropListGetValue, &pair);
        return uint32_t(pair.second);
    }
    void GetRecord(AddressRecord* out) const {
        // The record is zeroed first, so a missing edit leaves its field empty. A missing country
        // code falls back to "__".
        memset(out, 0, sizeof *out);
        GetText(frame, kFirstNameEdit, out->firstName, 28);
        GetText(frame, kLastNameEdit, out->lastName, 28);
        GetText(frame, kAddress1Edit, out->address1, 32);
        GetText(frame, kAddress2Edit, out->address2, 32);
        GetText(frame, kPostalEdit, out->postalCode, 12);
        GetText(frame, kCityEdit, out->city, 28);
        const wchar_t* code = ActCrAddressCountryCodeOf(CountryValue());
        StrCopyW(out->countryCode, code ? code : L"__", 28);
    }
    // The page tells its parent only once it is built: the parent is
    // still making it before that.
    void Validate(bool notify = true) {
        AddressRecord record;
        GetRecord(&record);
        valid = ActCrAddressValid(record) ? 1 : 0;
        ShowStatus(Live(frame, kAddressStatus), valid != 0);
        if (notify)
            FrNotify(frame, valid && edited ? kActCrPageNotifyComplete : kActCrPageNotifyIncomplete);
    }
    void Fill(const AddressRecord* r) {
        // The fields' own change notifications must not count as the
        // player's edits.
        filling = 1;
        const struct {
            int32_t id;
            const wchar_t* text;
            uint32_t size;
        } kSet[] = {{kFirstNameEdit, r->firstName, 28}, {kLastNameEdit, r->lastName, 28},
                    {kAddress1Edit, r->address1, 32},   {kAddress2Edit, r->address2, 32},
                    {kPostalEdit, r->postalCode, 12},   {kCityEdit, r->city, 28}};
        for (const auto& s : kSet) {
            wchar_t text[33];
            // Each field is copied into a 33-element local, clipped to the field's own size,
            // before it is set on its edit.
            StrCopyW(text, s.text, s.size < 33 ? s.size : 33);
            if (HFrame edit = Live(frame, s.id))
                CtlEditSetText(edit, text);
        }
        if (HFrame countries = Live(frame, kCountryList)) {
            wchar_t code[28];
            StrCopyW(code, r->countryCode, 28);
            uint32_t count = 0;
            FrSend(countries, kCtlDropListGetCount, &count);
            for (uint32_t index = 0; index < count; ++index) {
                FrCodePair pair = {index, 0};
                FrSend(countries, kCtlDropListGetValue, &pair);
                const wchar_t* itemCode = ActCrAddressCountryCodeOf(uint32_t(pair.second));
                // The country is matched by code, ignoring case. If no item matches, the current
                // selection stays.
                if (itemCode && !StrCompareNoCaseW(itemCode, code)) {
                    FrSend(countries, kCtlDropListSelect, index);
                    break;
                }
            }
        }
        filling = 0;
        // filling is cleared first, so this Validate notifies the parent with whatever edited
        // already held.
        Validate();
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId == kAddressHint) {
            if (n->code == kFrNotifyPressed.code)
                if (HFrame field = Live(frame, kFirstNameEdit))
                    FrSetFocus(field);
            return;
        }
        const bool field = n->childId == kFirstNameEdit || n->childId == kLastNameEdit ||
                           n->childId == kAddress1Edit || n->childId == kAddress2Edit || n->childId == kCityEdit ||
                           n->childId == kPostalEdit;
        // Changes to any of the six edits and choices in the country list count as the player's
        // edits, except those raised by Fill.
        if ((field && n->code == kCtlEditNotifyChanged.code) ||
            (n->childId == kCountryList && n->code == kCtlDropListNotifyChosen.code)) {
            if (!filling)
                edited = 1;
            if (!filling)
                Validate();
        }
    }
};

class CFirstPage : public UiClassWindow {
public:
    void OnCreate(const uintptr_t*) override {
        // Children 0 to 3 are a header, a banner image, a border and the create button; only a
        // click on 3 is passed to the parent.
        Label(frame, 0, 160, L"Header", 8);
        FrCreate(frame, 0, 1, CtlImgProc, 0, L"ImgBanner");
        Border(frame, 2);
        FrCreate(frame, kUiBtnBackground, 3, UiCtlButtonProc, uintptr_t(TextEncodeString(162)), L"BtnCreate");
        FrSetLayoutName(frame, L"ActCreate-CreateLogin");
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId == 3 && n->code == kCtlBtnNotifyClicked.code)
            FrNotify(frame, kActCrFirstNotifyCreate);
    }
};

}  // namespace

// The e-mail is checked through a 64-element scratch copy, and 0 means it passed. Each repeat
// check passes only when its base check passes, so two matching but bad entries still fail. The
// password needs more than 6 characters: 7 passes, 6 fails.
ActCrEmailChecks ActCrEmailCheck(const wchar_t* email, const wchar_t* emailVerify, const wchar_t* password,
                                 const wchar_t* passwordVerify) {
    ASSERT(email && emailVerify && password && passwordVerify);
    ActCrEmailChecks c = {};
    wchar_t copy[64];
    c.email = NameCheckEmail(copy, email, 64, 0) == 0;
    c.emailVerify = c.email && !StrCompareW(email, emailVerify);
    c.password = StrLenW(password) > 6;
    c.passwordVerify = c.password && !StrCompareW(password, passwordVerify);
    return c;
}

bool ActCrAddressValid(const AddressRecord& r) {
    // Needs a first name, a last name, a city, a postal code, at least one address line and a
    // country other than "__".
    return r.firstName[0] && r.lastName[0] && r.city[0] && r.postalCode[0] && (r.address1[0] || r.address2[0]) &&
           StrCompareW(r.countryCode, L"__");
}

const wchar_t* ActCrAddressCountryCodeOf(uint32_t value) {
    // The inverse of the row + 1 values the country list is filled with.
    return value ? ConstCountryCode(value - 1) : L"__";
}

// Returns nonzero when A sorts after B. Lower preferred rank comes first, and equal ranks compare
// by name, ignoring case, with null names treated as empty. "FR" (2) against "DE" (3) returns 0,
// so FR comes first.
int ActCrAddressCountryOrder(const wchar_t* nameA, uint32_t valueA, const wchar_t* nameB, uint32_t valueB) {
    const uint32_t a = PreferredRank(valueA), b = PreferredRank(valueB);
    if (a != b)
        return a > b;
    return StrCompareNoCaseW(nameA ? nameA : L"", nameB ? nameB : L"") > 0;
}

uintptr_t ActCrPageBackdrop(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // Paints only when layer bit 1 is asked for. The strip spans the rectangle's width less 8, and
    // the low bit of the message flags picks one of the two texture files.
    if (m->code == kFrCodePaint.code) {
        const FrPaintInfo* paint = FrWParam(kFrCodePaint, w);
        if (paint->layers & 1) {
            const FrRect& r = paint->own;
            const FrRect strip = {r.x0, r.y1 - kBackdropHeight, r.x1 - 8, r.y1};
            wchar_t name[4];
            FileIdToName(kBackdropFileIds[m->flags & 1], name);
            FrAddTexture(m->frame, strip, name, {256, 256}, {0, 0}, {256, 256}, 7, 0x10, 0, nullptr);
        }
    }
    return FrDefProc(m, w, l);
}

uintptr_t ActCrEmailProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
        case kFrCodeCreate.code: {
            // The instance is created before the handlers are added, so it exists when they first
            // run.
            const uintptr_t result = UiCtlInstance<CEmailPage>(m, w, l);
            FrAddHandler(m->frame, UiCtlDialogProc, 0);
            FrAddHandler(m->frame, ActCrPageBackdrop, 4);
            return result;
        }
        case kActCrEmailGetRecord.code:
            UiCtlInstanceGetObject<CEmailPage>(m)->GetRecord(FrLParam(kActCrEmailGetRecord, l));
            return 1;
        case kActCrEmailGetChecks.code:
            *FrLParam(kActCrEmailGetChecks, l) = UiCtlInstanceGetObject<CEmailPage>(m)->checks;
            return 0;
        default:
            if (m->code >= kFrFirstControlCode)
                return 0;
            return UiCtlInstance<CEmailPage>(m, w, l);
    }
}

uintptr_t ActCrAddressProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
        case kFrCodeCreate.code: {
            const uintptr_t result = UiCtlInstance<CAddressPage>(m, w, l);
            FrAddHandler(m->frame, UiCtlDialogProc, 0);
            FrAddHandler(m->frame, ActCrPageBackdrop, 5);
            return result;
        }
        case kActCrAddressGetRecord.code:
            UiCtlInstanceGetObject<CAddressPage>(m)->GetRecord(FrLParam(kActCrAddressGetRecord, l));
            return 1;
        case kActCrFillAddress.code:
            UiCtlInstanceGetObject<CAddressPage>(m)->Fill(FrWParam(kActCrFillAddress, w));
            return 1;
        case kActCrAddressGetState.code: {
            const CAddressPage* page = UiCtlInstanceGetObject<CAddressPage>(m);
            *FrWParam(kActCrAddressGetState, w) = page->valid;
            *FrLParam(kActCrAddressGetState, l) = page->edited;
            return 0;
        }
        default:
            if (m->code >= kFrFirstControlCode)
                return 0;
            return UiCtlInstance<CAddressPage>(m, w, l);
    }
}

uintptr_t ActCreateFirstPageProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CFirstPage>(m, w, l);
}

bool ActCrEmailGetChecks(HFrame page, ActCrEmailChecks* out) {
    // Rejects a null handle, an invalid frame, or a frame without ActCrEmailProc, so the proc's
    // instance lookup only ever sees e-mail pages.
    if (!page || !FrIsValid(page) || !FrHasHandler(page, ActCrEmailProc))
        return false;
    FrSend(page, kActCrEmailGetChecks, {}, out);
    return true;
}

bool ActCrAddressGetState(HFrame page, uint32_t* valid, uint32_t* edited) {
    // Same guard as ActCrEmailGetChecks, here requiring ActCrAddressProc.
    if (!page || !FrIsValid(page) || !FrHasHandler(page, ActCrAddressProc))
        return false;
    FrSend(page, kActCrAddressGetState, valid, edited);
    return true;
}
