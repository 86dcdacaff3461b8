#pragma once
#include "MdlInstance.h"

// Something to draw: a part record in the geometry and a sequence in the
// model data.
bool MdlIsDrawable(const ModelGeometry* geometry, const ModelData* data);
// The stand-in of a model with nothing to draw: a white four-sided shape of
// radius 36 and 72 units high; the instance is not marked built.
void MdlBuildPlaceholder(ModelInstance* instance);
// Builds the instance's graphics model once: its geoset parts with the
// materials of its sets, colours, user tag and texture transforms, or the
// placeholder.
void MdlBuildInstance(ModelInstance* instance);
// Closes what the build made beside the graphics model and the material
// sets: emitters, cloth, lights, lightning, streaks and ambient sounds.
void MdlReleaseBuilt(ModelInstance* instance);
// Fires an attachment key of the instance's model data (its index). The
// build fires the last key when it is permanent (time 0x7fffffff); by
// default the sequence code creates and links that attachment, and a null
// proc restores that default.
using MdlAttachProc = void (*)(ModelInstance* instance, uint32_t key);
void MdlSetAttachProc(MdlAttachProc proc);
