// The simple polygon and wire builders, and the text writer with a user streamer.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "fixtures/PolygonFixtures.h"
#include "fixtures/PolygonRecordingObserver.h"
#include "polygon2d/VELPolyBuildSimplePolygonOper2D.h"
#include "polygon2d/VELPolyPolygon2D.h"
#include "polygon2d/VELPolyPolygonIO2D.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"

using namespace vel::testing;

namespace {

// Records the builders' Map(point index, vertex) calls as "point:vertex".
template <class Base>
class MapRecorder : public Base {
public:
  // Turns one call into text, so point 3 becoming vertex 2 reads "3:2". The position is copied
  // during the call, so the tests can later compare it with what the finished loop or wire holds.
  void Map(int iPointIndex, VELPolyVertex2D* iVertex) override {
    std::string entry = std::to_string(iPointIndex);
    entry += ':';
    entry += std::to_string(iVertex->GetIndex());
    Calls.push_back(entry);
    Positions.push_back(iVertex->GetPosition());
  }
  // Kept in call order and compared whole with BuildCase::Calls, so an extra, missing or reordered
  // Map call fails the test.
  std::vector<std::string> Calls;
  // Grows in step with Calls, one position per Map call, which makes it the expected point list of
  // the cell that was built.
  PointList Positions;
};

// One row of either builder table. Name becomes the suffix of the test name, so it must be unique
// within its table and hold just letters, digits or underscores.
struct BuildCase {
  const char* Name;
  PointList Points;
  // Handed to the face builder's Run. The wire test does not read it, as the wire builder's Run
  // takes no such flag.
  int Closed;
  HRESULT Expected;
  std::vector<std::string> Calls;  // point index : vertex index, empty on failure
};

// The tables are filled during static initialisation, when the suites are instantiated. This value
// is a constant expression, so it is ready by then.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A face needs three vertices after repeats are dropped. In RepeatedPointSkipped, point 2 equals
// point 1 and gets no vertex, so point 3 becomes vertex 2 and the last entry is "3:2". With the
// closed flag the last point is left out before counting, so three points shrink to two and are
// refused.
std::vector<BuildCase> FaceBuildCases() {
  return {
      {"NoPoint", {}, 0, E_INVALIDARG, {}},
      {"OnePoint", {{0, 0}}, 0, E_INVALIDARG, {}},
      {"TwoPoints", {{0, 0}, {1, 0}}, 0, E_INVALIDARG, {}},
      {"ThreePoints", {{0, 0}, {1, 0}, {0, 1}}, 0, S_OK, {"0:0", "1:1", "2:2"}},
      {"ThreePointsOneRepeated", {{0, 0}, {1, 0}, {1, 0}}, 0, E_INVALIDARG, {}},
      {"ThreePointsClosedByRepeatingTheFirst", {{0, 0}, {1, 0}, {0, 0}}, 0, E_INVALIDARG, {}},
      {"RepeatedPointSkipped", {{0, 0}, {1, 0}, {1, 0}, {1, 1}}, 0, S_OK, {"0:0", "1:1", "3:2"}},
      {"TrailingRepeatOfTheFirstSkipped", {{0, 0}, {1, 0}, {1, 1}, {0, 0}}, 0, S_OK, {"0:0", "1:1", "2:2"}},
      {"ClosedFlagLeavesTheLastPointOut", {{0, 0}, {1, 0}, {1, 1}, {0, 0}}, 1, S_OK, {"0:0", "1:1", "2:2"}},
      {"ClosedFlagWithThreePoints", {{0, 0}, {1, 0}, {1, 1}}, 1, E_INVALIDARG, {}},
      {"NotFinite", {{0, 0}, {1, kNaN}, {1, 1}}, 0, E_INVALIDARG, {}},
      // A point may come back later in the list: each occurrence is its own vertex.
      {"WalkedBack", {{0, 0}, {1, 0}, {2, 0}, {1, 0}}, 0, S_OK, {"0:0", "1:1", "2:2", "3:3"}},
  };
}

// A wire needs two vertices after neighbouring repeats are dropped. The first point of a run is
// the one kept: in RepeatedPointSkipped points 1 and 3 vanish, giving "0:0" and "2:1". Unlike a
// face, a wire keeps a last point equal to the first, so ClosedPolyline has four vertices.
std::vector<BuildCase> WireBuildCases() {
  return {
      {"NoPoint", {}, 0, E_INVALIDARG, {}},
      {"OnePoint", {{0, 0}}, 0, E_INVALIDARG, {}},
      {"TwoEqualPoints", {{3, 3}, {3, 3}}, 0, E_INVALIDARG, {}},
      {"TwoPoints", {{0, 0}, {1, 0}}, 0, S_OK, {"0:0", "1:1"}},
      {"RepeatedPointSkipped", {{0, 0}, {0, 0}, {1, 0}, {1, 0}}, 0, S_OK, {"0:0", "2:1"}},
      {"ClosedPolyline", {{0, 0}, {1, 0}, {1, 1}, {0, 0}}, 0, S_OK, {"0:0", "1:1", "2:2", "3:3"}},
      {"NotFinite", {{0, 0}, {std::numeric_limits<double>::infinity(), 0}}, 0, E_INVALIDARG, {}},
  };
}

class FaceBuilder : public ::testing::TestWithParam<BuildCase> {};

// Runs one row and checks the return code, the Map calls and the polygon. Refused rows stop after
// showing that nothing was added; accepted rows go on to compare the new face with the recorded
// calls.
TEST_P(FaceBuilder, MakesOneFaceAndTellsWhichPointEachVertexCameFrom) {
  const BuildCase& c = GetParam();
  VELPolyPolygon2D polygon;
  PolygonRecordingObserver polygonObserver;
  // Registered before the run, so a builder that added cells and then took them back on a refused
  // list would still leave events behind.
  ASSERT_EQ(polygon.RegisterObserver(&polygonObserver), S_OK);
  VELPolyBuildSimplePolygonOper2D builder(&polygon);
  MapRecorder<VELPolyBuildSimplePolygonOper2D::Observer> recorder;
  EXPECT_EQ(builder.Run(c.Points, c.Closed, &recorder), c.Expected);
  // polygonObserver is declared after polygon and so is destroyed first; unregistering here keeps
  // the polygon from holding a pointer to a dead observer.
  polygon.UnregisterObserver(&polygonObserver);
  // Checked before the split on the outcome: refused rows have an empty list, so this also shows
  // that they make no Map call.
  EXPECT_EQ(recorder.Calls, c.Calls);
  EXPECT_EQ(CheckPolygonInvariants(polygon), "");
  if (c.Expected != S_OK) {
    EXPECT_TRUE(polygon.IsEmpty()) << "a refused list adds nothing";
    EXPECT_TRUE(polygonObserver.GetEvents().empty());
    EXPECT_EQ(builder.GetFace(), nullptr);
    return;
  }
  ASSERT_NE(builder.GetFace(), nullptr);
  EXPECT_EQ(polygon.GetNbFaces(0), 1);
  // The count comes from the Map calls and not from the input points, since skipped points make no
  // vertex: four points with one repeat give three.
  EXPECT_EQ(polygon.GetNbVertices(), static_cast<int>(c.Calls.size()));
  EXPECT_EQ(LoopPoints(builder.GetFace()->GetOuterLoop()), recorder.Positions) << "points in the given order";
  EXPECT_FALSE(builder.GetFace()->IsHole());
  EXPECT_EQ(builder.GetFace()->GetLayer(), 0);
  EXPECT_EQ(polygon.GetOrientation(), 0) << "the builder leaves the label to its caller";
}

INSTANTIATE_TEST_SUITE_P(Table, FaceBuilder, ::testing::ValuesIn(FaceBuildCases()),
                         [](const ::testing::TestParamInfo<BuildCase>& i) { return std::string(i.param.Name); });

class WireBuilder : public ::testing::TestWithParam<BuildCase> {};

TEST_P(WireBuilder, MakesOneWireAndTellsWhichPointEachVertexCameFrom) {
  const BuildCase& c = GetParam();
  VELPolyPolygon2D polygon;
  VELPolyBuildSimpleWireOper2D builder(&polygon);
  MapRecorder<VELPolyBuildSimpleWireOper2D::Observer> recorder;
  // The same row type as for faces, but c.Closed has no part here; closing a wire is done by
  // repeating the first point.
  EXPECT_EQ(builder.Run(c.Points, &recorder), c.Expected);
  EXPECT_EQ(recorder.Calls, c.Calls);
  EXPECT_EQ(CheckPolygonInvariants(polygon), "");
  if (c.Expected != S_OK) {
    EXPECT_TRUE(polygon.IsEmpty());
    EXPECT_EQ(builder.GetWire(), nullptr);
    return;
  }
  ASSERT_NE(builder.GetWire(), nullptr);
  EXPECT_EQ(polygon.GetNbWires(), 1);
  EXPECT_EQ(polygon.GetNbFaces(0), 0);
  EXPECT_EQ(builder.GetWire()->GetNbVertices(), static_cast<int>(c.Calls.size()));
  PointList positions;
  VELPolyWireVertexIter2D vertices(builder.GetWire());
  // Walks the wire from its start. For ClosedPolyline the position (0, 0) comes up at both ends,
  // because the closing point is a vertex of its own.
  for (const VELPolyVertex2D* v = vertices.Current(); v; v = vertices.Next()) positions.push_back(v->GetPosition());
  EXPECT_EQ(positions, recorder.Positions);
}

INSTANTIATE_TEST_SUITE_P(Table, WireBuilder, ::testing::ValuesIn(WireBuildCases()),
                         [](const ::testing::TestParamInfo<BuildCase>& i) { return std::string(i.param.Name); });

// Covers bad arguments, then who owns the polygon: one made by the builder can be released to the
// caller, while one passed in stays with its owner.
TEST(SimpleBuilders, NullPointsAndTargets) {
  VELPolyBuildSimplePolygonOper2D faceBuilder;
  EXPECT_EQ(faceBuilder.Run(3, nullptr), E_POINTER);
  // A negative count is reported ahead of the null pointer: the same null with a count of 3 gives
  // E_POINTER, with -2 it gives E_INVALIDARG.
  EXPECT_EQ(faceBuilder.Run(-2, nullptr), E_INVALIDARG);
  EXPECT_EQ(faceBuilder.GetPolygon(), nullptr) << "no polygon is made for a refused list";
  VELPolyBuildSimpleWireOper2D wireBuilder;
  EXPECT_EQ(wireBuilder.Run(2, nullptr), E_POINTER);

  // Without a target the builder makes one, keeps it across runs, and hands it over.
  ASSERT_EQ(faceBuilder.Run(RectanglePoints(0, 0, 1, 1)), S_OK);
  // The second square does not touch the first, so both runs landing in one polygon shows up as
  // two faces and a total area of 1 + 1 = 2.
  ASSERT_EQ(faceBuilder.Run(RectanglePoints(2, 0, 3, 1)), S_OK);
  VELPolyPolygon2D* made = faceBuilder.GetPolygon();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetNbFaces(0), 2);
  // Release passes ownership to the caller, so the result goes straight into a unique_ptr. The
  // pointer was read beforehand to prove that it is the same polygon.
  std::unique_ptr<VELPolyPolygon2D> owned(faceBuilder.ReleasePolygon());
  EXPECT_EQ(owned.get(), made);
  EXPECT_EQ(faceBuilder.GetPolygon(), nullptr);
  EXPECT_DOUBLE_EQ(Poly::GetArea(*owned), 2.0);
  // A builder on a target never hands it over.
  VELPolyBuildSimpleWireOper2D onTarget(owned.get());
  ASSERT_EQ(onTarget.Run({{5, 5}, {6, 6}}), S_OK);
  // owned still deletes this polygon; a non-null result here would mean two owners.
  EXPECT_EQ(onTarget.ReleasePolygon(), nullptr);
  EXPECT_EQ(owned->GetNbWires(), 1);
}

// ---- text writer --------------------------------------------------------------------------

class IndexStreamer : public VELPolyPolygonIO2D::UserStreamer {
public:
  // Cycles through three kinds of reply by vertex index, so the written text shows a plain suffix,
  // an empty one and one with line breaks. The line feed and the carriage return each come out as
  // a blank, hence the trailing blank in "two lines ".
  std::string GetVertexText(VELPolyVertex2D* iVertex) override {
    ++Calls;
    switch (iVertex->GetIndex() % 3) {
      case 0: return std::string("z=").append(std::to_string(iVertex->GetIndex()));
      case 1: return "";                 // nothing written, not even a blank
      default: return "two\nlines\r";  // kept on the vertex's line
    }
  }
  int Calls = 0;
};

// A polygon with every kind of record: an annulus face, a hole face on a layer, a wire, an
// isolated vertex with awkward coordinates.
void BuildWritten(VELPolyPolygon2D& ioPolygon) {
  ioPolygon.SetOrientation(1);
  AddFaceWithLoops(ioPolygon, {{{0, 0}, {4, 0}, {4, 4}}, {{1, 1}, {2, 1}, {1, 2}}});
  VELPolyFace2D* hole = AddFaceWithLoops(ioPolygon, {{{10, 0}, {11, 0}, {10, 1}}}, true);
  ioPolygon.SetFaceLayer(hole, -3);
  // 0.1 and 1/3 must come out in short form with full precision, as 0.1 and 0.3333333333333333,
  // and 1e-7 in exponent form.
  std::vector<VELPolyVertex2D*> w = AddVertices(ioPolygon, {{0.1, -2.5}, {1.0 / 3.0, 1e-7}});
  VELPolyWire2D* wire = nullptr;
  ioPolygon.AddWire(w, wire);
  VELPolyVertex2D* isolated = nullptr;
  // Negative zero must keep its sign in the text, and 123456789.125 needs twelve digits, twice the
  // default precision of a stream.
  ioPolygon.AddVertex({-0.0, 123456789.125}, isolated);
}

// The exact output for BuildWritten, blanks included. Vertices add up to 6 + 3 + 2 + 1 = 12 and
// bars to 6 + 3 + 1 = 10, the last bar being the wire's. Vertices 1, 4, 7 and 10 have an empty
// user text, so their lines end right after y.
const char* const kWrittenText =
    "VELPolyPolygon2D\n"
    "Orientation 1\n"
    "Vertices 12\n"
    "0 0 0 z=0\n"
    "1 4 0\n"
    "2 4 4 two lines \n"
    "3 1 1 z=3\n"
    "4 2 1\n"
    "5 1 2 two lines \n"
    "6 10 0 z=6\n"
    "7 11 0\n"
    "8 10 1 two lines \n"
    "9 0.1 -2.5 z=9\n"
    "10 0.3333333333333333 1e-07\n"
    "11 -0 123456789.125 two lines \n"
    "Bars 10\n"
    "0 0 1\n1 1 2\n2 2 0\n3 3 4\n4 4 5\n5 5 3\n6 6 7\n7 7 8\n8 8 6\n9 9 10\n"
    "Loops 3\n"
    "0 3 : 0 1 2\n1 3 : 3 4 5\n2 3 : 6 7 8\n"
    "Faces 2\n"
    "0 Hole 0 Layer 0 Loops 2 : 0 1\n"
    "1 Hole 1 Layer -3 Loops 1 : 2\n"
    "Wires 1\n"
    "0 2 : 9 10\n"
    "End\n";

// Thousands separators, to show that the writer's numbers do not follow the stream's locale.
struct GroupingPunct : std::numpunct<char> {
  char do_thousands_sep() const override { return ','; }
  // Groups of three digits, so 1234 prints as "1,234" through this locale, and a decimal point
  // would print as '#'. Either mark in the written text would show that a number went through the
  // stream's locale.
  std::string do_grouping() const override { return "\3"; }
  char do_decimal_point() const override { return '#'; }
};

TEST(PolygonIO, WritesEveryRecordWithTheUserText) {
  VELPolyPolygon2D polygon;
  BuildWritten(polygon);
  VELPolyPolygonIO2D writer;
  IndexStreamer streamer;
  writer.SetUserStreamer(&streamer);
  EXPECT_EQ(writer.GetUserStreamer(), &streamer);
  std::ostringstream out;
  // The locale takes ownership of the facet and deletes it with its last reference, so the bare
  // new needs no matching delete.
  out.imbue(std::locale(std::locale::classic(), new GroupingPunct));
  ASSERT_EQ(writer.Write(polygon, out), S_OK);
  EXPECT_EQ(out.str(), kWrittenText);
  EXPECT_EQ(streamer.Calls, 12) << "asked once per vertex";
  // The caller's locale comes back.
  out.str("");
  out << 1234;
  EXPECT_EQ(out.str(), "1,234");
}

TEST(PolygonIO, WithoutStreamerAndWithRemovedCells) {
  VELPolyPolygon2D polygon;
  AddFaceWithLoops(polygon, {RectanglePoints(0, 0, 1, 1)});
  VELPolyVertex2D* extra = nullptr;
  polygon.AddVertex({2, 2}, extra);
  // Bars 0 and 1 and the loop go with the vertex, while the face stays without a loop. The header
  // lines count living cells, so the text says "Vertices 4" although the highest index is 4 as
  // well.
  polygon.RemoveVertex(polygon.GetVertex(1));  // indices keep their gaps in the text
  std::ostringstream out;
  ASSERT_EQ(VELPolyPolygonIO2D().Write(polygon, out), S_OK);
  EXPECT_EQ(out.str(),
            "VELPolyPolygon2D\nOrientation 0\nVertices 4\n0 0 0\n2 1 1\n3 0 1\n4 2 2\nBars 2\n2 2 3\n3 3 0\n"
            "Loops 0\nFaces 1\n0 Hole 0 Layer 0 Loops 0 :\nWires 0\nEnd\n");
  // An empty polygon still writes its header, a zero count for each kind and the End line.
  VELPolyPolygon2D empty;
  out.str("");
  ASSERT_EQ(VELPolyPolygonIO2D().Write(empty, out), S_OK);
  EXPECT_EQ(out.str(), "VELPolyPolygon2D\nOrientation 0\nVertices 0\nBars 0\nLoops 0\nFaces 0\nWires 0\nEnd\n");
}

TEST(PolygonIO, WritesAFileAndReportsOneThatCannotBeWritten) {
  VELPolyPolygon2D polygon;
  BuildWritten(polygon);
  VELPolyPolygonIO2D writer;
  IndexStreamer streamer;
  writer.SetUserStreamer(&streamer);
  // The process id keeps test processes running at the same time from writing to one another's
  // file.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / std::string("PolygonIO_test_").append(std::to_string(::getpid())).append(".txt");
  ASSERT_EQ(writer.Write(polygon, path.string()), S_OK);
  // Read through a separate stream, so the text is found here only if Write has flushed it to the
  // file by the time it returns.
  std::ifstream file(path);
  std::stringstream read;
  read << file.rdbuf();
  EXPECT_EQ(read.str(), kWrittenText);
  std::filesystem::remove(path);

  // The parent directory does not exist, so the file cannot be opened.
  EXPECT_EQ(writer.Write(polygon, (std::filesystem::temp_directory_path() / "no-such-dir" / "x.txt").string()), E_FAIL);
  std::ostringstream failed;
  // With badbit set beforehand no output can succeed, and Write has to report the stream's state
  // instead of S_OK.
  failed.setstate(std::ios::badbit);
  EXPECT_EQ(writer.Write(polygon, failed), E_FAIL);
}

}  // namespace
