/*
 * Shows one territory's end-user agreement in the player's text language, broken into lines that
 * fill a scrolling list, with accept and decline buttons. Load opens the agreement file and reads
 * its text, and Release clears the lines and frees the text and the file. Reflow breaks the text
 * for a given width and adds one line item per line record. Each layout stores the width and
 * reflows; the scale-change handler releases, reloads and reflows at the stored width. Line items
 * point into the loaded text, so the lines are cleared before the text they show is freed.
 */
#include "ActDlgEula.h"
#include "ActCodes.h"
#include "ActLocal.h"
#include "ConstEula.h"
#include "CtlButton.h"
#include "CtlFrameList.h"
#include "CtlText.h"
#include "CtlView.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrForm.h"
#include "FrRect.h"
#include "FrText.h"
#include "Log.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"
#include <algorithm>

static constexpr const char* kSource = "../Ui/ActDlgEula";

namespace {

constexpr uint32_t kTextTitle = 82, kTextAccept = 83, kTextDecline = 84;
constexpr uint32_t kTitleFont = 8, kLineFont = 16;
constexpr float kButtonWidth = 120, kButtonHeight = 28;
constexpr float kTextMargin = 20, kHeightLimit = 100000;

const ActLoginServices& S() { return *ActGetServices(); }

HFrame Live(HFrame parent, int32_t id) {
    HFrame child = FrGetChild(parent, id);
    return child && !FrIsDestroying(child) ? child : 0;
}

class CEulaLine : public UiClassWindow {
public:
    // A copy of the line record taken at creation, so the records array can be freed once the
    // lines are added; its first pointer still refers into the dialog's text.
    FrTextLine line = {};

    void OnCreate(const uintptr_t* create) override {
        const auto* given = reinterpret_cast<const FrTextLine*>(create[0]);
        ASSERT_AS(given, kSource);
        line = *given;
        FrSetFont(frame, kLineFont);
    }
    void OnPaint(const FrPaintInfo* paint) override {
        // Draws only in layer 6 and only for lines with visible characters; an empty line still
        // takes up its measured height.
        if (!(paint->layers & (1u << 6)) || !line.visible)
            return;
        const FrRect rect = {0, 0, paint->width, paint->height};
        FrAddText(frame, line.first, int32_t(line.visible), &rect, kFrAlignOneLine | kFrAlignMiddle, -1, 0, 0,
                  nullptr, nullptr, 6);
    }
    // The size is the line's box, with 2 extra units of height as spacing.
    void OnMeasure(const FrMeasureRecord* m) override {
        *m->size = {line.box.x1 - line.box.x0, line.box.y1 - line.box.y0 + 2};
    }
};

class CEulaDialog : public UiClassWindow {
public:
    // The text is read through this file handle and freed through it in Release; both are null
    // while nothing is loaded.
    HFile file = nullptr;
    int32_t territory = -1;
    const wchar_t* text = nullptr;
    // Taken from the agreement's row and set by Load even when the file cannot be read; accepting
    // sends it.
    uint32_t version = 0;
    // Stays -1 until the first layout, which tells the scale-change handler there is no width to
    // reflow at yet.
    float width = -1;  // the view's, from the last layout

    HFrame View() const { return Live(frame, kActEulaChildText); }
    HFrame Lines() const {
        HFrame view = View();
        return view ? CtlViewGetContent(view) : 0;
    }

    void OnCreate(const uintptr_t* create) override {
        const uintptr_t value = create[0];
        // Values at or above kConstEulaCount are asserted, not clamped.
        ASSERT_AS(value < kConstEulaCount, kSource);
        territory = int32_t(value);
        HFrame title = FrCreate(frame, 0, kActEulaChildTitle, CtlTextProc, uintptr_t(TextEncodeString(kTextTitle)),
                                L"TxtTitle");
        FrSetFont(title, kTitleFont);
        const CtlViewChild content = {0, CtlFrameListProc, 0};
        FrCreate(frame, 0x20000, kActEulaChildText, UiCtlScrollViewProc, uintptr_t(&content), L"TxtEula");
        FrCreate(frame, 0x24000, kActEulaChildAccept, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextAccept)),
                 L"BtnAccept");
        FrCreate(frame, 0x22000, kActEulaChildDecline, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextDecline)),
                 L"BtnDecline");
        FrSetLayoutName(frame, L"ActDlgEula");
        FrRegisterBroadcast(frame, kFrCodeLanguage);
        Load();
    }
    void OnDestroy() override { Release(); }

    void Load() {
        // Load must follow creation or a Release, since it asserts that nothing is loaded.
        ASSERT_AS(!file && !text, kSource);
        const uint32_t language = S().textLanguage();
        const wchar_t* name = ActDlgEulaFile(uint32_t(territory), language, &version);
        uint32_t error = 0;
        file = name ? FileOpen(name, kFileRead, &error) : nullptr;
        if (file) {
            uint32_t size = 0;
            // The whole file is read once only to check that it holds at least 2 bytes. That
            // buffer is freed before the text is read from the same handle.
            const void* bytes = FileReadAll(file, &size);
            const bool readable = bytes && size >= 2;
            if (bytes)
                FileFreeData(file, bytes);
            uint32_t length = 0;
            if (readable)
                text = FileReadText(file, &length);
        }
        // On any failure the file is closed and the text stays null, so Reflow adds no lines and
        // accept is disabled below.
        if (!text) {
            LogPrintfA(2, "ActDlgEulaProc(): the agreement of territory %d in language %u cannot be read",
                       territory, language);
            if (file) {
                HandleClose(file);
                file = nullptr;
            }
        }
        if (HFrame accept = Live(frame, kActEulaChildAccept))
            FrEnable(accept, text ? 1 : 0);
    }
    // The lines point into the text: they go with it, whether or not a new
    // text comes to lay them out again.
    void Release() {
        // Clearing the lines before freeing the text leaves no line item pointing at freed memory.
        if (HFrame lines = Lines())
            FrSend(lines, kCtlFrameListClear);
        if (file) {
            if (text)
                FileFreeData(file, text);
            HandleClose(file);
        }
        file = nullptr;
        text = nullptr;
    }
    void Reflow(float width) {
        HFrame lines = Lines();
        ASSERT_AS(lines, kSource);
        FrSend(lines, kCtlFrameListClear);
        if (!text)
            return;
        HFrame view = View();
        // A leading byte order mark is skipped. The text is broken for the width less the 20-unit
        // margin, clamped at 0, with a height limit of 100000 so no line is lost to height; a
        // 560-wide view gives 540.
        const wchar_t* start = text[0] == 0xFEFF ? text + 1 : text;
        const FrRect rect = {0, 0, std::max(0.0f, width - kTextMargin), kHeightLimit};
        Array<FrTextLine> records;
        FrTextOutput output = {kFrTextWantLines, nullptr, nullptr, &records, nullptr};
        Vec2 size = {0, 0};
        FrMeasureText(&size, view, start, -1, &rect, 0, -1, 0, &output);
        // Each record's address is the item's creation value; the line item copies the record, so
        // the records are freed right after.
        for (uint32_t i = 0; i < records.Count(); ++i)
            CtlFrameListAddItem(lines, int32_t(i), {0, ActDlgEulaLineProc, uintptr_t(&records[i])});
        records.Free();
    }

    void OnUiScaleChanged(uintptr_t) override {
        // Release comes first so the old lines go before their text, then the text is read again.
        Release();
        Load();
        FrRequestLayout(frame);
        // The layout may find nothing moved: the new text is broken for
        // the width the view already has.
        if (width >= 0)
            Reflow(width);
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->code != kCtlBtnNotifyClicked.code)
            return;
        if (n->childId != kActEulaChildAccept && n->childId != kActEulaChildDecline)
            return;
        // Both buttons are disabled before notifying, so only the first click on either of them
        // sends an answer.
        for (int32_t id : {kActEulaChildAccept, kActEulaChildDecline})
            if (HFrame button = Live(frame, id))
                FrEnable(button, 0);
        if (n->childId == kActEulaChildAccept)
            FrNotify(frame, kActEulaNotifyAccept, version);
        else
            FrNotify(frame, kActEulaNotifyDecline);
    }
    // The title across the top, the buttons at the bottom right, the view
    // between; then the text broken for the view's width.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        const float w = r->clientWidth, h = r->clientHeight, gap = FrGetFontHeight(frame) / 2;
        float top = h;
        if (HFrame title = Live(frame, kActEulaChildTitle)) {
            Vec2 size = {0, 0};
            FrMeasure(&size, title, {w, 0});
            FrSetRect(title, {0, top - size.y}, {w, size.y});
            top -= size.y + gap;
        }
        float x = w;
        for (int32_t id : {kActEulaChildAccept, kActEulaChildDecline})
            if (HFrame button = Live(frame, id)) {
                x -= kButtonWidth;
                FrSetRect(button, {x, 0}, {kButtonWidth, kButtonHeight});
                x -= gap;
            }
        const float bottom = kButtonHeight + gap;
        if (HFrame view = View())
            FrSetRect(view, {0, bottom}, {w, std::max(0.0f, top - bottom)});
        // The width is stored before reflowing so that a later reload can reflow at the same
        // width.
        width = w;
        Reflow(w);
    }
    void OnMeasure(const FrMeasureRecord* m) override { *m->size = {560, 420}; }
};

}  // namespace

const wchar_t* ActDlgEulaFile(uint32_t territory, uint32_t language, uint32_t* version) {
    const ConstEula::CEula* row = ConstEulaGet(territory);
    if (version)
        *version = row ? row->version : 0;
    // A language at or past kLanguageCount falls back to 0; without a row the version is 0 and the
    // file name is null.
    return row ? ConstEulaFile(row, language >= ConstEula::kLanguageCount ? 0 : language) : nullptr;
}

uintptr_t ActDlgEulaLineProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CEulaLine>(m, w, l);
}

uintptr_t ActDlgEulaProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CEulaDialog>(m, w, l);
}
