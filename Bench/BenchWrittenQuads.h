// What a frame wrote into dynamic geometry, read back for a benchmark's check: every element of the frame so far as
// the rectangle of its vertices, the first vertex's colour, the range of its texture coordinates, its depth and
// signature, and every vertex its indices reach, by the corner of the rectangle it stands at, in writing order. Read
// between the frame's reservations and unlockBuffers (the vertices are in the locked buffer).
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Corvane/Graphics/ClDynamicGeometry.h"

struct SWrittenQuad {
  f32 fLeft, fTop, fRight, fBottom;
  u32 uiColor;
  f32 fU0, fV0, fU1, fV1;
  f32 fDepth;
  const SRenderSignature* pSignature;
  // The vertices at the rectangle's corners: left-top, right-top, left-bottom, right-bottom.
  SDynamicGeometryVertex aCorners[4];
  // Whether the element's indices are two triangles over four vertices, one at each corner (two indices of one
  // corner reaching vertices that differ, or a vertex off the corners, make it false).
  bool bWholeQuad;
};

inline std::vector<SWrittenQuad> writtenQuads() {
  std::vector<SWrittenQuad> quads;
  const SDynamicGeometryVertex* pVerts = ClDynamicGeometry::m_pLockedVerts;
  for (i32 e = 0; pVerts != nullptr && e < ClDynamicGeometry::getNumElements(); ++e) {
    const SDynamicGeometryRange& range = ClDynamicGeometry::mp_aRanges[e];
    SWrittenQuad quad{1e30f, 1e30f, -1e30f, -1e30f, 0, 1e30f, 1e30f, -1e30f, -1e30f,
                      ClDynamicGeometry::mp_afDepths[e], ClDynamicGeometry::mp_apSignatures[e], {}, false};
    const auto vertex = [&](u32 i) -> const SDynamicGeometryVertex& {
      return pVerts[ClDynamicGeometry::mp_auiStagingIndexes[range.mp_uiFirstIndex + i]];
    };
    for (u32 i = 0; i < range.mp_uiNumIndices; ++i) {
      const SDynamicGeometryVertex& v = vertex(i);
      if (i == 0) quad.uiColor = v.color;
      quad.fLeft = std::min(quad.fLeft, v.x);
      quad.fTop = std::min(quad.fTop, v.y);
      quad.fRight = std::max(quad.fRight, v.x);
      quad.fBottom = std::max(quad.fBottom, v.y);
      quad.fU0 = std::min(quad.fU0, v.u);
      quad.fV0 = std::min(quad.fV0, v.v);
      quad.fU1 = std::max(quad.fU1, v.u);
      quad.fV1 = std::max(quad.fV1, v.v);
    }
    // Each index's vertex at its corner; every triangle over three corners, all four filled.
    bool abFilled[4] = {};
    quad.bWholeQuad = range.mp_uiNumIndices == 6;
    for (u32 i = 0; i < range.mp_uiNumIndices && quad.bWholeQuad; ++i) {
      const SDynamicGeometryVertex& v = vertex(i);
      const bool bCorner = (v.x == quad.fLeft || v.x == quad.fRight) && (v.y == quad.fTop || v.y == quad.fBottom);
      const size_t c = (v.x == quad.fRight ? 1u : 0u) + (v.y == quad.fBottom ? 2u : 0u);
      quad.bWholeQuad = bCorner && (!abFilled[c] || std::memcmp(&quad.aCorners[c], &v, sizeof(v)) == 0);
      quad.aCorners[c] = v;
      abFilled[c] = true;
    }
    for (u32 t = 0; t < 2 && quad.bWholeQuad; ++t) {
      const SDynamicGeometryVertex& a = vertex(3 * t);
      const SDynamicGeometryVertex& b = vertex(3 * t + 1);
      const SDynamicGeometryVertex& c = vertex(3 * t + 2);
      const auto same = [](const SDynamicGeometryVertex& p, const SDynamicGeometryVertex& q) {
        return p.x == q.x && p.y == q.y;
      };
      quad.bWholeQuad = !same(a, b) && !same(b, c) && !same(a, c);
    }
    quad.bWholeQuad = quad.bWholeQuad && abFilled[0] && abFilled[1] && abFilled[2] && abFilled[3];
    quads.push_back(quad);
  }
  return quads;
}

// Whether two written quads are the same in every field and every corner's every value.
inline bool sameWrittenQuad(const SWrittenQuad& a, const SWrittenQuad& b) {
  return a.fLeft == b.fLeft && a.fTop == b.fTop && a.fRight == b.fRight && a.fBottom == b.fBottom &&
         a.uiColor == b.uiColor && a.fU0 == b.fU0 && a.fV0 == b.fV0 && a.fU1 == b.fU1 && a.fV1 == b.fV1 &&
         a.fDepth == b.fDepth && a.pSignature == b.pSignature && a.bWholeQuad == b.bWholeQuad &&
         std::memcmp(a.aCorners, b.aCorners, sizeof(a.aCorners)) == 0;
}

// Empty when the quad is whole and each of its corners carries the texture coordinates of a quad drawn from (fU0,
// fV0) at its left-top to (fU1, fV1) at its right-bottom, the depth fZ, and the colour uiColor within iSlack levels
// in each of its four bytes; else which corner does not.
inline std::string writtenCornersAre(const SWrittenQuad& q, f32 fU0, f32 fV0, f32 fU1, f32 fV1, f32 fZ, u32 uiColor,
                                     int iSlack) {
  if (!q.bWholeQuad) return "its indices do not draw two triangles over one vertex at each corner";
  static const char* const s_apCORNERS[4] = {"left-top", "right-top", "left-bottom", "right-bottom"};
  for (size_t c = 0; c < 4; ++c) {
    const SDynamicGeometryVertex& v = q.aCorners[c];
    bool bColor = true;
    for (int iShift = 0; iShift < 32; iShift += 8) {
      bColor = bColor && std::abs(static_cast<int>((v.color >> iShift) & 0xFFu) -
                                  static_cast<int>((uiColor >> iShift) & 0xFFu)) <= iSlack;
    }
    if (v.u != ((c & 1u) != 0 ? fU1 : fU0) || v.v != ((c & 2u) != 0 ? fV1 : fV0) || v.z != fZ || !bColor) {
      char acError[192];
      std::snprintf(acError, sizeof(acError),
                    "its %s vertex has texture coordinates (%g, %g), depth %g and colour %08X, not (%g, %g), %g and "
                    "%08X",
                    s_apCORNERS[c], v.u, v.v, v.z, v.color, (c & 1u) != 0 ? fU1 : fU0, (c & 2u) != 0 ? fV1 : fV0, fZ,
                    uiColor);
      return acError;
    }
  }
  return std::string();
}

// The step "vertex" (Bench/BenchSkip.h) applied to element e of the frame's geometry: the vertex of its second index
// takes the texture coordinates of its third's (bCoordinates: a mirror that keeps the ranges of the element's
// coordinates), else its red changes by half the range.
inline void benchChangeWrittenVertex(i32 e, bool bCoordinates) {
  const SDynamicGeometryRange& range = ClDynamicGeometry::mp_aRanges[e];
  SDynamicGeometryVertex* pVerts = ClDynamicGeometry::m_pLockedVerts;
  const u32* puiIndexes = ClDynamicGeometry::mp_auiStagingIndexes + range.mp_uiFirstIndex;
  if (pVerts == nullptr || range.mp_uiNumIndices < 3) return;
  SDynamicGeometryVertex& v = pVerts[puiIndexes[1]];
  if (bCoordinates) {
    v.u = pVerts[puiIndexes[2]].u;
    v.v = pVerts[puiIndexes[2]].v;
  } else {
    v.color ^= 0x00800000u;
  }
}
