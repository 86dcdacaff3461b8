/*
 * Keeps the numbered, name-hashed table of zone definitions and the shared per-name model tables
 * that zones draw from. ZnDefAdd packs a definition, its entries, its per-model arrays and copies
 * of every name into one zero-filled block, then gives it a number and hashes it by name without
 * case. ZnDefAddRef and ZnDefRelease only count references; memory is reclaimed only by
 * ZnDefPurge, which recycles the freed numbers. Model info is built on first request by
 * ZnModelInfoGet through a replaceable summary reader and cached by name, and
 * ZnEntryModelViewDistance fills each entry's per-model distance lazily from it.
 */
#include "EdError.h"
#include "Handle.h"
#include "Log.h"
#include "MdlApi.h"
#include "Mem.h"
#include "Str.h"
#include "Zn.h"
#include <cstddef>
#include <cstring>

// Reach of each zone-map level at range factor 1, in world units.
static const float kLevelReach[kZnLevelCount] = {1920, 4416, 7296, 12288, 15360};
// Distance taken off a level's reach for range classes 0, 1 and 2; ZnDefViewDistance treats any
// other class as 1.
static const float kRangeCut[3] = {500, 1000, 2000};

// The model layer's reading of a model file's collision stream: the flag
// word of its geometry (the word a model instance reports as its data flags)
// and its bounds records, each a kind and three values.
static bool ReadModelSummary(const wchar_t* name, ZnModelSummary* out) {
    uint32_t error = 0;
    // Fails, leaving the summary untouched, when the collision file cannot be opened.
    HFile file = ModelOpenCollisionFile(name, &error);
    if (!file)
        return false;
    uint32_t geometryWord = 0;
    Array<ModelInfoRecord> bounds;
    ModelReadFileInfo(file, nullptr, &geometryWord, nullptr, &bounds);
    // The file is closed before the records are copied; only the flag word and record array filled
    // by the read are used afterwards.
    HandleClose(file);
    out->flags = geometryWord;
    for (const ModelInfoRecord& r : bounds) {
        ZnModelSummaryRecord record;
        record.kind = r.words[0];
        // The three words after the kind are copied bit for bit into the record's values, which
        // ZnModelInfoGet then reads as floats.
        memcpy(record.values, &r.words[1], sizeof record.values);
        out->records.Add(record);
    }
    return true;
}

// The reader ZnModelInfoGet calls for names not yet cached; when null, new infos keep their
// defaults.
static ZnModelSummaryReader s_summaryReader = ReadModelSummary;

// Returns the reader being replaced so that a caller can put it back afterwards.
ZnModelSummaryReader ZnSetModelSummaryReader(ZnModelSummaryReader reader) {
    const ZnModelSummaryReader previous = s_summaryReader;
    s_summaryReader = reader;
    return previous;
}

// Picks the lowest level whose 9.6 × 2^level exceeds the spacing: a spacing of 20 fails at level 0
// (9.6) and level 1 (19.2) and gives level 2 (38.4); spacings too wide for every level get the
// last one.
uint32_t ZnDefLevel(float spacing) {
    // A level's cells are ten spacings across at the least.
    for (uint32_t level = 0; level < kZnLevelCount; ++level) {
        if (9.6f * float(1u << level) > spacing)
            return level;
    }
    return kZnLevelCount - 1;
}

// Worked values: level 1, class 1, factor 0 (treated as 1) gives base 4416 and a result of 3416.
// Level 0, class 2, factor 1 gives 1920 − 2000 = −80, so the floor of half the base, 960, is
// returned. From factor 2 on, level 0 uses 3840 per factor instead of its table value.
float ZnDefViewDistance(uint32_t level, uint32_t rangeClass, uint32_t rangeFactor) {
    ASSERT(level < kZnLevelCount);
    if (rangeClass > 2)
        rangeClass = 1;
    const float factor = float(rangeFactor ? rangeFactor : 1);
    const float base = level == 0 && rangeFactor >= 2 ? 3840 * factor : kLevelReach[level] * factor;
    const float cut = base - kRangeCut[rangeClass];
    return cut > base / 2 ? cut : base / 2;
}

// The name hash is set up on first add; the unset offset marks a table that was never initialised,
// and ZnDefFind and ZnDefDestroyAll check for it.
static void InitTable(ZnDefTable* table) {
    if (table->byName.offset == kListOffsetUnset)
        HashInit(&table->byName, int32_t(offsetof(ZnDefinition, link)));
}

// Requires a power-of-two alignment: AlignUp(13, 4) is 16.
static size_t AlignUp(size_t n, size_t a) {
    return (n + a - 1) & ~(a - 1);
}

ZnDefinition* ZnDefAdd(ZnDefTable* table, uint32_t number, const wchar_t* name, const ZnDefSource* source,
                       uint32_t rangeFactor) {
    ASSERT(table && source);
    InitTable(table);
    const uint32_t e = source->entryCount, m = source->modelCount;
    uint32_t used = 0;
    for (uint32_t i = 0; i < e; ++i)
        used += source->entryModels[i];
    // The entries' model counts may total less than modelCount; the models past that total still
    // get their weights, flags and names copied.
    ASSERT(used <= m);
    // A definition without models is still added; it is only logged.
    if (!used) {
        if (name)
            LogPrintfW(1, L"Zones: Zone definition %s has zero models", name);
        else
            LogPrintfA(1, "Zones: Zone id #%d has zero models", int(number));
    }

    // One block: record, entries, then the model arrays, then the strings.
    size_t nameChars = 0;
    // Each name is counted with its terminator, because every name is copied into the block's
    // string area.
    for (uint32_t k = 0; k < m; ++k)
        nameChars += StrLenW(source->names[k]) + 1;
    const size_t ownName = name ? StrLenW(name) + 1 : 0;
    size_t at = sizeof(ZnDefinition);
    const size_t entriesAt = at = AlignUp(at, alignof(ZnDefEntry));
    at += e * sizeof(ZnDefEntry);
    const size_t weightsAt = at = AlignUp(at, alignof(float));
    at += m * sizeof(float);
    const size_t flagsAt = at;
    at += m * sizeof(uint32_t);
    const size_t namesAt = at = AlignUp(at, alignof(void*));
    at += m * sizeof(wchar_t*);
    const size_t modelsAt = at;
    at += m * sizeof(ZnModelInfo*);
    const size_t distancesAt = at;
    at += m * sizeof(float);
    const size_t charsAt = at = AlignUp(at, alignof(wchar_t));
    at += (nameChars + ownName) * sizeof(wchar_t);
    // Zero fill leaves the model pointers and per-model view distances at zero, which
    // ZnEntryModelViewDistance reads as not yet computed. It also leaves the reference count at
    // zero and the name null for unnamed definitions.
    auto* block = static_cast<uint8_t*>(MEM_ALLOC(uint32_t(at), kMemZero));
    auto* def = reinterpret_cast<ZnDefinition*>(block);
    def->entries = reinterpret_cast<ZnDefEntry*>(block + entriesAt);
    auto* weights = reinterpret_cast<float*>(block + weightsAt);
    auto* flags = reinterpret_cast<uint32_t*>(block + flagsAt);
    auto* names = reinterpret_cast<const wchar_t**>(block + namesAt);
    auto* models = reinterpret_cast<ZnModelInfo**>(block + modelsAt);
    auto* distances = reinterpret_cast<float*>(block + distancesAt);
    auto* chars = reinterpret_cast<wchar_t*>(block + charsAt);
    for (uint32_t k = 0; k < m; ++k) {
        weights[k] = source->weights[k];
        flags[k] = source->modelFlags[k];
        const uint32_t n = StrLenW(source->names[k]) + 1;
        MemCopy(chars, source->names[k], n * sizeof(wchar_t));
        names[k] = chars;
        chars += n;
    }
    if (name) {
        MemCopy(chars, name, ownName * sizeof(wchar_t));
        def->name = chars;
    }
    def->entryCount = e;
    def->modelCount = m;

    // Number 0 means choose one: a freed number if any, else the next slot index, with 1 when
    // there are no slots. Automatic numbering therefore never gives out 0.
    if (!number) {
        number = table->freeNumbers.Count() ? table->freeNumbers.Pop() : (table->slots.Count() ? table->slots.Count() : 1);
    }
    // Grows the slot array with nulls up to the number: with 2 slots and number 5, it grows by 4
    // and slots 2 to 5 start null.
    if (table->slots.Count() <= number) {
        const uint32_t old = table->slots.Count();
        table->slots.Grow(number + 1 - old);
        for (uint32_t i = old; i <= number; ++i)
            table->slots[i] = nullptr;
    }
    // An explicit number must not already be in use.
    ASSERT(!table->slots[number]);
    table->slots[number] = def;
    def->number = number;

    // Running offset that gives each entry a consecutive window of the shared per-model arrays:
    // model counts {2, 3} give entry 0 models 0–1 and entry 1 models 2–4.
    uint32_t first = 0;
    for (uint32_t i = 0; i < e; ++i) {
        ZnDefEntry* entry = &def->entries[i];
        ASSERT(source->scaleVariation[i] >= 0 && source->scaleVariation[i] <= 0.5f);
        entry->rangeClass = source->rangeClass[i];
        entry->spacing = source->spacing[i];
        entry->clearance = source->clearance[i];
        entry->density = source->density[i];
        entry->scaleVariation = source->scaleVariation[i];
        entry->noise = source->noise[i];
        entry->modelCount = source->entryModels[i];
        entry->weights = weights + first;
        entry->modelFlags = flags + first;
        entry->names = names + first;
        entry->models = models + first;
        entry->modelViewDistances = distances + first;
        first += entry->modelCount;
        // Level and view distance are fixed here from the spacing and the rangeFactor passed in;
        // they are not recomputed later.
        entry->level = ZnDefLevel(entry->spacing);
        entry->viewDistance = ZnDefViewDistance(entry->level, entry->rangeClass, rangeFactor);
    }
    // Unnamed definitions can only be reached by number through ZnDefGet.
    if (def->name)
        HashInsert(&table->byName, def, StrHashNoCaseW(def->name));
    ++table->count;
    return def;
}

ZnDefinition* ZnDefGet(const ZnDefTable* table, uint32_t number) {
    ASSERT(table);
    // Null for numbers past the slots and for slots freed by ZnDefPurge.
    return number < table->slots.Count() ? table->slots[number] : nullptr;
}

ZnDefinition* ZnDefFind(const ZnDefTable* table, const wchar_t* name) {
    ASSERT(table && name);
    if (table->byName.offset == kListOffsetUnset)
        return nullptr;
    // The hash and the comparison both ignore case, matching how ZnDefAdd inserts; unnamed
    // definitions are never in the hash.
    return static_cast<ZnDefinition*>(HashFind(&table->byName, StrHashNoCaseW(name), [name](void* e) {
        return !StrCompareNoCaseW(static_cast<ZnDefinition*>(e)->name, name);
    }));
}

void ZnDefAddRef(ZnDefinition* definition) {
    ASSERT(definition);
    ++definition->references;
}

void ZnDefRelease(ZnDefinition* definition) {
    ASSERT(definition && definition->references > 0);
    // Reaching zero frees nothing; the definition stays in its slot until the next ZnDefPurge.
    --definition->references;
}

void ZnDefPurge(ZnDefTable* table) {
    ASSERT(table);
    // Starts at 1 because automatic numbering never uses slot 0. Each freed number goes to
    // freeNumbers for ZnDefAdd to reuse.
    for (uint32_t number = 1; number < table->slots.Count(); ++number) {
        ZnDefinition* def = table->slots[number];
        if (!def || def->references)
            continue;
        if (def->name)
            HashRemove(&table->byName, def);
        table->slots[number] = nullptr;
        table->freeNumbers.Add(number);
        --table->count;
        MemFree(def);
    }
}

void ZnDefDestroyAll(ZnDefTable* table) {
    ASSERT(table);
    ZnDefPurge(table);
    ASSERT(!table->count);  // every zone releases its definition first
    table->slots.Free();
    table->freeNumbers.Free();
    if (table->byName.offset != kListOffsetUnset)
        HashClear(&table->byName);
}

// Width doubles on odd codes and height on even ones: code 0 gives 8×8, 1 gives 16×8, 2 gives
// 16×16, 3 gives 32×16 and 15 gives 2048×1024.
void ZnGroundTextureSize(uint32_t code, uint32_t* width, uint32_t* height) {
    ASSERT(code < 16 && width && height);
    *width = 8u << ((code + 1) / 2);
    *height = 8u << (code / 2);
}

static void InitModelTables(ZnModelTables* tables) {
    if (tables->ground.offset == kListOffsetUnset)
        HashInit(&tables->ground, int32_t(offsetof(ZnGroundModel, link)));
    if (tables->info.offset == kListOffsetUnset)
        HashInit(&tables->info, int32_t(offsetof(ZnModelInfo, link)));
}

static void ClearGround(ZnModelTables* tables) {
    while (void* e = HashFirst(&tables->ground)) {
        auto* model = static_cast<ZnGroundModel*>(e);
        HashRemove(&tables->ground, model);
        MemFree(model->name);
        delete model;
    }
    // Resetting the count makes the next batch of ground models number from 1 again.
    tables->groundCount = 0;
}

// Replaces the whole ground set. A name already added in this batch is skipped without using a
// number, and only the low four bits of each code are used.
void ZnGroundModelsAdd(ZnModelTables* tables, uint32_t count, const wchar_t* const* names, const uint8_t* codes) {
    ASSERT(tables && ((names && codes) || !count));
    InitModelTables(tables);
    ClearGround(tables);
    for (uint32_t i = 0; i < count; ++i) {
        if (ZnGroundModelFind(tables, names[i]))
            continue;
        auto* model = new ZnGroundModel{};
        model->name = StrDupW(names[i]);
        model->number = ++tables->groundCount;
        ZnGroundTextureSize(codes[i] & 15, &model->width, &model->height);
        HashInsert(&tables->ground, model, StrHashNoCaseW(model->name));
    }
}

ZnGroundModel* ZnGroundModelFind(const ZnModelTables* tables, const wchar_t* name) {
    ASSERT(tables && name);
    if (tables->ground.offset == kListOffsetUnset)
        return nullptr;
    return static_cast<ZnGroundModel*>(HashFind(&tables->ground, StrHashNoCaseW(name), [name](void* e) {
        return !StrCompareNoCaseW(static_cast<ZnGroundModel*>(e)->name, name);
    }));
}

// Writes width and height pairs, so sizes holds 2 × count values; every name must already be a
// ground model.
void ZnGroundModelSizes(const ZnModelTables* tables, uint32_t count, const wchar_t* const* names, uint32_t* sizes) {
    ASSERT(tables && ((names && sizes) || !count));
    for (uint32_t i = 0; i < count; ++i) {
        const ZnGroundModel* model = ZnGroundModelFind(tables, names[i]);
        ASSERT(model);
        sizes[2 * i] = model->width;
        sizes[2 * i + 1] = model->height;
    }
}

ZnModelInfo* ZnModelInfoGet(ZnModelTables* tables, const wchar_t* name) {
    ASSERT(tables && name);
    InitModelTables(tables);
    const uint32_t hash = StrHashNoCaseW(name);
    if (void* found = HashFind(&tables->info, hash, [name](void* e) {
            return !StrCompareNoCaseW(static_cast<ZnModelInfo*>(e)->name, name);
        }))
        return static_cast<ZnModelInfo*>(found);
    auto* info = new ZnModelInfo{};
    info->name = StrDupW(name);
    // Infos whose summary cannot be read keep this 3000 distance and zero size, radius and flags.
    info->viewDistance = 3000.0f;
    ZnModelSummary summary;
    if (s_summaryReader && s_summaryReader(name, &summary)) {
        for (const ZnModelSummaryRecord& r : summary.records) {
            if (r.kind == 0) {
                // Radius and top: the size is the larger of the model's
                // width (twice the radius) and its height.
                if (info->size == 0)
                    info->size = r.values[1];
                const float size = 2 * r.values[0] > r.values[1] ? 2 * r.values[0] : r.values[1];
                // The size seen at the edge of a 60-degree view at full
                // detail, with the client's detail scale.
                const float distance = size * 5.2083335f * 1.3032253f;
                // Clamped to 3000–16000. Radius 10 and top 50 give size 50 and about 339, so 3000;
                // radius 1000 and top 100 give size 2000 and about 13575, which is kept; radius
                // 1500 gives about 20363, so 16000.
                info->viewDistance = distance > 3000 ? (distance < 16000 ? distance : 16000) : 3000;
            } else if (r.kind == 1) {
                info->radius = r.values[0];
                // A kind-1 record replaces the size whichever order it comes in, while a kind-0
                // record sets the size only if none is set yet.
                info->size = r.values[1];
            }
        }
        // Only bit 0x40 is kept; Blocks in the zone map never fades models that have it.
        info->flags = summary.flags & 0x40;
    }
    HashInsert(&tables->info, info, hash);
    return info;
}

void ZnModelTablesClear(ZnModelTables* tables) {
    ASSERT(tables);
    InitModelTables(tables);
    ClearGround(tables);
    while (void* e = HashFirst(&tables->info)) {
        auto* info = static_cast<ZnModelInfo*>(e);
        HashRemove(&tables->info, info);
        MemFree(info->name);
        delete info;
    }
}

float ZnEntryModelViewDistance(ZnZones* zones, ZnDefEntry* entry, uint32_t index) {
    ASSERT(zones && entry && index < entry->modelCount);
    // Zero marks a distance not yet computed; the result is cached in the definition's block.
    if (entry->modelViewDistances[index] == 0) {
        if (entry->level == 0) {
            // Ground cover draws through its sheet: the entry's own range.
            entry->modelViewDistances[index] = entry->viewDistance;
        } else {
            ZnModelInfo* info = ZnModelInfoGet(&zones->models, entry->names[index]);
            // Fills the entry's model pointer only here, so level-0 entries keep null model
            // pointers.
            entry->models[index] = info;
            entry->modelViewDistances[index] =
                info->viewDistance < entry->viewDistance ? info->viewDistance : entry->viewDistance;
        }
    }
    return entry->modelViewDistances[index];
}
