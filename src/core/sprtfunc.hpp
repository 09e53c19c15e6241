#pragma once
// The special sprite function: render mode 10 turns a sprite into a
// wobbling textured disc, a triangle fan of a centre and 31 rim vertices
// whose radii drift slowly and independently while the sprite's texture
// scrolls across it. All its data lives in the sprite's vertex block, which
// the sprite owns and frees like any other.

#include <cstdint>

#include "core/sprtanim.hpp"

// The special block, in place of the sprite's vertex block.
struct SprtSpecialInf {
    static constexpr int kVertexCount = 33;  // centre, 31 rim vertices, the first rim vertex again

    sprtVERTEXC m_vertices[kVertexCount];
    float m_radius[kVertexCount];  // by vertex number, 1-31 used
    float m_drift[kVertexCount];   // radius change per frame, 1-31 used
    float m_uRate;                 // texture drift per frame
    float m_vRate;
};

// Replaces the sprite's vertex block by a new special block and installs the
// calc and draw hooks. 0, or -1 when there is no memory for the block (the
// sprite then has no block and no hooks of the function).
int startSpecialFunction(SprtInf* sprite);
// The calc hook: one frame of drift. Returns 0. The block is found through
// the sprite, whatever the owner.
int32_t specialFunctionTick(void* owner, SprtInf* sprite);
// The draw hook: the disc as a fan. Returns 0.
int32_t specialFunctionDraw(void* owner, SprtInf* sprite);
