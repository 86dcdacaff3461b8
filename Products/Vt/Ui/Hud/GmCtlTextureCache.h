#pragma once
#include "GrTex.h"
#include "ImgFmt.h"
#include <cstdint>

// The icon textures of skills (and items), keyed by the icon's content file
// id: every picture of the same icon shares one texture, and an icon stays
// loaded after its last user lets go until the cache is trimmed, so that a
// list scrolled back or a bar switched again costs no load. Entries count
// their users and keep an age order (least recently handed out first).
// Main event context only.

struct GmCtlTextureCache;

// Every newly loaded icon is copied into a texture of this format and size.
struct GmCtlTextureCacheConversion {
    uint32_t format;
    uint32_t width;
    uint32_t height;
};

GmCtlTextureCache* GmCtlTextureCacheCreate();
// Every entry must be unused by then.
void GmCtlTextureCacheDestroy(GmCtlTextureCache* cache);

// Loads the key's entry when it has none, and adds a use. With out, also
// writes a handle of the caller's own (closed by the caller) and makes the
// entry the newest; without, the entry keeps its age.
void GmCtlTextureCacheAcquire(GmCtlTextureCache* cache, uint32_t key, HGrTexture* out);
// A handle of the caller's own on an entry in use; makes it the newest.
HGrTexture GmCtlTextureCacheGet(GmCtlTextureCache* cache, uint32_t key);
// Removes one use; the entry stays loaded at 0 uses.
void GmCtlTextureCacheRelease(GmCtlTextureCache* cache, uint32_t key);
// Loads the key's entry when it has none; takes no use, keeps the age.
void GmCtlTextureCachePreload(GmCtlTextureCache* cache, uint32_t key);
// Frees unused entries, oldest first, until at most maximum are left or
// only entries in use remain.
void GmCtlTextureCacheTrim(GmCtlTextureCache* cache, uint32_t maximum);
// Copied; null drops it. Only icons loaded afterwards are converted.
void GmCtlTextureCacheSetConversion(GmCtlTextureCache* cache, const GmCtlTextureCacheConversion* conversion);

uint32_t GmCtlTextureCacheCount(const GmCtlTextureCache* cache);
// The key's use count; 0 also when it has no entry (see Holds).
uint32_t GmCtlTextureCacheUses(const GmCtlTextureCache* cache, uint32_t key);
bool GmCtlTextureCacheHolds(const GmCtlTextureCache* cache, uint32_t key);
