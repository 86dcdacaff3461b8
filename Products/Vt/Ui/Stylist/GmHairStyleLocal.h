#pragma once
#include <cstdint>
#include "Array.h"
#include "ChCliHero.h"
#include "FrRect.h"
#include "GmHairStyle.h"

// What the stylist's files share.

// The previews fade their dolls in over one second, stepped by frame
// timer 0 about sixty times a second.
constexpr float kGmFadeTick = 0.01666f;
struct GmFade {
    float duration = 0, elapsed = 0, start = 0, end = 0;
    void Start(HFrame frame);
    // Advances by the timer's seconds and re-arms it until the end; the
    // opacity to show.
    float Step(HFrame frame, float seconds);
};

// The word with one field replaced.
uint32_t GmAppearanceWithField(uint32_t word, uint32_t field, uint32_t value);
// What a picker of the kind shows for the index: the base word with the
// kind's field set to it, and in the hair colour picker a style that shows
// the colour.
uint32_t GmAppearancePreviewWord(uint32_t base, uint32_t kind, uint32_t index);

const GmStylistServices& GmStylistServicesInUse();

// The pickers' lists: one row of items from the left.
void GmAppearanceArrangeRow(Array<HFrame>* items, const FrLaidOutRecord* record);
void GmAppearanceMeasureRow(Array<HFrame>* items, const FrMeasureRecord* record);
