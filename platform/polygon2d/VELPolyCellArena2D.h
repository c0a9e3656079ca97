#pragma once
/// Storage of the cells of a VELPolyPolygon2D (internal to the polygon).
///
/// VELPolyCellArena2D<T> hands out objects from chunks of slots: an object keeps its address
/// until it is freed, freed slots are reused last-freed first, and allocation never moves live
/// objects. Chunks grow geometrically from kFirstChunkSize to kChunkSize slots, so that a small
/// polygon (a Boolean's operands and result of a few hundred cells) allocates a few hundred
/// bytes per kind of cell, not a full chunk whose allocation and release move the heap's top.
/// A chunk never runs past a multiple of kChunkSize slots, so beyond the first kChunkSize cells
/// the chunks are whole and a large polygon allocates as with fixed chunks.
/// The order of allocation is deterministic for a given sequence of edits.
/// T must be trivially destructible (the arena drops chunks without running destructors).
///
/// VELPolyCellList2D<T> adds the creation-order list of the live cells (T's m_Previous and
/// m_Next), which the iterators walk.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

template <class T>
class VELPolyCellArena2D {
  static_assert(std::is_trivially_destructible_v<T>, "cells are dropped with their chunk");

public:
  /// Slots per chunk: large enough that a polygon of 10^5 to 10^6 cells needs few allocations,
  /// small enough that a tiny polygon does not waste much (a chunk of vertices is about 64 KiB).
  static constexpr std::size_t kChunkSize = 1024;
  /// Slots of the first chunk; each next chunk doubles, up to kChunkSize.
  static constexpr std::size_t kFirstChunkSize = 16;
  /// Chunks from kFirstChunkSize up to kChunkSize slots, doubling.
  static constexpr std::size_t kGrowingChunks = 8;

  VELPolyCellArena2D() = default;
  VELPolyCellArena2D(const VELPolyCellArena2D&) = delete;
  VELPolyCellArena2D& operator=(const VELPolyCellArena2D&) = delete;

  /// A new value-initialised T. Throws std::bad_alloc when memory is exhausted.
  T* Allocate() {
    Slot* slot = m_FreeList;
    if (slot) {
      m_FreeList = slot->m_NextFree;
    } else {
      if (m_UsedInLastChunk == m_LastChunkSize) {
        const std::size_t size = m_Chunks.empty() ? m_FirstChunkSize
                                                  : std::min(2 * m_LastChunkSize, kChunkSize - m_Capacity % kChunkSize);
        // The chunk list holds the doubling first chunks at once (16 to 1024 slots: 7 of them).
        if (m_Chunks.empty() && m_Chunks.capacity() < kGrowingChunks) m_Chunks.reserve(kGrowingChunks);
        m_Chunks.emplace_back(size);  // through operator new, as every other allocation
        m_LastChunkSize = size;
        m_Capacity += size;
        m_UsedInLastChunk = 0;
      }
      slot = &m_Chunks.back()[m_UsedInLastChunk++];
    }
    return ::new (static_cast<void*>(slot->m_Bytes)) T();
  }

  /// Gives the object's slot back (the object must come from this arena).
  void Free(T* iObject) {
    Slot* slot = reinterpret_cast<Slot*>(iObject);
    slot->m_NextFree = m_FreeList;
    m_FreeList = slot;
  }

  /// Drops every object and every chunk.
  void Reset() {
    m_Chunks.clear();
    m_FreeList = nullptr;
    m_UsedInLastChunk = 0;
    m_LastChunkSize = 0;
    m_Capacity = 0;
    m_FirstChunkSize = kFirstChunkSize;
  }

  /// Makes room for iCount more objects with few chunk allocations: before the first
  /// allocation, the first chunk is sized for them (up to kChunkSize).
  void Reserve(std::size_t iCount) {
    if (m_Chunks.empty()) m_FirstChunkSize = std::clamp(iCount, kFirstChunkSize, kChunkSize);
    m_Chunks.reserve(m_Chunks.size() + iCount / kChunkSize + 8);
  }

private:
  union Slot {
    Slot() {}
    alignas(T) unsigned char m_Bytes[sizeof(T)];
    Slot* m_NextFree;
  };
  std::vector<std::vector<Slot>> m_Chunks;  ///< moving a chunk keeps its slots in place
  Slot* m_FreeList = nullptr;
  std::size_t m_UsedInLastChunk = 0;
  std::size_t m_LastChunkSize = 0;  ///< slots of the last chunk (0: no chunk)
  std::size_t m_Capacity = 0;       ///< slots of all chunks
  std::size_t m_FirstChunkSize = kFirstChunkSize;
};

template <class T>
class VELPolyCellList2D {
public:
  T* GetFirst() const { return m_First; }
  T* GetLast() const { return m_Last; }
  static T* GetNext(const T* iCell) { return iCell->m_Next; }

  /// A new cell appended at the end of the creation order.
  T* Create() {
    T* cell = m_Arena.Allocate();
    cell->m_Previous = m_Last;
    if (m_Last) {
      m_Last->m_Next = cell;
    } else {
      m_First = cell;
    }
    m_Last = cell;
    return cell;
  }
  void Destroy(T* iCell) {
    if (iCell->m_Previous) {
      iCell->m_Previous->m_Next = iCell->m_Next;
    } else {
      m_First = iCell->m_Next;
    }
    if (iCell->m_Next) {
      iCell->m_Next->m_Previous = iCell->m_Previous;
    } else {
      m_Last = iCell->m_Previous;
    }
    m_Arena.Free(iCell);
  }
  void Reset() {
    m_Arena.Reset();
    m_First = m_Last = nullptr;
  }
  /// Frees every live cell, keeping the arena's chunks for the next cells.
  void DestroyAll() {
    for (T* cell = m_First; cell;) {
      T* next = cell->m_Next;
      m_Arena.Free(cell);
      cell = next;
    }
    m_First = m_Last = nullptr;
  }
  void Reserve(std::size_t iCount) { m_Arena.Reserve(iCount); }

private:
  VELPolyCellArena2D<T> m_Arena;
  T* m_First = nullptr;
  T* m_Last = nullptr;
};
