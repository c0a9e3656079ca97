/*
 * Turns a polygon into line-based text, on a stream or into a file. The path version opens the
 * file and passes it to the stream version, which runs one helper per section: vertices, bars,
 * loops, faces, then wires. Each helper prints a count line and then walks the matching iterator,
 * so the count and the walk must cover the same cells. Bars, loops and wires refer to vertices by
 * index, and faces refer to loops, so each section uses only indices already listed.
 */
#include "polygon2d/VELPolyPolygonIO2D.h"

#include <charconv>
#include <exception>
#include <fstream>
#include <locale>
#include <new>
#include <string>

#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "testing/FailureInjection.h"

namespace {

// Shortest text that reads back to the same double, in the classic locale.
std::string FormatDouble(double iValue) {
  // The longest shortest-form double, such as -1.7976931348623157e+308, takes 24 characters, so 64
  // always suffice and the error code needs no test. to_chars adds no terminating null, hence the
  // string is built from the end pointer.
  char buffer[64];
  const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof(buffer), iValue);
  return std::string(buffer, result.ptr);
}

std::string OneLine(std::string iText) {
  for (char& c : iText) {
    // Each character is replaced on its own, so the length is kept: "a\r\nb" becomes "a", two
    // blanks, "b".
    if (c == '\n' || c == '\r') c = ' ';
  }
  return iText;
}

void WriteVertices(std::ostream& ioStream, const VELPolyPolygon2D& iPolygon, VELPolyPolygonIO2D::UserStreamer* iStreamer) {
  ioStream << "Vertices " << iPolygon.GetNbVertices() << '\n';
  VELPolyVertexIter2D vertices(iPolygon);
  for (VELPolyVertex2D* vertex = vertices.Current(); vertex; vertex = vertices.Next()) {
    ioStream << vertex->GetIndex() << ' ' << FormatDouble(vertex->GetPosition().x) << ' '
             << FormatDouble(vertex->GetPosition().y);
    if (iStreamer) {
      const std::string text = OneLine(iStreamer->GetVertexText(vertex));
      // The test follows the replacement, so a text of a single line feed counts as one blank and
      // is still written after the separator.
      if (!text.empty()) ioStream << ' ' << text;
    }
    ioStream << '\n';
  }
}

void WriteBars(std::ostream& ioStream, const VELPolyPolygon2D& iPolygon) {
  ioStream << "Bars " << iPolygon.GetNbBars() << '\n';
  VELPolyBarIter2D bars(iPolygon);
  for (const VELPolyBar2D* bar = bars.Current(); bar; bar = bars.Next()) {
    ioStream << bar->GetIndex() << ' ' << bar->GetStartVertex()->GetIndex() << ' ' << bar->GetEndVertex()->GetIndex()
             << '\n';
  }
}

void WriteLoops(std::ostream& ioStream, const VELPolyPolygon2D& iPolygon) {
  ioStream << "Loops " << iPolygon.GetNbLoops() << '\n';
  VELPolyLoopIter2D loops(iPolygon);
  for (const VELPolyLoop2D* loop = loops.Current(); loop; loop = loops.Next()) {
    ioStream << loop->GetIndex() << ' ' << loop->GetNbVertices() << " :";
    VELPolyLoopVertexIter2D vertices(loop);
    // The closing vertex is not repeated: a triangle over vertices 0, 1 and 2 gives "3 : 0 1 2".
    for (const VELPolyVertex2D* vertex = vertices.Current(); vertex; vertex = vertices.Next()) {
      ioStream << ' ' << vertex->GetIndex();
    }
    ioStream << '\n';
  }
}

void WriteFaces(std::ostream& ioStream, const VELPolyPolygon2D& iPolygon) {
  ioStream << "Faces " << iPolygon.GetNbFaces(0) << '\n';
  // Flag 0 must be passed here, since the iterator's default of 1 would leave out hole faces and
  // disagree with the count above.
  VELPolyFaceIter2D faces(iPolygon, 0);
  for (const VELPolyFace2D* face = faces.Current(); face; face = faces.Next()) {
    ioStream << face->GetIndex() << " Hole " << (face->IsHole() ? 1 : 0) << " Layer " << face->GetLayer() << " Loops "
             << face->GetNbLoops() << " :";
    for (const VELPolyLoop2D* loop = face->GetFirstLoop(); loop; loop = loop->GetNextLoopOfFace()) {
      ioStream << ' ' << loop->GetIndex();
    }
    ioStream << '\n';
  }
}

void WriteWires(std::ostream& ioStream, const VELPolyPolygon2D& iPolygon) {
  ioStream << "Wires " << iPolygon.GetNbWires() << '\n';
  VELPolyWireIter2D wires(iPolygon);
  for (const VELPolyWire2D* wire = wires.Current(); wire; wire = wires.Next()) {
    ioStream << wire->GetIndex() << ' ' << wire->GetNbVertices() << " :";
    VELPolyWireVertexIter2D vertices(wire);
    // An open chain of two bars gives three vertices, as the end of the last bar is included.
    for (const VELPolyVertex2D* vertex = vertices.Current(); vertex; vertex = vertices.Next()) {
      ioStream << ' ' << vertex->GetIndex();
    }
    ioStream << '\n';
  }
}

}  // namespace

HRESULT VELPolyPolygonIO2D::Write(const VELPolyPolygon2D& iPolygon, std::ostream& ioStream) const {
  if (vel::testing::ShouldFail("VELPolyPolygonIO2D::Write")) return E_FAIL;
  // Integers in the classic locale whatever the stream's locale; the caller's locale comes back.
  const std::locale previous = ioStream.imbue(std::locale::classic());
  // Failures are kept here instead of returned from the handlers, so that the locale is restored
  // first.
  HRESULT result = S_OK;
  try {
    ioStream << "VELPolyPolygon2D\n" << "Orientation " << iPolygon.GetOrientation() << '\n';
    WriteVertices(ioStream, iPolygon, m_Streamer);
    WriteBars(ioStream, iPolygon);
    WriteLoops(ioStream, iPolygon);
    WriteFaces(ioStream, iPolygon);
    WriteWires(ioStream, iPolygon);
    ioStream << "End\n";
  } catch (const std::bad_alloc&) {
    result = E_OUTOFMEMORY;
  } catch (const std::exception&) {
    // A stream that throws on failure, or a user streamer that throws: reported, not passed on.
    result = E_FAIL;
  }
  ioStream.imbue(previous);
  if (FAILED(result)) return result;
  // A stream that doesn't throw only records a failed write in its state, so it is caught here.
  return ioStream.good() ? S_OK : E_FAIL;
}

HRESULT VELPolyPolygonIO2D::Write(const VELPolyPolygon2D& iPolygon, const std::string& iPath) const {
  std::ofstream file(iPath, std::ios::out | std::ios::trunc);
  if (!file) return E_FAIL;
  const HRESULT result = Write(iPolygon, static_cast<std::ostream&>(file));
  // Closing flushes the buffered text, so a write error may show up only now; the state is
  // therefore tested afterwards.
  file.close();
  return SUCCEEDED(result) && !file.fail() ? S_OK : E_FAIL;
}
