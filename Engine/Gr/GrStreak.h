#pragma once
#include "Handle.h"
#include "RtlMath.h"
#include <cstdint>

// Streaks: trails that a moving segment (the base and tip of a blade)
// leaves behind. At a fixed interval of time, or of distance moved, a trail
// drops a sample of the segment; each sample drifts with its own velocity
// and fades over the trail's duration, and a ribbon joins consecutive
// samples. Drawn through the dynamic geometry interface (format 265).
// Created on the interactive thread; used on the drawing thread.

using HGrStreak = HHandle;  // type "HGrStreak", access key 'grgm'

enum : uint32_t {
    kGrStreakNoFade = 0x1,      // alpha stays at the colour's
    kGrStreakAnchored = 0x2,    // the texture stays on the path instead of following the head
    kGrStreakByDistance = 0x4,  // measure distance moved by A instead of time
};

HGrStreak GrStreakCreate(uint32_t matrixIndex);
// duration and interval in the trail's measure (seconds, or units moved);
// both above 0. The trail's index, or -1 on refusal.
int32_t GrStreakAddTrail(HGrStreak streak, uint32_t flags, float duration, float interval, float textureScale);
// The segment (a, b) now, with the velocities its samples drift at.
void GrStreakUpdateTrail(HGrStreak streak, uint32_t index, float dt, Vec3 a, Vec3 velocityA, Vec3 b,
                         Vec3 velocityB);
void GrStreakSetTrailColor(HGrStreak streak, uint32_t index, uint32_t colour);  // ARGB
// The object's bounds become the union of the trails' boxes.
void GrStreakUpdateBounds(HGrStreak streak);
