/*
 * Feeds a 2D polygon into one operand of a Boolean operator. Vertices go first, and the operator's
 * counterparts are kept in a table indexed by source vertex index; face loops and, on request,
 * wires then become bars between the vertices looked up in that table. A failing operator call
 * stops the feeding and its code is returned, while 0 means that everything was added.
 */
#include "VELTORSPowderBedStockUtilities.h"

#include <vector>

#include "polygon2d/VELPolyPolygonIterators2D.h"

namespace {

int FeedVertices(VELPolyBooleanOper2D& ioOperator, const VELPolyPolygon2D& iPolygon, int iOperand,
                 std::map<VELPolyVertex2D*, VELPolyVertex2D*>* ioVertexRecord,
                 std::vector<VELPolyVertex2D*>& oOperatorVertex) {
  // Slots start as null, so an index that no vertex uses stays null in the table; a negative
  // maximum gives an empty table.
  oOperatorVertex.assign(size_t(std::max(iPolygon.GetMaxVertexIndex(), 0)), nullptr);
  if (ioVertexRecord) ioOperator.SetExactProvenanceRequired();
  for (VELPolyVertexIter2D it(iPolygon); it.Current(); it.Next()) {
    VELPolyVertex2D* made = nullptr;
    const HRESULT hr = ioOperator.AddVertex(iOperand, it.Current()->GetPosition(), made);
    if (FAILED(hr)) return hr;
    const Poly::Index index = it.Current()->GetIndex();
    if (index >= 0 && size_t(index) < oOperatorVertex.size()) oOperatorVertex[index] = made;
    // The record runs the opposite way to the table: from the operator's vertex back to the source
    // vertex.
    if (ioVertexRecord) (*ioVertexRecord)[made] = it.Current();
  }
  return 0;
}

// Gives null for a null vertex, for an index outside the table and for a slot that was not filled.
VELPolyVertex2D* OperatorVertexOf(const std::vector<VELPolyVertex2D*>& iTable, const VELPolyVertex2D* iVertex) {
  const Poly::Index index = iVertex ? iVertex->GetIndex() : -1;
  return index >= 0 && size_t(index) < iTable.size() ? iTable[index] : nullptr;
}

int FeedLoop(VELPolyBooleanOper2D& ioOperator, const VELPolyLoop2D* iLoop, int iOperand,
             const std::vector<VELPolyVertex2D*>& iTable) {
  VELPolyLoopVertexIter2D vertices(iLoop);
  VELPolyVertex2D* first = OperatorVertexOf(iTable, vertices.Current());
  VELPolyVertex2D* previous = first;
  for (const VELPolyVertex2D* vertex = vertices.Next(); vertex; vertex = vertices.Next()) {
    VELPolyVertex2D* current = OperatorVertexOf(iTable, vertex);
    const HRESULT hr = ioOperator.AddBar(iOperand, previous, current, 1);
    if (FAILED(hr)) return hr;
    previous = current;
  }
  // Closes the loop: vertices a, b, c give the bars ab and bc above and ca here. With a single
  // vertex, previous still equals first and no bar is added.
  if (first && previous && first != previous) {
    const HRESULT hr = ioOperator.AddBar(iOperand, previous, first, 1);
    if (FAILED(hr)) return hr;
  }
  return 0;
}

int FeedFaces(VELPolyBooleanOper2D& ioOperator, const VELPolyPolygon2D& iPolygon, int iOperand,
              const std::vector<VELPolyVertex2D*>& iTable) {
  for (VELPolyFaceIter2D faces(iPolygon, 1); faces.Current(); faces.Next()) {
    // Opens the face in the operator before the bars of its loops are added; all loops of one face
    // share this call.
    if (HRESULT hr = ioOperator.BeginFace(iOperand); FAILED(hr)) return hr;
    for (VELPolyFaceLoopIter2D loops(faces.Current()); loops.Current(); loops.Next())
      if (int code = FeedLoop(ioOperator, loops.Current(), iOperand, iTable); code != 0) return code;
  }
  return 0;
}

int FeedWires(VELPolyBooleanOper2D& ioOperator, const VELPolyPolygon2D& iPolygon, int iOperand,
              const std::vector<VELPolyVertex2D*>& iTable) {
  for (VELPolyWireIter2D wires(iPolygon); wires.Current(); wires.Next())
    for (const VELPolyBarUse2D* use = wires.Current()->GetFirstUse(); use; use = use->GetNext()) {
      // A wire is fed use by use with no closing bar, and its last argument is 0 where loop bars
      // pass 1.
      const HRESULT hr = ioOperator.AddBar(iOperand, OperatorVertexOf(iTable, use->GetStartVertex()),
                                           OperatorVertexOf(iTable, use->GetEndVertex()), 0);
      if (FAILED(hr)) return hr;
    }
  return 0;
}

}  // namespace

int VELTORSPowderBedStockUtilities::CopyPolygonInBooleanOperator(
    VELPolyBooleanOper2D& ioOperator, const VELPolyPolygon2D& iPolygon, int iOperand,
    std::map<VELPolyVertex2D*, VELPolyVertex2D*>* ioVertexRecord, bool iWithWires) {
  std::vector<VELPolyVertex2D*> table;
  int code = FeedVertices(ioOperator, iPolygon, iOperand, ioVertexRecord, table);
  if (code == 0) code = FeedFaces(ioOperator, iPolygon, iOperand, table);
  if (code == 0 && iWithWires) code = FeedWires(ioOperator, iPolygon, iOperand, table);
  // An orientation that is neither of the two tested here leaves the operand's orientation as it
  // was.
  if (iPolygon.GetOrientation() == VELPolyPolygon2D::eCounterClockwise) ioOperator.SetOrientation(iOperand, 1);
  if (iPolygon.GetOrientation() == VELPolyPolygon2D::eClockwise) ioOperator.SetOrientation(iOperand, -1);
  return code;
}
