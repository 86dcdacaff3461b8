/*
 * Builds a developer dialog whose only child is a panel holding a frame list. OnCreate fills the
 * list with two items per text style: a sample of text 41 in that style's font, then the style's
 * description. After those comes one markup line per colour name, and the dialog handler is added
 * last. OnMeasure gives the dialog whatever size the panel measures to.
 */
#include "FrCodes.h"
#include "UiDev.h"
#include "Array.h"
#include "ConstFont.h"
#include "CtlFrameList.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "FrNonclient.h"
#include "FrRect.h"
#include "FrText.h"
#include "TextApi.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"
#include "UiCtlTip.h"
#include <cstdio>
#include <iterator>

namespace {

constexpr uint32_t kTextPlain = 8;  // its one argument, shown as it stands
constexpr uint32_t kTextSample = 41;
constexpr uint32_t kListStyle = 0x380;  // fills, lays out and measures by its parent
constexpr uint32_t kPanelStyle = 0x20380;
constexpr uint32_t kDescriptionColour = 0xFFFEF0C7;  // 254, 240, 199
constexpr uint32_t kMarkupFont = 9;
// Close box, both resize edges and the caption look.
constexpr uint32_t kDialogLook = kUiDlgCloseBox | kUiDlgResizeX | kUiDlgResizeY | kUiDlgCaption;
static_assert(kDialogLook == 89);

const wchar_t* const kColourNames[] = {
    L"@CinName",     L"@ItemCommon", L"@ItemEnhance", L"@ItemUncommon", L"@ItemRare",
    L"@ItemUnique",  L"@ItemDull",   L"@ItemBasic",   L"@ItemBonus",    L"@ItemAssign",
    L"@ItemCustom",  L"@ItemRestrict", L"@Label",     L"@Quest",        L"@Warning",
};
static_assert(std::size(kColourNames) == kDlgDevTextColourCount);

class DevText : public UiClassWindow {
public:
    void OnCreate(const uintptr_t*) override {
        // The list stands on the product's panel.
        HFrame panel = FrCreate(frame, kPanelStyle, 0, FrDefProc, 0, nullptr);
        FrAddHandler(panel, UiCtlPanelProc, 0);
        HFrame list = FrCreate(panel, kListStyle, 0, CtlFrameListProc, 0, nullptr);
        for (uint32_t style = 0; style < kConstTxtStyleCount; ++style) {
            HFrame sample = CtlFrameListAddItem(list, int32_t(2 * style), {0, CtlTextProc, 0});
            FrSetFont(sample, style);
            CtlTextSetText(sample, TextEncodeString(kTextSample));

            Array<char> description;
            ConstTxtStyleDescribe(&description, style, FrFontGetHeight(style));
            Array<wchar_t> wide;
            // Each byte is widened as unsigned, so a byte 0xE9 becomes U+00E9 rather than a
            // negative value. Zero bytes are dropped, and one terminator is added for
            // CtlTextSetPlainText.
            for (char c : description)
                if (c)
                    wide.Add(wchar_t(uint8_t(c)));
            wide.Add(0);
            HFrame text = CtlFrameListAddItem(list, int32_t(2 * style + 1), {0, CtlTextProc, 0});
            FrSend(text, kCtlTextSetColour, &kDescriptionColour);
            CtlTextSetPlainText(text, wide.data);
        }
        for (uint32_t n = 0; n < kDlgDevTextColourCount; ++n) {
            wchar_t markup[64];
            // For "@Label" the item reads "<c=@Label>@Label</c>", the name written in its own
            // colour. The longest name, "@ItemRestrict", needs 35 of the 64 characters.
            swprintf(markup, std::size(markup), L"<c=%ls>%ls</c>", kColourNames[n], kColourNames[n]);
            HFrame item = CtlFrameListAddItem(list, kDlgDevTextFirstColour + int32_t(n), {0, CtlTextMlProc, 0});
            FrSetFont(item, kMarkupFont);
            CtlTextMlSetText(item, TextEncodeStringArgs(kTextPlain, 7, markup, 0));
        }
        FrAddHandler(frame, UiCtlDialogProc, kDialogLook);
        FrSetCaption(frame, TextEncodeStringArgs(kTextPlain, 7, L"DlgDevText", 0));
    }
    void OnMeasure(const FrMeasureRecord* measure) override {
        // Child 0 is the panel, the first frame created with id 0; the dialog takes the size it
        // measures to within the space offered.
        FrMeasure(measure->size, FrGetChild(frame, 0), {measure->availableWidth, measure->availableHeight});
    }
};

}  // namespace

uintptr_t DlgDevTextProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePreCreate.code) {
        *FrWParam(kFrCodePreCreate, w)->style |= kFrStyleWindow;
        return 0;
    }
    return UiCtlInstance<DevText>(m, w, l);
}
