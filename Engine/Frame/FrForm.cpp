#include "FrLocal.h"

// Forms' share of a frame's life: the form binding comes with the forms.

void FrFormOnFrameCreate(FrFrame*) {}
