// The screen mesh: a grid of vertices shown through the strip sprites of
// render target A.
#include "game/play/rmesh.hpp"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "core/mother.hpp"

namespace {

// A negative count becomes 0, which initialize turns into an empty mesh; 20 with a limit of 17
// gives 17.
int32_t clampGrid(int32_t n, int32_t most) { return std::clamp(n, 0, most); }

// Only the low side is clamped: with size 640, 320 gives 0.5 and -16 gives 0, but 672 gives 1.05.
float texCoord(float v, float size) {
    const float t = v / size;
    return t < 0.0f ? 0.0f : t;
}

// The strip's vertex block as the strip sprite made it (2 x rows vertices);
// none when the sprite is gone or its block is not that one.
sprtVERTEXC* stripBlock(const RMeshInf& mesh, int32_t i) {
    // Id 0 marks a strip that initialize could not find after creating it.
    if (!g_sprtCtrl || !mesh.m_stripIds || mesh.m_stripIds[i] == 0) return nullptr;
    SprtInf* strip = g_sprtCtrl->findSprt(mesh.m_stripIds[i]);
    // The id must still lead to the sprite recorded at creation. The stored pointer is only
    // compared, not followed, so it may be stale here.
    if (!strip || strip != mesh.m_strips[i]) return nullptr;
    const uint32_t bytes = static_cast<uint32_t>(sizeof(sprtVERTEXC)) * 2u * static_cast<uint32_t>(mesh.m_rows);
    // updateStrips writes two vertices per row, 34 for 17 rows, so a smaller block must be
    // refused.
    if (strip->m_vertexCapacity < 2 * mesh.m_rows) return nullptr;
    return static_cast<sprtVERTEXC*>(strip->ownedBlock(SPRTBLOCK_VERTICES, bytes));
}

}  // namespace

// Overwrites the record without freeing anything, so a mesh that already holds grids has to go
// through release first.
void RMeshInf::initialize(int32_t columns, RMeshInf* mesh, int32_t rows) {
    if (!mesh) return;
    *mesh = RMeshInf{};
    if (!g_mother.m_renderTargetA) return;
    columns = clampGrid(columns, kMaxColumns);
    rows = clampGrid(rows, kMaxRows);
    if (columns == 0 || rows == 0) return;
    const size_t cells = static_cast<size_t>(columns) * static_cast<size_t>(rows);
    const size_t strips = columns > 1 ? static_cast<size_t>(columns - 1) : 0;
    mesh->m_vertices = static_cast<sprtVERTEXC*>(std::calloc(cells, sizeof(sprtVERTEXC)));
    mesh->m_positions = static_cast<platform::Vec3*>(std::calloc(cells, sizeof(platform::Vec3)));
    // The extra element keeps the count above zero for a single column. calloc may return null for
    // a zero count, which the check below would take for a lack of memory.
    mesh->m_stripIds = static_cast<int32_t*>(std::calloc(strips + 1, sizeof(int32_t)));
    mesh->m_strips = static_cast<SprtInf**>(std::calloc(strips + 1, sizeof(SprtInf*)));
    if (!mesh->m_vertices || !mesh->m_positions || !mesh->m_stripIds || !mesh->m_strips) {
        // m_columns is still 0 here, so release visits no strips and just frees whichever blocks
        // were obtained.
        release(mesh);
        return;
    }
    mesh->m_columns = columns;
    mesh->m_rows = rows;
    for (size_t i = 0; i < strips; ++i) {
        int32_t id = 0;
        createStripSprt(&id, rows);
        SprtInf* strip = g_sprtCtrl ? g_sprtCtrl->findSprt(id) : nullptr;
        // A strip that cannot be found leaves id 0 and a null pointer; the other methods skip it
        // and the rest of the grid still works.
        mesh->m_stripIds[i] = strip ? id : 0;
        mesh->m_strips[i] = strip;
        if (!strip) continue;
        strip->m_drawHook = onStripDraw;
        // The strip keeps the mesh's address, so the mesh must not be moved or copied elsewhere
        // while its strips live; release clears this link.
        strip->m_hookOwner = mesh;
        strip->m_flags &= ~SPRT_BLEND_MASK;
    }
}

// A non-null result may still be an empty mesh, when initialize found no render target, a zero
// size or too little memory.
RMeshInf* RMeshInf::create(int32_t columns, int32_t rows) {
    auto* mesh = new (std::nothrow) RMeshInf{};
    if (mesh) initialize(columns, mesh, rows);
    return mesh;
}

void RMeshInf::placeGrid(RMeshInf* mesh, float x, float y, float width, float height) {
    if (!mesh || mesh->isEmpty()) return;
    // Shifts play-field coordinates to screen coordinates, which the texture coordinates below are
    // computed from.
    const float ox = x + 224.0f;
    const float oy = y + 16.0f;
    // n vertices span n - 1 gaps: a width of 384 over 17 columns gives steps of 24. A single
    // column gets step 0 instead of a division by zero.
    const float dx = mesh->m_columns > 1 ? width / static_cast<float>(mesh->m_columns - 1) : 0.0f;
    const float dy = mesh->m_rows > 1 ? height / static_cast<float>(mesh->m_rows - 1) : 0.0f;
    for (int32_t i = 0; i < mesh->m_columns; ++i) {
        for (int32_t j = 0; j < mesh->m_rows; ++j) {
            const float px = ox + static_cast<float>(i) * dx;
            const float py = oy + static_cast<float>(j) * dy;
            // Columns lie one after another: with 17 rows, column 2, row 3 is element 2 x 17 + 3 =
            // 37.
            const size_t k = static_cast<size_t>(i) * static_cast<size_t>(mesh->m_rows) + static_cast<size_t>(j);
            // Kept apart from the vertices so that resetVertices can undo whatever displacement an
            // owner applies later.
            mesh->m_positions[k] = {px, py, 0.0f};
            mesh->m_vertices[k] = {px, py, 0.0f, 1.0f, 0xFFFFFFFFu, texCoord(px, 640.0f), texCoord(py, 480.0f)};
        }
    }
    updateStrips(mesh);
}

void RMeshInf::updateStrips(RMeshInf* mesh) {
    if (!mesh || mesh->isEmpty()) return;
    for (int32_t i = 0; i + 1 < mesh->m_columns; ++i) {
        sprtVERTEXC* block = stripBlock(*mesh, i);
        if (!block) continue;
        const sprtVERTEXC* left = &mesh->m_vertices[static_cast<size_t>(i) * static_cast<size_t>(mesh->m_rows)];
        const sprtVERTEXC* right = left + mesh->m_rows;
        for (int32_t j = 0; j < mesh->m_rows; ++j) {
            // Left and right vertices alternate, the order a triangle strip needs: each row after
            // the first adds two triangles.
            block[2 * j] = left[j];
            block[2 * j + 1] = right[j];
        }
    }
}

// Copying at draw time means that vertex edits show up without the owner calling updateStrips
// itself.
int32_t RMeshInf::onStripDraw(void* owner, SprtInf* /*strip*/) {
    updateStrips(static_cast<RMeshInf*>(owner));
    return 0;
}

void RMeshInf::setBlendMode(int32_t mode, RMeshInf* mesh) {
    if (!mesh || mesh->isEmpty() || !g_sprtCtrl) return;
    // Only the low three bits count, so mode 9 acts as mode 1 and cannot spill into neighbouring
    // flags.
    const uint32_t blend = static_cast<uint32_t>(mode) & 7u;
    for (int32_t i = 0; i + 1 < mesh->m_columns; ++i) {
        SprtInf* strip = mesh->m_stripIds[i] ? g_sprtCtrl->findSprt(mesh->m_stripIds[i]) : nullptr;
        if (!strip || strip != mesh->m_strips[i]) continue;
        strip->m_flags = (strip->m_flags & ~SPRT_BLEND_MASK) | (blend << SPRT_BLEND_SHIFT);
    }
}

// Leaves rhw and colour alone, so a tint survives the reset. The strips pick up the result at
// their next draw hook.
void RMeshInf::resetVertices(RMeshInf* mesh) {
    if (!mesh || mesh->isEmpty()) return;
    const size_t cells = static_cast<size_t>(mesh->m_columns) * static_cast<size_t>(mesh->m_rows);
    for (size_t k = 0; k < cells; ++k) {
        sprtVERTEXC& v = mesh->m_vertices[k];
        const platform::Vec3& p = mesh->m_positions[k];
        v.x = p.x;
        v.y = p.y;
        v.z = p.z;
        v.u = texCoord(p.x, 640.0f);
        v.v = texCoord(p.y, 480.0f);
    }
}

void RMeshInf::release(RMeshInf* mesh) {
    if (!mesh) return;
    std::free(mesh->m_positions);
    std::free(mesh->m_vertices);
    // Needs m_columns and m_stripIds intact, so the strips are handled before the id array is
    // freed and the record cleared.
    if (mesh->m_stripIds && g_sprtCtrl) {
        for (int32_t i = 0; i + 1 < mesh->m_columns; ++i) {
            const int32_t id = mesh->m_stripIds[i];
            SprtInf* strip = id ? g_sprtCtrl->findSprt(id) : nullptr;
            if (!strip) continue;
            // The hook must not reach the mesh once it is gone, even in the
            // frame before the manager deletes the strip.
            if (strip->m_hookOwner == mesh) {
                strip->m_drawHook = nullptr;
                strip->m_hookOwner = nullptr;
            }
            g_sprtCtrl->deleteSprtById(id);
        }
    }
    std::free(mesh->m_stripIds);
    std::free(mesh->m_strips);
    *mesh = RMeshInf{};
}

void RMeshInf::destroy(RMeshInf* mesh) {
    if (!mesh) return;
    // The struct has no destructor, so delete alone would leave the arrays allocated and the
    // strips hooked to a dead mesh.
    release(mesh);
    delete mesh;
}
