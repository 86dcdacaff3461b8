#pragma once
#include "CtlProgress.h"
#include "EdError.h"
#include "UiProgress.h"

// What the four skins share beyond the public face.

// A content file's name by id, for the texture and nine-grid calls.
struct UiProgressFileName {
    wchar_t text[4];
};
UiProgressFileName UiProgressFile(uint32_t id);

// Vertical bars are drawn lying down: the rect the engine's turn gives, and
// the quarter turn that stands a model drawn in it up again.
bool UiProgressIsVertical(const FrRect& rect);
FrRect UiProgressLayDown(const FrRect& rect);
void UiProgressStandUp(HGrModel model);

// Code 19's answer: the x0, y0, x1 and y1 sides.
void UiProgressSetInsets(float* sides, float x0, float y0, float x1, float y1);

// Closes the model (when any) and clears the handle.
void UiProgressDrop(HGrModel* model);
void UiProgressDropAll(Array<HGrModel>* models);

// The pip images, shared by the skins that draw pips: made with the first
// acquire, closed with the last release.
void UiProgressPipsAcquire();
void UiProgressPipsRelease();

// A row over a texture file (loaded with flags 48 into the frame layer's
// texture cache) in a material of its own, stage op and flags as given;
// source (0, 0)-(1, 1). Null image when the file gives nothing.
UiProgressBarRow UiProgressRowFromFile(uint32_t fileId, uint32_t stageOp, uint32_t stageFlags, uint32_t width,
                                       uint32_t height, int32_t edgeStart, int32_t edgeEnd);
void UiProgressRowClose(UiProgressBarRow* row);

// The skin's object, in its handler entry's user word.
template <class T>
T* UiProgressObject(const FrMessage* m) {
    ASSERT(m->userData && *m->userData);
    return reinterpret_cast<T*>(*m->userData);
}
