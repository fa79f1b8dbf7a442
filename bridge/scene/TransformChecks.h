#pragma once
// Tests on instance transforms that decide whether a scene preparation may keep an instance
// as it is or must bake its transform into a copy of the mesh.
#include "bridge/scene/Instance.h"

// The identity matrix 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1.
inline constexpr Transform kIdentityTransform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// True when every element equals the identity's (exact float comparison, so a NaN differs).
bool isIdentity(const Transform& m);

// True when the axis columns a = (m0,m1,m2), b = (m4,m5,m6), c = (m8,m9,m10) are pairwise
// orthogonal: |a.b|, |c.a| and |c.b| all below 1e-8 in single precision. A NaN dot product
// makes it false.
bool isOrthogonalBasis(const Transform& m);

// True when the length of any axis column is below 0.001 or above 100. A NaN length counts
// as neither.
bool hasExtremeScale(const Transform& m);
