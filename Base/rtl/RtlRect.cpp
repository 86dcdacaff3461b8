/*
 * Compares a rectangle's height with its width, asserting ordered corners.
 */
#include "RtlRect.h"
#include "EdError.h"

int RectIsTallerThanWide(const float rect[4]) {
    ASSERT(rect && rect[0] <= rect[2] && rect[1] <= rect[3]);
    return rect[3] - rect[1] > rect[2] - rect[0];
}
