#pragma once
// The screen mesh: a distortion grid laid over a rectangle of the play
// field. It shows the picture under it through the supervisor's render
// target A: each vertex takes the texture coordinate of its own screen
// position, so an undisplaced grid reproduces the picture, and moving or
// colouring vertices bends and tints it. The grid is drawn by one strip
// sprite (textured triangle strip, layer 28) per pair of neighbouring
// columns; each strip's draw hook, owned by the mesh, copies the current
// grid into the strip just before it is drawn.
//
// Owners (the stage background, the boss aura, a bomb, the mesh effect)
// initialise a mesh, place it every frame, change vertex x, y and colour,
// and destroy it. Without render target A the mesh is empty and every
// operation does nothing.

#include <cstdint>

#include "core/sprtanim.hpp"
#include "platform/gfx/math.hpp"

struct RMeshInf {
    static constexpr int32_t kMaxColumns = 17;
    static constexpr int32_t kMaxRows = 17;
    static constexpr int32_t kStripScript = 81;  // of the render-target file

    int32_t m_columns;  // vertex columns
    int32_t m_rows;     // vertices per column
    int32_t* m_stripIds;          // columns - 1
    SprtInf** m_strips;           // columns - 1
    sprtVERTEXC* m_vertices;      // columns x rows, column after column
    platform::Vec3* m_positions;  // the placed positions, same order

    // Columns and rows are clamped to 0..17 (a grid of fewer than 2 columns
    // has no strips). Empty when the supervisor has no render target A.
    static void initialize(int32_t columns, RMeshInf* mesh, int32_t rows);
    // A new mesh on the heap, initialised; null when memory runs out.
    static RMeshInf* create(int32_t columns, int32_t rows);

    // Lays the grid over (x, y, width, height) in play-field coordinates:
    // positions and vertices (white, rhw 1, u = x / 640, v = y / 480, raised
    // to 0 when negative), then updateStrips.
    static void placeGrid(RMeshInf* mesh, float x, float y, float width, float height);
    // Strip i gets columns i and i + 1, row by row.
    static void updateStrips(RMeshInf* mesh);
    // The strips' draw hook (owner: the mesh).
    static int32_t onStripDraw(void* owner, SprtInf* strip);
    static void setBlendMode(int32_t mode, RMeshInf* mesh);
    // Every vertex back to its placed position, its texture coordinate from it.
    static void resetVertices(RMeshInf* mesh);
    // Frees the grids and marks the strip sprites (with their families) for
    // deletion; the object stays, empty.
    static void release(RMeshInf* mesh);
    // release, then frees the object (from create or new).
    static void destroy(RMeshInf* mesh);

    // Vertex (column i, row j); none outside the grid.
    sprtVERTEXC* vertex(int32_t i, int32_t j) const {
        if (!m_vertices || i < 0 || j < 0 || i >= m_columns || j >= m_rows) return nullptr;
        return &m_vertices[i * m_rows + j];
    }
    bool isEmpty() const { return m_vertices == nullptr; }
};
