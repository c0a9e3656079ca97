#include "VELTORZoneTangencyCleaner.h"

#include <string>

#include "VELTORDumpOutput.h"
#include "VELTORLoadSwitches.h"
#include "VELTORMeshComponentSeparator.h"
#include "VELTORModuleDumps.h"
#include "VELTORZoneOpsText.h"
#include "VELTORZoneTangencyCleanerInternal.h"
#include "body/VELPolyBodyCopier.h"
#include "body/VELPolyBodyToPolyMeshConverter.h"
#include "math/VELTolerance.h"
#include "mesh/VELPolyMeshCopier.h"
#include "mesh/VELPolyMeshImpl.h"
#include "meshops/VELPolyBodyBVHTreeSet.h"
#include "meshops/VELPolyBodyOverlayOptions.h"
#include "stream/VELLogLines.h"
#include "stream/VELRPLOutput.h"

namespace {

namespace Internal = VELTORZoneTangencyCleanerInternal;
using VELTORZoneOpsText::SignedIdentity;
using VELTORZoneOpsText::UnsignedIdentity;

/// Object ids of the two zones in their tree sets.
constexpr int kTopObjectId = 1;
constexpr int kBotObjectId = 2;
/// Tolerance category of the model tolerance handed to the splitter.
constexpr int kSplitterToleranceCategory = 3;
/// The splitter's own tolerance value (its output check), mm.
constexpr double kSplitterTolerance = 0.001;

bool IsDumpOn() { return VELTORLoadSwitches::GetZoneTangencyCleanerDoDump() != nullptr; }
bool IsSaveInputOn() { return VELTORLoadSwitches::GetZoneTangencyCleanerSaveInput() != nullptr; }

std::unique_ptr<VELPolyBodyBVHTreeSet> BuildTreeSet(int iObjectId, VELPolyBody& iBody) {
  auto treeSet = std::make_unique<VELPolyBodyBVHTreeSet>(VELPolyBodyBVHTreeSet::eTriangleTrees);
  treeSet->AddPolyBody(iObjectId, &iBody, nullptr, 0);
  return treeSet;
}

std::unique_ptr<VELPolyBodyBVHTreeSet> BuildTopTreeSet(VELIPolyMesh& iMesh) {
  const rpl::SharedPtr<VELPolyBody> body = VELTORDumpOutput::BuildOneFaceBody(iMesh);
  return BuildTreeSet(kTopObjectId, *body);
}

/// The contact meshes of one contact pair: its bottom side copied, kept where it lies on the top
/// zone, cleaned of the border vertices standing off it, split into components with triangles.
void CollectContactMeshes(const Internal::ContactPair& iPair, const VELPolyBodyBVHTree& iTopTree, double iTolerance,
                          std::vector<rpl::SharedPtr<VELIPolyMesh>>& ioContactMeshes) {
  if (!iPair.m_Bot) return;
  rpl::SharedPtr<VELIPolyMesh> copy = Internal::BuildContactOnTop(*iPair.m_Bot, iTopTree, iTolerance);
  if (IsDumpOn()) {
    const std::string number = UnsignedIdentity(copy.Get());
    if (iPair.m_Top) VELTORModuleDumps::DUMPPOLYBODY(*iPair.m_Top, "Tangentfirst" + number + ".poly");
    VELTORModuleDumps::DUMPPOLYBODY(*copy, "TangentMesh" + number + ".poly");
  }
  Internal::CleanContactMesh(*copy, iTopTree, iTolerance);
  if (IsDumpOn()) VELTORModuleDumps::DUMPPOLYBODY(*copy, "TangentCleaned" + UnsignedIdentity(copy.Get()) + ".poly");
  if (copy->GetNbTriangles() == 0) return;
  for (rpl::SharedPtr<VELIPolyMesh>& component : VELTORMeshComponentSeparator::DecomposeMesh(*copy))
    if (component->GetNbTriangles() > 0) ioContactMeshes.push_back(std::move(component));
}

/// One body per face of every body, in order: the pieces of a split become bodies of their own.
std::vector<rpl::SharedPtr<VELPolyBody>> OneBodyPerFace(const std::vector<rpl::SharedPtr<VELPolyBody>>& iBodies) {
  std::vector<rpl::SharedPtr<VELPolyBody>> pieces;
  for (const rpl::SharedPtr<VELPolyBody>& body : iBodies) {
    for (int f = 0; f < body->GetNbFaces(); ++f) {
      rpl::SharedPtr<VELPolyBody> piece = VELPolyBody::NewNative(false);
      piece->MakeFace(body->GetFace(f)->GetSurface());
      pieces.push_back(std::move(piece));
    }
  }
  return pieces;
}

}  // namespace

VELTORZoneTangencyCleaner::VELTORZoneTangencyCleaner() = default;

VELTORZoneTangencyCleaner::VELTORZoneTangencyCleaner(const VELTORZoneTangencyCleaner& iOther)
    : _TangencyTolerance(iOther._TangencyTolerance) {
  // The zones are shared; the search trees are this cleaner's own, so none is deleted twice.
  if (iOther._TopZone) SetTopZone(*iOther._TopZone);
  if (iOther._BotZone) SetBotZone(*iOther._BotZone);
}

VELTORZoneTangencyCleaner& VELTORZoneTangencyCleaner::operator=(const VELTORZoneTangencyCleaner& iOther) {
  if (this == &iOther) return *this;
  _TangencyTolerance = iOther._TangencyTolerance;
  if (!iOther._TopZone) {
    _TopZone.Reset();
    _TopTreeSet.reset();
  } else {
    SetTopZone(*iOther._TopZone);
  }
  if (!iOther._BotZone) {
    _BotZone.Reset();
    _BotTreeSet.reset();
  } else {
    SetBotZone(*iOther._BotZone);
  }
  return *this;
}

VELTORZoneTangencyCleaner::~VELTORZoneTangencyCleaner() = default;

void VELTORZoneTangencyCleaner::SetTopZone(VELIPolyMesh& iMesh) {
  if (_TopZone.Get() == &iMesh) return;
  _TopZone = rpl::SharedPtr<VELIPolyMesh>(&iMesh);
  _TopTreeSet = BuildTopTreeSet(iMesh);
}

void VELTORZoneTangencyCleaner::SetBotZone(VELPolyBody& iBody) {
  if (_BotZone.Get() == &iBody) return;
  _BotZone = rpl::SharedPtr<VELPolyBody>(&iBody);
  _BotTreeSet = BuildTreeSet(kBotObjectId, iBody);
}

rpl::SharedPtr<VELIPolyMesh> VELTORZoneTangencyCleaner::Run() {
  // No exception leaves the cleaner: on an allocation failure the zone is kept as it is.
  try {
    return Clean();
  } catch (const std::exception& e) {
    VEL_LOG_ERROR("the tangency cleaning failed, the top zone is kept: " << e.what());
  } catch (...) {
    VEL_LOG_ERROR("the tangency cleaning failed, the top zone is kept");
  }
  return _TopZone;
}

rpl::SharedPtr<VELIPolyMesh> VELTORZoneTangencyCleaner::Clean() const {
  if (IsSaveInputOn()) {
    VELRPLOutput::GetOut() << "VELTORZoneTangencyCleaner::_TangencyTolerance =" << _TangencyTolerance << "\n";
    if (_TopZone)
      VELTORModuleDumps::DUMPPOLYBODY(*_TopZone, "VELTORZoneTangencyCleanerTop" + SignedIdentity(_TopZone.Get()) + ".poly");
    if (_BotZone)
      VELTORModuleDumps::DUMPPOLYBODY(*_BotZone, "VELTORZoneTangencyCleanerBot" + SignedIdentity(_BotZone.Get()) + ".poly");
  }
  VELPolyBodyOverlayOptions options;
  options.SetNVTolerance(GetIsolatedScaledVELTolerance(kSplitterToleranceCategory));
  options.SetTolerance(kSplitterTolerance);
  const rpl::SharedPtr<VELSoftwareConfiguration> configuration = rpl::MakeShared<VELSoftwareConfiguration>();
  options.SetSoftwareConfiguration(configuration.Get());

  rpl::SharedPtr<VELIPolyMesh> result = _TopZone;
  const VELPolyBodyBVHTree* topTree = _TopTreeSet ? _TopTreeSet->GetTree(kTopObjectId) : nullptr;
  if (_TopZone && topTree && _BotTreeSet) {
    std::vector<rpl::SharedPtr<VELIPolyMesh>> contactMeshes;
    for (const Internal::ContactPair& pair : Internal::FindTangentContacts(*_TopTreeSet, *_BotTreeSet, _TangencyTolerance))
      CollectContactMeshes(pair, *topTree, _TangencyTolerance, contactMeshes);
    if (!contactMeshes.empty()) {
      std::vector<rpl::SharedPtr<VELPolyBody>> bodies;
      for (const rpl::SharedPtr<VELIPolyMesh>& component : VELTORMeshComponentSeparator::DecomposeMesh(*_TopZone))
        bodies.push_back(VELTORDumpOutput::BuildOneFaceBody(*component));
      int splitCounter = 0;
      for (const rpl::SharedPtr<VELIPolyMesh>& contactMesh : contactMeshes) {
        if (IsDumpOn())
          VELTORModuleDumps::DUMPPOLYBODY(*contactMesh, "ToCleanSurfaces" + UnsignedIdentity(contactMesh.Get()) + ".poly");
        const std::vector<rpl::SharedPtr<VELPolyBody>> cutters = Internal::BuildContactCutters(
            *contactMesh, kCutterHalfHeightFactor * _TangencyTolerance, kMinCutterArea);
        for (const rpl::SharedPtr<VELPolyBody>& cutter : cutters) {
          for (rpl::SharedPtr<VELPolyBody>& body : bodies) {
            const std::string cutterNumber = UnsignedIdentity(cutter.Get());
            if (IsDumpOn()) {
              const std::string stem = std::to_string(splitCounter) + "_" + cutterNumber + ".poly";
              VELTORModuleDumps::DUMPPOLYBODY(*body, "ToBeCut" + stem);
              VELTORModuleDumps::DUMPPOLYBODY(*cutter, "cutter" + stem);
            }
            const int counter = splitCounter;
            if (Internal::SplitByCutter(options, splitCounter, *cutter, body) && IsDumpOn())
              VELTORModuleDumps::DUMPPOLYBODY(
                  *body, "cutted" + std::to_string(counter) + "_" + UnsignedIdentity(body.Get()) + ".poly");
          }
          bodies = OneBodyPerFace(bodies);
        }
      }
      // One body of every piece, then one mesh: pieces meet at equal positions along their cuts,
      // and the converter merges those vertices, so the zone stays one component there.
      const rpl::SharedPtr<VELPolyBody> joined = VELPolyBody::NewNative(false);
      const VELPolyBodyCopier copier(0);
      for (const rpl::SharedPtr<VELPolyBody>& body : bodies) copier.Run(*body, *joined);
      rpl::SharedPtr<VELIPolyMesh> mesh(VELPolyMeshImpl::New(Poly::ePrecisionDouble, false, false));
      VELPolyBodyToPolyMeshConverter::Run(*joined, *mesh, nullptr);
      // The pieces come in an order that depends on the splitter's allocations: the result is
      // written in an order fixed by the geometry, the same bytes whatever the threads do.
      result = Internal::BuildCanonicalMesh(*mesh);
    }
  }
  if (IsSaveInputOn() && result)
    VELTORModuleDumps::DUMPPOLYBODY(*result, "VELTORZoneTangencyCleanerResu" + SignedIdentity(result.Get()) + ".poly");
  return result;
}
