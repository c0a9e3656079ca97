#pragma once
/// Pairs the border loops of a top mesh with those of a bottom mesh as seen from above (xy), then
/// resamples each pair so that both loops have the same number of points, point i of the top loop
/// facing point i of the bottom loop: the wall borders of a volume support (VELTORVolumeSupport).
///
/// Units/frame: the meshes' own frame, mm. Each mesh's loop vertices are placed by its
///   transformation (SetTransformations, identity by default) for the matching; the points
///   returned are mapped back into each mesh's own coordinates.
/// Tolerance: GetTolerance/SetTolerance (default 0.001 mm) is written into the input dump only;
///   the matching does not read it.
/// Matching (MatchLoop): the border loops of each mesh (VELPolySurfaceBorderLoopsExtractor), the
///   bottom ones reversed, each rotated to start at its greatest vertex (x, then y, then z), the
///   loops sorted by that vertex (greatest first). Each top loop takes the bottom loop holding the
///   vertex nearest in xy to one of its vertices (an exact xy contact wins at once); both loops
///   start at that nearest pair. A bottom loop may serve several top loops. The first top loop
///   with no bottom candidate ends the matching: it and the following ones get no matched loop.
/// Resampling (AdaptLoop): both loops are mapped onto circles by their xy arc length and each
///   point of the longer sampling is paired with the nearest point of the other, so that both
///   sides run once around their loops in the same direction and every vertex of either loop
///   occurs at least once. A loop of closed xy length 0 spreads its vertices evenly in angle.
/// Outcomes of Run: true when both meshes have as many border loops and every matched loop was
///   resampled; false with one "[Error]" line otherwise.
///   ON FAILURE THE MATCHED LOOPS ALREADY APPENDED STAY IN THE OUTPUT AND THEIR TWO SIDES MAY
///   HAVE DIFFERENT SIZES (NOT RESAMPLED WHEN THE LOOP COUNTS DIFFER; ONLY THE LOOPS BEFORE THE
///   FAILING ONE RESAMPLED OTHERWISE). A CALLER THAT READS THEM AFTER A FAILURE MUST NOT PAIR
///   TOP[i] WITH BOT[i] WITHOUT CHECKING BOTH SIZES.
/// Error lines (plain, host output): "[Error]" + the failed check + " " + source file + ":" + line.
/// Input dump: when `VELTORMatchBorderIn2DOperSaveInput` was set at load, Run first writes the top
///   and bottom meshes ("<n>VELTORMatchBorderIn2DOper.Top.poly", ".Bot.poly") and a JSON text
///   ("<n>VELTORMatchBorderIn2DOper.json", the paths escaped as JSON strings) under the
///   match-border dump mutex; n is the match-border dump counter, advanced by 1 per dump.
/// Ownership: the meshes are only read; the observer is borrowed and never called.
/// Thread-safety: an operator per thread; operators may run at once, also on shared meshes. Only
///   the input dump touches shared state (under its mutex).
/// Cost: the nearest pair is a brute-force scan (product of the loop sizes) for every top loop
///   against every bottom loop; the circle pairing scans the shorter sampling for each point of
///   the longer.
#include <vector>

#include "VELTORExport.h"
#include "exact/VELPolyExactArithmetic.h"
#include "math/VELMathPoint.h"
#include "math/VELMathTransformation.h"
#include "mesh/VELIPolyMesh.h"

class VELPolyPolygon2D;
class VELPolySurfaceBorderLoopsExtractor;

class VELTOR_EXPORT VELTORMatchBorderIn2DOper {
public:
  /// A loop vertex: its id in its mesh and its position.
  struct VertexPoint3D_t {
    int VertexId = 0;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
  };
  /// A top loop and the bottom loop matched with it; both of the same size after a successful Run.
  struct MatchedLoop_t {
    std::vector<VertexPoint3D_t> TopLoop;
    std::vector<VertexPoint3D_t> BotLoop;
  };
  /// The nearest vertex pair of two loops in xy: positions in each loop (-1 when none), the loops
  /// (borrowed), and the xy distance (-1 when either loop is empty).
  struct NearestIn2D {
    int Index1 = -1;
    const std::vector<VertexPoint3D_t>* Loop1 = nullptr;
    int Index2 = -1;
    const std::vector<VertexPoint3D_t>* Loop2 = nullptr;
    double Distance = -1.0;
  };
  /// A caller-defined observer; the operator stores the pointer and never calls it.
  class Observer {
  public:
    virtual ~Observer() = default;
  };

  /// Default tolerance (mm): the one written into the input dump.
  static constexpr double kDefaultTolerance = 0.001;

  /// Tolerance 0.001, no observer, identity transformations. iArithmetic is not kept.
  explicit VELTORMatchBorderIn2DOper(const VELPolyExactArithmetic* iArithmetic = nullptr);
  VELTORMatchBorderIn2DOper(const VELTORMatchBorderIn2DOper&) = default;
  VELTORMatchBorderIn2DOper(VELTORMatchBorderIn2DOper&&) = default;
  VELTORMatchBorderIn2DOper& operator=(const VELTORMatchBorderIn2DOper&) = default;
  VELTORMatchBorderIn2DOper& operator=(VELTORMatchBorderIn2DOper&&) = default;
  ~VELTORMatchBorderIn2DOper() = default;

  double GetTolerance() const { return _Tolerance; }
  void SetTolerance(double iTolerance) { _Tolerance = iTolerance; }
  void SetObserver(Observer* iObserver) { _Observer = iObserver; }
  void SetTransformations(VELMathTransformation iTop, VELMathTransformation iBot);

  /// Dumps the inputs when asked, matches the loops, resamples every matched loop (see the header
  /// comment). Appends to oMatcheds: pass an empty vector.
  bool Run(VELIPolyMesh& iTop, VELIPolyMesh& iBot, std::vector<MatchedLoop_t>& oMatcheds);
  /// Appends one matched loop per top loop (sides not resampled), mapped back into the meshes'
  /// own coordinates; sets the loop counts. True when both meshes have as many border loops; false
  /// with one error line, nothing appended, when a loop extraction fails.
  bool MatchLoop(const VELIPolyMesh& iTop, const VELIPolyMesh& iBot, std::vector<MatchedLoop_t>& oMatcheds,
                 int& oNbTop, int& oNbBot);
  /// Replaces both sides of ioMatch by their resampled versions (the meshes are not read). True
  /// when the sides then have equal sizes; false, ioMatch unchanged, when a side is empty.
  bool AdaptLoop(VELIPolyMesh& iTop, VELIPolyMesh& iBot, MatchedLoop_t& ioMatch);

  /// Resamples the matched loop by xy arc length into two polylines of equal size: a point of the
  /// side that lags by more than iTolerance is taken as it is and the other side gets the point at
  /// the same accumulated length; points within iTolerance are taken together. No closing point
  /// is added; points left over at the end are not used. An empty side gives two empty outputs.
  /// Always returns true.
  static bool AdaptLoopForWire(MatchedLoop_t& iMatch, std::vector<VELMathPoint>& oTop, std::vector<VELMathPoint>& oBot,
                               double iTolerance);
  /// The transformation that maps the xy box of iFirst onto that of iSecond: diagonal scales
  /// (sx, sy, 1) and the translation (low2 - s * low1, 0). On an axis where the first box has
  /// no extent, the scale is 1 and the translation maps the low corners onto each other.
  static VELMathTransformation AutoDetectTranslateScale2D(VELIPolyMesh& iFirst, VELIPolyMesh& iSecond);
  static VELMathTransformation AutoDetectTranslateScale2D(VELPolyPolygon2D& iFirst, VELPolyPolygon2D& iSecond);

protected:
  /// Appends the extractor's loops as vertex lists (placed by iTransformation, reversed when
  /// iReverse), each rotated to start at its greatest vertex, then sorts all of oLoops.
  static void Fill3DLoop(const VELIPolyMesh& iMesh, VELPolySurfaceBorderLoopsExtractor& iExtractor,
                         std::vector<std::vector<VertexPoint3D_t>>& oLoops, bool iReverse,
                         VELMathTransformation iTransformation);
  /// The nearest vertex pair of the two loops in xy; the first exact contact found wins.
  static NearestIn2D GetNearestMatchIn2D(const std::vector<VertexPoint3D_t>& iFirst,
                                         const std::vector<VertexPoint3D_t>& iSecond);

private:
  void SaveInput(VELIPolyMesh& iTop, VELIPolyMesh& iBot) const;

  double _Tolerance = kDefaultTolerance;
  Observer* _Observer = nullptr;
  VELPolyExactArithmetic _ExactArithmetic{VELPolyExactArithmetic::eGrid};
  VELMathTransformation _TopTransformation;
  VELMathTransformation _BotTransformation;
};
