#pragma once
/// Cuts support zone pairs (a top zone and the bottom zone under it) into smaller pairs along a
/// 2D cutting tool seen from above, so that one large overhang gets many small supports; and
/// builds the usual tools: a grid of rectangular cells, a grid of hexagonal cells, the inverse of
/// a grid (the bars between its cells) and concentric bands inside the border of a mesh.
///
/// Units/frame: the zones' own; tools lie in the xy plane of the same frame. Angles are in
/// radians, counter-clockwise.
///
/// Tools. Every builder returns a new polygon that the caller owns and deletes (never null),
/// with the orientation label 1:
/// - `BuildGridFragmentTool(box, stepX, stepY, barX, barY, angle)`: a square of side
///   1.5 x max(box width, box height) centred on the box is crossed by trunc(side / stepX) + 1
///   vertical bars of width barX every stepX and trunc(side / stepY) + 1 horizontal bars of width
///   barY every stepY, starting at its low corner, the whole rotated by the angle about its
///   centre; the result is the box minus the bars: one face per opening, clipped to the box.
/// - `BuildGridHexaFragmentTool(box, radius, gap, angle)`: rows of hexagons of that radius
///   (a corner on +x, flat top and bottom), with c = radius / 2 + radius + gap: hexagon i of row
///   j at (2c i + (j mod 2) c, (radius + gap) j) from the square's low corner, trunc(side / 2c) + 1
///   per row and trunc(side / (radius / 2 + gap)) + 1 rows, rotated as above, then clipped to the box.
/// - `BuildInverseGrid(grid)`: the grid's bounding rectangle minus the grid.
/// - `BuildRadialOffsetGrid(mesh, bands)`: for each pair (d1, d2) in order, the part of the mesh's
///   outline (its border loops seen from above) between the inward offsets by d1 and by d2 when
///   d2 > d1, or all of the outline's inward offset by d1 when d2 <= d1 (d1 = 0: the outline
///   itself); the bands are added one after the other. No pair: an empty polygon.
/// Bad tool arguments give an empty polygon and one error line: a step, radius or pitch (2c, or
/// radius / 2 + gap, or radius + gap) that is not finite or not > 0, a negative or non-finite
/// bar width or gap, a non-finite angle, an empty box, or more than kMaxFragmentCells cells.
///
/// Fragmentation. `Run` on pairs: for each pair in order, the outlines of the top mesh and of the
/// bottom mesh seen from above are intersected (their common area), the common area is
/// intersected with the tool, and, when the wall offset is > 0, the band of that width inside
/// the border of the common area is united with the cut, so that every cell touching it merges
/// with it into one fragment. Each face of the cut then cuts both meshes (VELTORSplitAlong2DPoly);
/// when both pieces hold a vertex they make a new pair: new zones with new zone ids of the input
/// zones' types and part ids, whose parent zone ids are the input zones' parent ids. Zones that
/// do not overlap in xy make no pair. `Run` on a mesh fragments it as the top zone of a pair
/// whose bottom is a flat quad under its box, and returns the top pieces.
/// 2D Booleans that fail write a "[FAILURE HR=...]" line and leave fewer fragments; the run goes
/// on.
///
/// State: an exact arithmetic (mode 2 by default) for the Booleans of `Run`, and the wall
/// offset (0 after construction). Thread-safety: the builders keep no state and may run on many
/// threads at once; one operator, one thread. Ownership: inputs are only read; the result's
/// zones and meshes are new (each handle holds its own reference).
#include <utility>
#include <vector>

#include "VELTORExport.h"
#include "VELTORSupportZonePair.h"
#include "exact/VELPolyExactArithmetic.h"
#include "math/VELMathBox2D.h"
#include "mesh/VELIPolyMesh.h"

class VELPolyPolygon2D;

class VELTOR_EXPORT VELTORFragmentZoneOper {
public:
  /// The most cells (openings, hexagons) a tool may have: beyond it a builder refuses.
  static constexpr double kMaxFragmentCells = 1.0e6;

  VELTORFragmentZoneOper();
  explicit VELTORFragmentZoneOper(const VELPolyExactArithmetic& iArithmetic);
  ~VELTORFragmentZoneOper();
  VELTORFragmentZoneOper(const VELTORFragmentZoneOper&) = default;
  VELTORFragmentZoneOper& operator=(const VELTORFragmentZoneOper&) = default;

  double GetWallOffset() const { return m_WallOffset; }
  /// Stored as it comes; 0 or less adds no wall band.
  void SetWallOffset(double iWallOffset) { m_WallOffset = iWallOffset; }

  static VELPolyPolygon2D* BuildGridFragmentTool(const VELMathBox2D& iBox, double iStepX, double iStepY, double iBarWidthX,
                                                 double iBarWidthY, double iAngle);
  static VELPolyPolygon2D* BuildGridHexaFragmentTool(const VELMathBox2D& iBox, double iRadius, double iGap, double iAngle);
  static VELPolyPolygon2D* BuildInverseGrid(const VELPolyPolygon2D& iGrid);
  static VELPolyPolygon2D* BuildRadialOffsetGrid(const VELIPolyMesh& iMesh, std::vector<std::pair<double, double>> iBands);

  VELTORSupportZonePairList Run(const VELTORSupportZonePairList& iPairs, const VELPolyPolygon2D& iTool) const;
  VELTORSupportZonePairList Run(const VELTORSupportZonePair& iPair, const VELPolyPolygon2D& iTool) const;
  std::vector<rpl::SharedPtr<VELIPolyMesh>> Run(const VELIPolyMesh& iMesh, const VELPolyPolygon2D& iTool) const;

private:
  VELPolyExactArithmetic m_Arithmetic;
  double m_WallOffset = 0.0;
};
