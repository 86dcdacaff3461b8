/*
 * Builds the frame shared by the start-up windows and shows an error window. DnErrorShow passes
 * the text to a registered errorShow hook when one exists. Otherwise it builds a dialog with a
 * background, a framed panel, a wrapped label and one button, and blocks until that button is
 * pressed.
 */
#include "DnLocal.h"
#include "ConstText.h"
#include "Path.h"

// The start-up windows' common frame and the error window.

void DnWindowInit(DnDlg* dialog) { dialog->AddControls({DnStripes(kDnWindowWidth, kDnWindowHeight)}); }

DnCtl* DnLogoCtl() {
    const DnImage& logo = DnImageLogo();
    // The control keeps a pointer to the logo that DnImageLogo returns. Its rectangle comes from
    // DnImageCentre, given the box {28, 50, 488, 186} and the window size.
    return DnImageCtl(DnImageCentre(logo, {28, 50, 488, 186}, kDnWindowWidth, kDnWindowHeight), &logo);
}

namespace {
class CErrorDlg : public DnDlg {
public:
    explicit CErrorDlg(const char* text) : DnDlg("Veltrane", kDnWindowWidth, kDnWindowHeight, 1) {
        const DnImage& background = DnImageBackground();
        AddControls({DnImageCtl({0, 0, kDnWindowWidth, kDnWindowHeight}, &background),
                     DnFill({40, 60, 472, 290}, 0xFFF0F0F0u), DnOutline({40, 60, 472, 290}, 0xFF404040u),
                     DnLabel(0, {56, 76, 456, 280}, 0xFF000000u, kOsDrawWrap | kDnTextMedium, text),
                     DnButton(4, {216, 306, 296, 330}, 0xFFD4D0C8u, 0xFF000000u, kOsDrawCentre | kOsDrawMiddle,
                              ConstTxtEmbGet(13))});
    }
    void ControlCommand(uint32_t id) override {
        // Only the button added with id 4 ends the dialog; the label was added with id 0.
        if (id == 4)
            done = true;
    }
    bool done = false;
};
}  // namespace

void DnErrorShow(const char* text) {
    DnHooks* hooks = DnGetHooks();
    if (hooks->errorShow) {
        hooks->errorShow(text);
        return;
    }
    CErrorDlg dialog(text);
    // The loop ends on the button, when the window stops being open, or when OsWindowPumpMessages
    // returns false.
    while (!dialog.done && dialog.IsOpen() && OsWindowPumpMessages(1)) {
    }
}
