// Slab-by-slab decimation of the stock's working mesh, joined along frozen borders.
#include "VELTORSPowderBedSlabDecimator.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "meshops/VELPolyDecimateOper.h"
#include "stream/VELLogLines.h"

namespace {

/// One slab's view of the host's progress callback: forwards under the shared lock and stops
/// every slab once one answer asked to stop.
class SlabProgress : public VELProgressCallback {
public:
  SlabProgress(VELProgressCallback* iHost, std::mutex& ioLock, std::atomic<bool>& ioStop)
      : m_Host(iHost), m_Lock(ioLock), m_Stop(ioStop) {}
  bool OnProgress(double iPercentage) override {
    if (m_Stop.load()) return false;
    const std::lock_guard<std::mutex> guard(m_Lock);
    if (!m_Host->OnProgress(iPercentage)) m_Stop.store(true);
    return !m_Stop.load();
  }

private:
  VELProgressCallback* m_Host;
  std::mutex& m_Lock;
  std::atomic<bool>& m_Stop;
};

}  // namespace

VELKIBErrorTypes VELTORSPowderBedSlabDecimator::Run(const VELIPolyMesh& iWorking,
                                                    const std::vector<std::vector<std::uint32_t>>& iSlabTriangles,
                                                    const std::vector<bool>& iStale, double iDeviation,
                                                    VELProgressCallback* iProgress, bool& oStopped,
                                                    rpl::SharedPtr<VELPolyMeshImpl>& oJoined,
                                                    std::optional<VELPolyMeshValidityChange>& oChange) {
  oStopped = false;
  oJoined = nullptr;
  oChange.reset();
  m_NbDecimated = 0;
  const std::size_t nbSlabs = iSlabTriangles.size();

  // Only slabs next to one another share vertices (a slab spans the heights of its own
  // intervals). So when slabs may be kept, the sharing that matters (a stale slab's vertices, and
  // those of its kept neighbours, checked below) is decided by the slabs within two of a stale
  // one; the others are taken as they are, unread.
  const bool keepable = m_Slabs.size() == nbSlabs && iStale.size() == nbSlabs;
  const auto isStale = [&](std::size_t iSlab) { return !keepable || iStale[iSlab]; };
  const auto isWithin = [&](std::size_t iSlab, std::size_t iDistance) {
    for (std::size_t s = iSlab >= iDistance ? iSlab - iDistance : 0; s <= std::min(iSlab + iDistance, nbSlabs - 1); ++s)
      if (isStale(s)) return true;
    return false;
  };
  // The slab of every working vertex read, and whether a second slab uses it.
  std::unordered_map<int, int> owner;
  std::unordered_map<int, bool> shared;
  for (std::size_t s = 0; s < nbSlabs; ++s) {
    if (!isWithin(s, 2)) continue;
    for (std::uint32_t t : iSlabTriangles[s]) {
      int v[3];
      if (FAILED(iWorking.GetTriangle(static_cast<int>(t), v))) {
        VEL_LOG_ERROR("the working mesh has no triangle " << t);
        return eKIBGeometryFailed;
      }
      for (int k : v) {
        auto [at, isNew] = owner.emplace(k, static_cast<int>(s));
        if (!isNew && at->second != static_cast<int>(s)) shared[k] = true;
      }
    }
  }
  const auto isShared = [&](int iVertex) { return shared.count(iVertex) != 0; };

  // Kept slabs next to a stale one stand only while their frozen vertices are still the
  // working mesh's, in place (a rebuilt interface they share gets vertices of its own).
  bool keepAny = keepable;
  for (std::size_t s = 0; keepAny && s < nbSlabs; ++s) {
    if (iStale[s] || !isWithin(s, 1)) continue;
    const Slab& slab = m_Slabs[s];
    for (std::size_t k = 0; keepAny && k < slab.m_WorkingIds.size(); ++k) {
      if (slab.m_Frozen[k] != isShared(slab.m_WorkingIds[k])) keepAny = false;
      if (!slab.m_Frozen[k]) continue;
      VELMathPoint p;
      keepAny = keepAny && SUCCEEDED(iWorking.GetVertexPosition(slab.m_WorkingIds[k], p)) && p.x == slab.m_Positions[k].x &&
                p.y == slab.m_Positions[k].y && p.z == slab.m_Positions[k].z;
    }
  }
  if (!keepAny && keepable) {
    // Every slab is redone: the sharing of all of them is needed.
    m_Slabs.clear();
    return Run(iWorking, iSlabTriangles, iStale, iDeviation, iProgress, oStopped, oJoined, oChange);
  }
  std::vector<std::size_t> redo;
  for (std::size_t s = 0; s < nbSlabs; ++s)
    if (!keepAny || iStale[s]) redo.push_back(s);
  // The box of the redone slabs' former triangles: what the join removes from the last one.
  VELMathBox removed;
  std::vector<bool> redone(nbSlabs, false);
  for (std::size_t s : redo) {
    redone[s] = true;
    if (keepAny) removed.AddInside(m_Slabs[s].m_Box);
  }
  if (!keepAny) m_Slabs.assign(nbSlabs, Slab());

  std::mutex progressLock;
  std::atomic<bool> stop(false);
  std::atomic<bool> failed(false);
  // Each task reads the working mesh (const, read by every task) and its slab's triangle list,
  // and writes only m_Slabs[redo[i]], a slot no other task touches: writes cannot collide. The
  // result of a slab depends only on its own triangles, never on the order tasks run.
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, redo.size(), 1), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t i = r.begin(); i != r.end() && !failed.load() && !stop.load(); ++i) {
      try {
        const std::size_t s = redo[i];
        rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New(1, false, false);
        if (!mesh) {
          failed.store(true);
          continue;
        }
        std::unordered_map<int, int> local;  // working id -> slab id
        std::vector<int> frozen;
        bool ok = true;
        for (std::uint32_t t : iSlabTriangles[s]) {
          int v[3], l[3];
          ok = ok && SUCCEEDED(iWorking.GetTriangle(static_cast<int>(t), v));
          for (int k = 0; ok && k < 3; ++k) {
            auto at = local.find(v[k]);
            if (at == local.end()) {
              VELMathPoint p;
              int id = 0;
              ok = SUCCEEDED(iWorking.GetVertexPosition(v[k], p)) && SUCCEEDED(mesh->AddVertex(p, id));
              at = local.emplace(v[k], id).first;
              if (isShared(v[k])) frozen.push_back(id);
            }
            l[k] = at->second;
          }
          int id = 0;
          ok = ok && SUCCEEDED(mesh->AddTriangle(l[0], l[1], l[2], id));
          if (!ok) break;
        }
        if (!ok) {
          failed.store(true);
          continue;
        }
        VELPolyDecimateOper decimation(mesh.Get());
        decimation.SetChordalDeviation(iDeviation);
        decimation.SetStoppingCriterion(VELPolyDecimateOper::eStopOnChordalDeviation);
        decimation.SetFreezeBoundary(true);
        decimation.SetFrozenVertices(frozen);
        rpl::SharedPtr<SlabProgress> progress =
            iProgress ? rpl::MakeShared<SlabProgress>(iProgress, progressLock, stop) : nullptr;
        decimation.SetProgressCallback(progress.Get());
        const HRESULT run = decimation.Run();
        if (run == S_FALSE) {
          stop.store(true);
          continue;
        }
        if (FAILED(run)) {
          failed.store(true);
          continue;
        }
        // Read back in slab vertex order; surviving vertices keep their slab ids.
        std::unordered_map<int, int> slabToWorking;
        for (const auto& [working, slabId] : local) slabToWorking.emplace(slabId, working);
        Slab result;
        std::unordered_map<int, int> index;
        for (int v = mesh->GetNextVertex(0); v != 0; v = mesh->GetNextVertex(v)) {
          VELMathPoint p;
          mesh->GetVertexPosition(v, p);
          index.emplace(v, static_cast<int>(result.m_Positions.size()));
          result.m_Positions.push_back(p);
          const int working = slabToWorking.at(v);
          result.m_WorkingIds.push_back(working);
          result.m_Frozen.push_back(isShared(working));
        }
        for (int t = mesh->GetNextTriangle(0); t != 0; t = mesh->GetNextTriangle(t)) {
          int v[3];
          mesh->GetTriangle(t, v);
          result.m_Triangles.push_back({index.at(v[0]), index.at(v[1]), index.at(v[2])});
          for (int k : v) result.m_Box.AddInside(result.m_Positions[static_cast<std::size_t>(index.at(k))]);
        }
        m_Slabs[s] = std::move(result);
      } catch (...) {
        failed.store(true);
      }
    }
  });
  if (failed.load() || stop.load()) {
    m_Slabs.clear();
    if (stop.load() && !failed.load()) {
      oStopped = true;
      return eKIBNoError;
    }
    VEL_LOG_ERROR("the decimation of a slab of the stock mesh failed");
    return eKIBGeometryFailed;
  }
  m_NbDecimated = static_cast<int>(redo.size());

  // Join in slab order: a frozen vertex is added once, by its working id.
  rpl::SharedPtr<VELPolyMeshImpl> joined = VELPolyMeshImpl::New(1, false, false);
  if (!joined) return eKIBGeometryFailed;
  std::unordered_map<int, int> joinedOfShared;
  VELPolyMeshValidityChange change;
  change.m_RemovedBox = removed;
  // Triangles near the change: those of the kept slabs whose boxes meet the box of the redone
  // slabs, old and new.
  VELMathBox changed = removed;
  for (std::size_t s : redo) changed.AddInside(m_Slabs[s].m_Box);
  for (std::size_t s = 0; s < nbSlabs; ++s) {
    const Slab& slab = m_Slabs[s];
    const bool nearby = !redone[s] && slab.m_Box.IsIntersecting(changed);
    std::vector<int> ids(slab.m_Positions.size(), 0);
    for (std::size_t k = 0; k < ids.size(); ++k) {
      if (slab.m_Frozen[k]) {
        auto at = joinedOfShared.find(slab.m_WorkingIds[k]);
        if (at != joinedOfShared.end()) {
          ids[k] = at->second;
          continue;
        }
      }
      if (FAILED(joined->AddVertex(slab.m_Positions[k], ids[k]))) return eKIBGeometryFailed;
      if (slab.m_Frozen[k]) joinedOfShared.emplace(slab.m_WorkingIds[k], ids[k]);
    }
    for (const std::array<int, 3>& t : slab.m_Triangles) {
      int id = 0;
      if (FAILED(joined->AddTriangle(ids[t[0]], ids[t[1]], ids[t[2]], id))) return eKIBGeometryFailed;
      if (redone[s]) change.m_AddedTriangles.push_back(id);
      else if (nearby) change.m_NearbyTriangles.push_back(id);
    }
  }
  oJoined = joined;
  if (keepAny) oChange = std::move(change);
  return eKIBNoError;
}
