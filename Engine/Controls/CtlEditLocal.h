#pragma once
#include <cstdint>
#include "Array.h"
#include "CtlEdit.h"
#include "CtlIme.h"
#include "CtlScroll.h"
#include "FrApi.h"
#include "FrContent.h"
#include "FrKey.h"
#include "FrMouse.h"
#include "RtlMath.h"

// The edit's object, shared by the text model, the display and the
// input-method part. The virtual operations are the ones a variant of the
// edit may replace.

struct CtlEditClause {
    uint32_t start;
    uint32_t end;
    uint32_t attribute;
};

class CtlEditData {
public:
    CtlEditData(HFrame owner, uint32_t frameStyle) : frame(owner), style(frameStyle) { text.Add(0); }
    CtlEditData(const CtlEditData&) = delete;
    CtlEditData& operator=(const CtlEditData&) = delete;
    virtual ~CtlEditData() = default;
    // Moves the caret to the point; false when nothing changed.
    virtual bool HitTest(Vec2 point);
    virtual void SetText(const wchar_t* newText);
    virtual void Paint(const FrPaintInfo* paint);
    virtual void AfterCreation();
    virtual void KeyCommand(const FrKeyMsg* key);
    virtual void MousePress(const FrMouseMsg* mouse);
    virtual void MouseWheel(const FrMouseMsg*) {}
    virtual void ChildNotify(const FrNotifyRecord*) {}

    // The text length without its 0.
    uint32_t Length() const { return text.Count() - 1; }
    bool PlaceholderShowing() const {
        return Length() == 0 && !composing && placeholderStart >= 0;
    }
    // What is drawn and measured: the placeholder, stars or the text.
    const wchar_t* DisplayText(Array<wchar_t>* stars) const;
    uint32_t Room() const;

    HFrame frame;
    uint32_t style;  // the creation style, fixed for the frame's life
    uint32_t caret = 0;
    uint32_t anchor = 0;
    Array<CtlEditClause> clauses{21};
    uint32_t composing = 0;
    uint32_t unused = 0;
    uint32_t imeCursor = 0;
    uint32_t imeMode = 0;
    uint32_t imeState = 0;
    Vec2 imeAnchor = {0, 0};
    float scroll = 0;
    float clientWidth = 0;  // of the last arrange or paint
    uint32_t maximum = kCtlEditDefaultMaximum;
    uint32_t readOnly = 0;
    Array<wchar_t> text{128};
    Array<wchar_t> placeholder{128};
    int32_t placeholderStart = -1;
    Array<uint32_t> highlight{64};
    Vec2 pressPoint = {0, 0};
    uint32_t imeOpen = 0;
};

// The size the edit draws its text, caret and selection in. Those layers
// are drawn from the client's corner, but the paint record gives the
// frame's size: laid out in it, the text would sit the insets' sum above
// the client's middle and the caret could scroll past its right edge.
Vec2 CtlEditClientSize(HFrame frame, const FrPaintInfo* paint);

// The input method's traffic as the edit and its windows send it now.
const CtlEditImeOps& CtlEditImeOpsNow();

// Code 81's defaults, before a skin changes them: the candidate and reading
// windows and the scroll bar control.
inline CtlEditImeParts CtlEditImeDefaultParts() { return {CtlImeCandProc, CtlImeReadingProc, CtlScrollProc}; }
