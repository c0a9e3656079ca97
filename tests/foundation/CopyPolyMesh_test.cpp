// CopyPolyMesh: an independent copy of a mesh or of a sub-mesh, an error line on failure.
#include <gtest/gtest.h>

#include "VELTORCopyPolyMesh.h"
#include "fixtures/MeshFixtures.h"
#include "mesh/VELPolySubMesh.h"
#include "stream/VELRPLOutputCapture.h"

// The sub-mesh takes three triangles of the grid, so a copy of the whole parent would fail the
// counts.
TEST(CopyPolyMesh, CopiesASubMeshExactly) {
  rpl::SharedPtr<VELPolyMeshImpl> grid = vel::fixtures::MeshGrid(4);
  rpl::SharedPtr<VELPolySubMesh> sub = VELPolySubMesh::New(*grid);
  for (int t : {3, 4, 9}) sub->AddParentTriangle(t);
  VELRPLOutputCapture capture;
  rpl::SharedPtr<VELIPolyMesh> copy = CopyPolyMesh(*sub);
  ASSERT_TRUE(copy);
  // A count of one means the returned pointer is the sole owner of the copy.
  EXPECT_EQ(copy->GetRefCount(), 1u);
  EXPECT_EQ(copy->GetNbTriangles(), 3);
  EXPECT_EQ(copy->GetNbVertices(), sub->GetNbVertices());
  VELMathBox a, b;
  sub->GetBoundingBox(a);
  copy->GetBoundingBox(b);
  EXPECT_EQ(a, b);
  EXPECT_TRUE(capture.GetText().empty());
  // The copy is a full mesh implementation, although its source is a sub-mesh view.
  EXPECT_TRUE(VELPolyMeshImpl::Cast(copy.Get()));
}

TEST(CopyPolyMesh, AFailedCopyPrintsAnErrorLineAndStillReturnsTheMesh) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = vel::fixtures::MeshSquare();
  rpl::SharedPtr<VELPolySubMesh> sub = VELPolySubMesh::New(*mesh);
  sub->AddParentTriangle(1);
  // Removing the parent's triangle behind the view's back breaks the view's reads.
  sub->GetNbTriangles();
  // The view still lists triangle 1, which no longer exists in its parent.
  mesh->RemoveTriangle(1, true);
  VELRPLOutputCapture capture;
  rpl::SharedPtr<VELIPolyMesh> copy = CopyPolyMesh(*sub);
  ASSERT_TRUE(copy);
  // The match ends at the function name, so the rest of the line may vary.
  EXPECT_NE(capture.GetText().find("[E] [FAILUREOF:VELPolyMeshCopier::Copy(iMesh, *copy)] ( Error happened in function CopyPolyMesh"),
            std::string::npos)
      << capture.GetText();
}
