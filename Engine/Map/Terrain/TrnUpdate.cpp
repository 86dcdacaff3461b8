#include "TrnLocal.h"

// The per-frame update's work loop is not part of this build yet: no
// build, decimate or finalize work is ever queued, so a chunk's boxes are
// already what its last decimation left and there is nothing to finish.
void TrnFinishChunkWork(TrnTerrain* terrain, TrnChunk* chunk, uint32_t level) {
    ASSERT(terrain && chunk && !(chunk->state & kTrnChunkFree));
    (void)level;
}
