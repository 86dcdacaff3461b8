#pragma once
#include "MdlApi.h"
#include "MdlInstance.h"

// A private copy of a cached model data for a composite model: it shares
// every loaded array of its source (holding one reference on it) until it
// replaces one, and copies each sub-file the same way. The source must not
// be a copy itself.
ModelData* ModelDataCopy(ModelData* source);
// Frees what the copy replaced and shares its source's arrays again, for its
// sub-files too.
void ModelDataCopyReset(ModelData* copy);
// Frees what the copy replaced, its sub-file copies and the copy, and
// releases the source.
void ModelDataCopyDestroy(ModelData* copy);

// Rebuilds a composite instance (its model data a private copy) from parts
// named by file name or file id: the copy is reset, the geometry emptied and
// built again; the instance, its link locations (matched by key) and its
// deformers stay. scratch: count slots for the parts' geometries, or null.
// False (logged) for a model data that is not made of parts.
bool MdlCombineParts(ModelInstance* instance, uint32_t count, const wchar_t* const* names, ModelGeometry** scratch);
bool MdlCombinePartIds(ModelInstance* instance, uint32_t count, const uint32_t* ids, ModelGeometry** scratch);
// The same on a composite model's handle; partFlags (null, or count words)
// receives each part's data flags word, 0 for a part left out.
bool MdlCombinePartIds(HModel model, uint32_t count, const uint32_t* ids, uint32_t* partFlags);
