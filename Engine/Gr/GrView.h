#pragma once
#include "GrBound.h"
#include "GrMatrix.h"
#include "RtlMath.h"
#include <cstdint>

// The shared view object: a reference-counted snapshot of the projection
// (transform slot 0) and the camera (slot 1) with the planes and corners of
// the view volume and the occluder planes added for it. It is built on
// demand after either slot changed, shared by every model drawn with it,
// and recycled through a free list once its last holder lets go. The back
// end names it by id (type 3). Drawing thread only; reference counts change
// by interlocked adds, since the back end and queued models hold views of
// earlier frames.
class GrView;

// The current view object, built when none is cached; a graphics device
// must exist. The cache holds its own reference: a caller that keeps the
// view adds one (GrViewAddRef) and gives it back with GrViewRelease.
GrView* GrViewGetCurrent();
void GrViewAddRef(GrView* view);
// Drops a reference. The last one does not free the object: it leaves the
// id tables, loses its occluders (their memory kept) and waits on the free
// list for the next build.
void GrViewRelease(GrView* view);
// Forgets the cached view object (GrViewRelease of the cache) so that the
// next request builds a fresh one. The transform module calls it on every
// change of slot 0 or slot 1.
void GrViewDropCache();
// How often the cache has been dropped since the process started.
uint32_t GrViewCacheDrops();
// The view's copy of the camera matrix (world to camera).
const GrXform* GrViewGetViewXform(const GrView* view);
// Planes 0 to 3 the sides (0 and 2, 1 and 3 opposite), 4 the far plane,
// outside on the positive side; points: the eye, then the four far corners.
void GrViewGetFrustum(const GrView* view, GrPlane planes[5], Vec3 points[5]);
// What the render queue culls with. The pointers stay valid while the
// caller holds the view and adds no occluders to it.
void GrViewGetCullData(const GrView* view, uint32_t* id, const GrPlane** planes, float* depth,
                       uint32_t* occluderPlaneCount, const GrPlane** occluderPlanes);
// Five planes per quad (4 corners each) on the current view, in place of
// the planes of an earlier call: the quad's plane, then its four edge planes
// through the eye. A quad seen from behind gets all five planes turned.
void GrTransformAddOccluders(uint32_t quadCount, const Vec3* corners);
// Called by the device teardown when the last device goes: releases the
// cached object and destroys every free one.
void GrViewShutdown();

// Device forms: row-vector 4x4 matrices d[row][column].
// The transposition with the fourth column (0, 0, 0, 1).
void GrXformToDeviceMatrix(const GrXform* xform, float out[4][4]);
// For 2-D texture coordinates: the 2x2 part and the translation.
void GrXformToDeviceTexMatrix(const GrXform* xform, float out[4][4]);
// A perspective projection, with depth 0 at 1/1024 of the far distance and
// 1 at the far distance. The projection must keep m20, m21 and m23 at 0
// and m22 non-zero.
void GrXformToDeviceProjection(const GrXform* xform, float out[4][4]);

// Back-end callback 38: the view of a view id in device form, its
// projection (an orthographic one plainly, else by GrXformToDeviceProjection)
// and the camera's world position.
void DdiGetViewMatrices(uint32_t viewId, float view[4][4], float projection[4][4], float eye[3]);
