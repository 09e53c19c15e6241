#pragma once
// The game's packer as it first was: a plain binary search tree of ring
// positions, walked from the top for every key. The stream depends on which
// of several equally long matches the tree yields, so the packer must give
// these bytes on every input; the packer test and the LZSS fuzz target
// compare against it.

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "pack/LzssUtil.hpp"

namespace lzssref {

constexpr uint32_t kRingSize = 8192;
constexpr uint32_t kRingMask = kRingSize - 1;
constexpr uint32_t kMaxMatch = 18;
constexpr uint32_t kMinMatch = 3;

struct ReferencePacker {
    static constexpr uint32_t kRoot = kRingSize;
    // The first kMirror ring bytes are repeated after the ring's end, so a
    // key never wraps and keys compare eight bytes at a time.
    static constexpr uint32_t kMirror = 24;

    uint8_t ring[kRingSize + kMirror];
    uint16_t parent[kRingSize + 1];
    uint16_t left[kRingSize + 1];
    uint16_t right[kRingSize + 1];
    uint32_t matchLength;
    uint32_t matchPosition;

    void reset() {
        std::memset(ring, 0, sizeof ring);
        std::memset(parent, 0, sizeof parent);
        std::memset(left, 0, sizeof left);
        std::memset(right, 0, sizeof right);
    }

    void put(uint32_t pos, uint8_t b) {
        ring[pos] = b;
        if (pos < kMirror) ring[kRingSize + pos] = b;
    }

    static uint64_t load64(const uint8_t* p) {
        uint64_t v;
        std::memcpy(&v, p, 8);
        return v;
    }

    // The number of equal leading bytes (0 to 18) of the keys at a and b.
    uint32_t commonLength(uint32_t a, uint32_t b) const {
        const uint8_t* pa = ring + a;
        const uint8_t* pb = ring + b;
        for (uint32_t i = 0; i < 16; i += 8) {
            const uint64_t x = load64(pa + i) ^ load64(pb + i);
            if (x) return i + firstDifferingByte(x);
        }
        if (pa[16] != pb[16]) return 16;
        return pa[17] != pb[17] ? 17 : 18;
    }

    // x = a ^ b of two 8-byte loads: the index of the first byte in memory
    // order that differs.
    static uint32_t firstDifferingByte(uint64_t x) {
        if constexpr (std::endian::native == std::endian::little) return static_cast<uint32_t>(std::countr_zero(x)) / 8;
        else return static_cast<uint32_t>(std::countl_zero(x)) / 8;
    }

    // Puts child in old's place under par (which may be the root).
    void relink(uint32_t par, uint32_t old, uint32_t child) {
        if (left[par] == old) left[par] = static_cast<uint16_t>(child);
        else right[par] = static_cast<uint16_t>(child);
        if (child) parent[child] = static_cast<uint16_t>(par);
    }

    void insert(uint32_t r) {
        if (r == 0) {
            matchLength = 0;
            return;
        }
        left[r] = right[r] = 0;
        uint32_t p = right[kRoot];
        if (p == 0) {
            right[kRoot] = static_cast<uint16_t>(r);
            parent[r] = kRoot;
            matchLength = 0;
            return;
        }
        uint32_t best = 0;
        for (;;) {
            const uint32_t i = commonLength(r, p);
            // On an equal length the node met later on the path wins.
            if (i >= best) {
                matchPosition = p;
                best = i;
                if (i == kMaxMatch) {
                    // r takes p's place; p leaves the tree.
                    left[r] = left[p];
                    right[r] = right[p];
                    if (left[r]) parent[left[r]] = static_cast<uint16_t>(r);
                    if (right[r]) parent[right[r]] = static_cast<uint16_t>(r);
                    relink(parent[p], p, r);
                    parent[p] = 0;
                    matchLength = best;
                    return;
                }
            }
            const bool smaller = ring[r + i] < ring[p + i];
            uint16_t& next = smaller ? left[p] : right[p];
            if (next == 0) {
                next = static_cast<uint16_t>(r);
                parent[r] = static_cast<uint16_t>(p);
                matchLength = best;
                return;
            }
            p = next;
        }
    }

    void remove(uint32_t s) {
        if (parent[s] == 0) return;  // not in the tree
        uint32_t replacement;
        if (left[s] == 0) {
            replacement = right[s];
        } else if (right[s] == 0) {
            replacement = left[s];
        } else {
            // The rightmost node of the left subtree leaves its place to its
            // own left child, then takes s's place with both of s's children.
            uint32_t q = left[s];
            while (right[q]) q = right[q];
            relink(parent[q], q, left[q]);
            left[q] = left[s];
            right[q] = right[s];
            if (left[q]) parent[left[q]] = static_cast<uint16_t>(q);
            parent[right[q]] = static_cast<uint16_t>(q);
            replacement = q;
        }
        relink(parent[s], s, replacement);
        parent[s] = 0;
    }
};

inline std::vector<uint8_t> referenceCompress(const uint8_t* input, uint32_t length) {
    std::vector<uint8_t> out(length < 1 ? 2 : size_t(length) * 2);
    auto pk = std::make_unique<ReferencePacker>();
    pk->reset();
    LzssBitWriter bits(out.data());

    // Look-ahead: up to 18 bytes at ring positions 1 to 18.
    uint32_t next = 0;  // next input byte to read
    uint32_t remaining = 0;
    while (remaining < kMaxMatch && next < length) pk->put(1 + remaining++, input[next++]);

    if (remaining > 0) {
        uint32_t r = 1;
        pk->right[ReferencePacker::kRoot] = 1;
        pk->parent[1] = ReferencePacker::kRoot;
        pk->matchLength = 0;
        pk->matchPosition = 0;
        while (remaining > 0) {
            if (pk->matchLength > remaining) pk->matchLength = remaining;
            if (pk->matchLength < kMinMatch) {
                bits.put(0x100 | pk->ring[r], 9);
                pk->matchLength = 1;
            } else {
                bits.put(pk->matchPosition, 14);  // flag 0, then 13 bits
                bits.put(pk->matchLength - kMinMatch, 4);
            }
            const uint32_t steps = pk->matchLength;
            for (uint32_t k = 0; k < steps; ++k) {
                const uint32_t s = (r + kMaxMatch) & kRingMask;
                pk->remove(s);
                if (next < length) pk->put(s, input[next++]);
                else --remaining;
                r = (r + 1) & kRingMask;
                if (remaining != 0) pk->insert(r);
            }
        }
    }
    bits.put(0, 14);  // end code: flag 0 and position 0

    out.resize(bits.bytes());
    return out;
}

}  // namespace lzssref
