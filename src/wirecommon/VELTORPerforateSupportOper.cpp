// The support perforation operator: face polygons become closed prisms on their planes, and the
// prisms near a support mesh are subtracted from it by the skin-against-solid Boolean.
#include "VELTORPerforateSupportOper.h"

#include <chrono>
#include <exception>
#include <map>
#include <memory>
#include <string>

#include "Polygon2D3D.h"
#include "Polygon2D3DOper.h"
#include "VELTORVolumeSupport.h"
#include "body/VELPolyBody.h"
#include "body/VELPolyBodyFlipTrianglesOper.h"
#include "body/VELPolyBodyToPolyMeshConverter.h"
#include "math/VELMathTransformation.h"
#include "mesh/VELPolyMeshCopier.h"
#include "mesh/VELPolyMeshImpl.h"
#include "meshops/VELPolyBodyBoolean.h"
#include "polygon2d/VELPolyCopyOper2D.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "stream/VELLogLines.h"
#include "stream/VELSoftwareConfiguration.h"

namespace {

// Writes the "[Perfo:" line of a step when it goes out of scope.
class PerfoTimer {
public:
  // Only the pointers are kept, so both texts must outlive the timer; the callers here pass string
  // literals.
  PerfoTimer(const char* iTag, const char* iStatement)
      : m_Tag(iTag), m_Statement(iStatement), m_Start(std::chrono::steady_clock::now()) {}
  // Runs on every way out of the scope, so a step that throws still leaves its timing line. The
  // elapsed time is in seconds.
  ~PerfoTimer() {
    const std::chrono::duration<float> elapsed = std::chrono::steady_clock::now() - m_Start;
    vel::log::WritePerfoTime(m_Tag, elapsed.count(), m_Statement);
  }
  // A copy would write the same step's line a second time when it is destroyed.
  PerfoTimer(const PerfoTimer&) = delete;
  PerfoTimer& operator=(const PerfoTimer&) = delete;

private:
  const char* m_Tag;
  const char* m_Statement;
  std::chrono::steady_clock::time_point m_Start;
};

// Lists the vertices in loop order. The pointers refer to vertices of the loop's own polygon and
// are valid only while that polygon keeps them.
std::vector<VELPolyVertex2D*> LoopVertices(const VELPolyLoop2D* iLoop) {
  std::vector<VELPolyVertex2D*> vertices;
  VELPolyLoopVertexIter2D it(iLoop);
  for (VELPolyVertex2D* vertex = it.Current(); vertex; vertex = it.Next()) vertices.push_back(vertex);
  return vertices;
}

// One polygon holding a copy of iFace: its outer loop, then its other loops as holes.
std::shared_ptr<VELPolyPolygon2D> FacePolygon(const VELPolyFace2D* iFace) {
  auto polygon = std::make_shared<VELPolyPolygon2D>();
  polygon->SetOrientation(VELPolyPolygon2D::eCounterClockwise);
  VELPolyFace2D* face = nullptr;
  VELPolyFaceLoopIter2D loops(iFace);
  for (VELPolyLoop2D* loop = loops.Current(); loop; loop = loops.Next()) {
    std::vector<VELPolyVertex2D*> vertices;
    for (VELPolyVertex2D* source : LoopVertices(loop)) {
      VELPolyVertex2D* vertex = nullptr;
      // The vertices are created anew in the copy, because a loop can only be built from vertices
      // of its own polygon. One failed step gives up the whole face instead of returning part of
      // it.
      if (polygon->AddVertex(source->GetPosition(), vertex) != S_OK) return nullptr;
      vertices.push_back(vertex);
    }
    VELPolyLoop2D* copy = nullptr;
    if (polygon->AddLoop(vertices, copy) != S_OK) return nullptr;
    // The first loop creates the face and sets face; each later loop is added to it as a hole.
    // This relies on the iterator giving the outer loop first.
    const HRESULT hr = face ? polygon->AddInnerLoop(face, copy) : polygon->AddFace(copy, face);
    if (hr != S_OK) return nullptr;
  }
  // A face without loops never sets face and so gives null.
  return face ? polygon : nullptr;
}

// A mesh of the polygon's faces, every vertex at height iHeight.
rpl::SharedPtr<VELIPolyMesh> Cap(const std::shared_ptr<VELPolyPolygon2D>& iPolygon, double iHeight) {
  Polygon2D3D withHeights;
  // The polygon is shared with the caller, not copied, so both caps of a prism are built on the
  // same vertices.
  withHeights._Polygon = iPolygon;
  VELPolyVertexIter2D vertices(*iPolygon);
  for (VELPolyVertex2D* vertex = vertices.Current(); vertex; vertex = vertices.Next())
    withHeights._MapZ[vertex->GetIndex()] = iHeight;
  std::map<int, int> map;
  return Polygon2D3DOper::internal::make3D(withHeights, map, false);
}

}  // namespace

// Stores the address of iPolygon, not a copy: the polygon must stay alive and in place until the
// last Run that uses this perforation.
void VELTORPerforateSupportOper::AddPerforation(const VELPolyPolygon2D& iPolygon, VELMathPlane iPlane, double iDepth) {
  _Perforations.push_back(Perforation_t{iPlane, iDepth, &iPolygon});
}

// Builds the prism in the polygon's own coordinates, between z=0 and z=iDepth; BuildTools moves it
// onto the plane afterwards. Inner loops get walls like the outer one, so holes go through the
// prism. Null means that the polygon could not be copied or a cap could not be built.
rpl::SharedPtr<VELIPolyMesh> VELTORPerforateSupportOper::BuildPrism(const VELPolyPolygon2D& iFacePolygon, double iDepth) {
  VELTORVolumeSupport volume;
  VELPolyFaceIter2D faces(iFacePolygon, 1);
  for (VELPolyFace2D* face = faces.Current(); face; face = faces.Next()) {
    VELPolyFaceLoopIter2D loops(face);
    for (VELPolyLoop2D* loop = loops.Current(); loop; loop = loops.Next()) {
      std::vector<VELMathPoint> top, bottom;
      for (VELPolyVertex2D* vertex : LoopVertices(loop)) {
        const VELMathPoint2D& p = vertex->GetPosition();
        // Both borders get their points in the same step, so equal positions in top and bottom lie
        // one above the other. With a depth of 5 the vertex (1, 2) gives (1, 2, 5) and (1, 2, 0).
        top.emplace_back(p.x, p.y, iDepth);
        bottom.emplace_back(p.x, p.y, 0.0);
      }
      volume.AddWallBorder(top, bottom);
    }
  }
  // The caps share the polygon's vertices: the clone that make3D triangulates keeps them.
  auto shared = std::make_shared<VELPolyPolygon2D>();
  VELPolyCopyOper2D copier;
  if (copier.Run(iFacePolygon, *shared) != S_OK) return nullptr;
  rpl::SharedPtr<VELIPolyMesh> top = Cap(shared, iDepth);
  rpl::SharedPtr<VELIPolyMesh> bottom = Cap(shared, 0.0);
  if (!top || !bottom || top->GetNbTriangles() == 0) return nullptr;
  // Both caps come from the same polygon and so face the same way. The bottom one is turned over
  // to face out of the prism; otherwise the closed surface would be inconsistently oriented.
  VELPolyBodyFlipTrianglesOper().Run(*bottom, 0);
  // Plain pointers are handed over; the local top and bottom keep the meshes alive until the
  // operator has run.
  volume.SetTopBottomMesh(top.Get(), bottom.Get());
  return volume.RunOperatorAsMesh();
}

// Makes one tool mesh for each face of the perforation's polygon. A face whose prism fails is left
// out and the others are still built, so the list may be shorter than the number of faces, or
// empty.
std::vector<rpl::SharedPtr<VELIPolyMesh>> VELTORPerforateSupportOper::BuildTools(const Perforation_t& iPerforation) const {
  std::vector<rpl::SharedPtr<VELIPolyMesh>> tools;
  if (!iPerforation._Polygon2D) return tools;
  const VELMathPlane& plane = iPerforation._Plane;
  // The plane's normal is the third axis, so the prism's depth runs along it. A local point (1, 2,
  // 5) lands at the origin plus 1 first direction, 2 second directions and 5 normals.
  const VELMathAxisSystem local(plane.GetOrigin(), plane.GetFirstDirection(), plane.GetSecondDirection(),
                                plane.GetNormal());
  const VELMathTransformation onPlane(VELMathAxisSystem(), local);
  VELPolyFaceIter2D faces(*iPerforation._Polygon2D, 1);
  for (VELPolyFace2D* face = faces.Current(); face; face = faces.Next()) {
    std::shared_ptr<VELPolyPolygon2D> facePolygon = FacePolygon(face);
    rpl::SharedPtr<VELIPolyMesh> prism = facePolygon ? BuildPrism(*facePolygon, iPerforation._Depth) : nullptr;
    if (!prism || prism->GetNbTriangles() == 0) {
      VEL_LOG_WARNING("A perforation face gives no tool: its prism could not be built");
      continue;
    }
    rpl::SharedPtr<VELPolyMeshImpl> tool = VELPolyMeshImpl::New(1, false, false);
    if (VELPolyMeshCopier::Copy(*prism, *tool, nullptr, nullptr, true) != S_OK) continue;
    // Vertex indices start above 0, and a result that is not positive ends the walk. Only
    // positions change, so the triangles keep their connections.
    for (int v = tool->GetNextVertex(0); v > 0; v = tool->GetNextVertex(v)) {
      VELMathPoint position;
      tool->GetVertexPosition(v, position);
      tool->SetVertexPosition(v, onPlane * position);
    }
    tools.emplace_back(tool);
  }
  return tools;
}

// Subtracts all nearby tools from one mesh in a single Boolean. If no tool box meets the mesh's
// box, or the Boolean fails or gives nothing, the body returned simply holds the mesh uncut, so
// the caller can convert the result the same way in every case.
rpl::SharedPtr<VELPolyBody> VELTORPerforateSupportOper::ApplySubstractOperation(
    const VELTolerance& iTolerance, VELIPolyMesh& iMesh, const std::vector<rpl::SharedPtr<VELIPolyMesh>>& iTools) {
  VELPolyBodyBooleanOptions options;
  // Changes only five bits and keeps the others at their defaults: a starting value of 0x16 loses
  // 0x6, leaving 0x10, and ends as 0x419.
  unsigned bits = options.GetOptionBits();
  bits &= ~(0x2u | 0x4u);
  bits |= 0x1u | 0x8u | 0x400u;
  options.SetOptionBits(bits);
  options.SetNVTolerance(&iTolerance);
  options.SetTolerance(0.1);
  // A configuration of the options' own: its only reference ends with them.
  auto configuration = rpl::MakeShared<VELSoftwareConfiguration>();
  options.SetSoftwareConfiguration(configuration.Get());

  rpl::SharedPtr<VELPolyBody> toPerforate = VELPolyBody::NewNative(false);
  toPerforate->MakeFace(iMesh);
  rpl::SharedPtr<VELPolyBody> toolBody = VELPolyBody::NewNative(false);
  VELMathBox meshBox;
  iMesh.GetBoundingBox(meshBox);
  // The tools that pass the box test become faces of one tool body. Leaving out distant ones
  // spares the Boolean work that could not change the mesh.
  for (const rpl::SharedPtr<VELIPolyMesh>& tool : iTools) {
    if (!tool) continue;
    VELMathBox toolBox;
    tool->GetBoundingBox(toolBox);
    if (toolBox.IsIntersecting(meshBox, 0.0)) toolBody->MakeFace(*tool);
  }
  Poly::SetSolidType(*toolBody);

  int untouched = 0;
  if (toolBody->GetNbFaces() > 0) {
    VELPolyBodyBoolean oper(nullptr);
    oper.SetOptions(options);
    {
      // The braces limit each timer to a single call. The operand order matters: the support goes
      // first and the tools second, since a subtraction is not symmetric.
      PerfoTimer timer("AddBody", "oper.AddOperand(*bodyToPerforate, nullptr);");
      oper.AddOperand(*toPerforate, nullptr);
    }
    {
      PerfoTimer timer("AddTool", "oper.AddOperand(*bodyTool, nullptr);");
      oper.AddOperand(*toolBody, nullptr);
    }
    // Declared outside the timed block, because the result is tested after the timer has written
    // its line.
    HRESULT hr = S_OK;
    {
      PerfoTimer timer("Substract", "HRESULT hr = oper.Run();");
      hr = oper.Run();
    }
    if (FAILED(hr)) {
      vel::log::WritePlain("Too[0] generate faillure of boolean subscract!\n");
    } else {
      rpl::SharedPtr<VELPolyBody> result;
      {
        PerfoTimer timer("GetDiff", "resu = oper.GetResult(nullptr, VELPolyBoolean::eBooleanSubtraction);");
        result = oper.GetResult(nullptr, VELPolyBoolean::eBooleanSubtraction);
      }
      if (result) toPerforate = result;
      else vel::log::WritePlain("Too[0] generate faillure of boolean subscract!\n");
    }
  } else {
    vel::log::WritePlain("Too[0] dont touch bounding box\n");
    untouched = 1;
  }
  // The total is a fixed 1 because each call handles one mesh; the count before it is 1 only when
  // no tool reached the mesh's box.
  vel::log::WritePlain(std::to_string(untouched) + "/1 are not  intersecting box\n");
  return toPerforate;
}

// Applies the perforations one after another, each to the meshes left by the one before: 2 meshes
// and 3 perforations make 6 calls of ApplySubstractOperation. An exception ends the work and
// returns the state after the last completed perforation, because result is replaced only once all
// its meshes are done.
std::vector<rpl::SharedPtr<VELIPolyMesh>> VELTORPerforateSupportOper::Run(
    const std::vector<rpl::SharedPtr<VELIPolyMesh>>& iMeshes) {
  std::vector<rpl::SharedPtr<VELIPolyMesh>> result = iMeshes;
  try {
    for (const Perforation_t& perforation : _Perforations) {
      const std::vector<rpl::SharedPtr<VELIPolyMesh>> tools = BuildTools(perforation);
      // In this mode nothing is cut: the input meshes stay first in the list and the tools of each
      // perforation are appended after them.
      if (_BuildToolOnly) {
        result.insert(result.end(), tools.begin(), tools.end());
        continue;
      }
      std::vector<rpl::SharedPtr<VELIPolyMesh>> perforated;
      perforated.reserve(result.size());
      for (const rpl::SharedPtr<VELIPolyMesh>& mesh : result) {
        // Null meshes are dropped when a perforation is cut, so positions in the result may no
        // longer match those in iMeshes.
        if (!mesh) continue;
        PerfoTimer timer("Perforate", "Perforate(_VELTol, m, Tools, resu)");
        rpl::SharedPtr<VELPolyBody> body;
        {
          PerfoTimer subTimer("GlobaleSub", "VELPolyBodySPtr bodyPerforate = ApplySubstractOperation(iTol, iMesh, iTools);");
          body = ApplySubstractOperation(_VELTol, *mesh, tools);
        }
        rpl::SharedPtr<VELPolyMeshImpl> out = VELPolyMeshImpl::New(1, true, true);
        // A failed conversion keeps the support as it was rather than losing it.
        if (VELPolyBodyToPolyMeshConverter::Run(*body, *out, nullptr) == S_OK) perforated.emplace_back(out);
        else perforated.push_back(mesh);
      }
      result = std::move(perforated);
    }
  } catch (const std::exception& e) {
    VEL_LOG_ERROR("Perforation of support meshes failed: " << e.what());
  } catch (...) {
    VEL_LOG_ERROR("Perforation of support meshes failed: unknown exception");
  }
  return result;
}

// Returns a list because the tool-only mode adds meshes. A null mesh gives an empty list as soon
// as one perforation is cut.
std::vector<rpl::SharedPtr<VELIPolyMesh>> VELTORPerforateSupportOper::Run(const rpl::SharedPtr<VELIPolyMesh>& iMesh) {
  return Run(std::vector<rpl::SharedPtr<VELIPolyMesh>>{iMesh});
}
