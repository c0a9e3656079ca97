#pragma once
/// Writes a polygon as text, with optional per-vertex user text.
///
/// Format (one record per line, fields separated by one blank, numbers in the classic locale;
/// coordinates in the shortest form that reads back to the same double):
///   VELPolyPolygon2D
///   Orientation <orientation label>
///   Vertices <count>
///   <vertex index> <x> <y>[ <user text>]        one line per vertex, in creation order
///   Bars <count>
///   <bar index> <start vertex index> <end vertex index>
///   Loops <count>
///   <loop index> <vertex count> : <vertex indices in loop order>
///   Faces <count>
///   <face index> Hole <0|1> Layer <layer> Loops <count> : <loop indices, outer first>
///   Wires <count>
///   <wire index> <vertex count> : <vertex indices from first to last>
///   End
/// The user text is what the user streamer returns for the vertex, with line breaks replaced by
/// blanks so that each vertex stays on one line; nothing is written when it is empty or when no
/// streamer is set.
///
/// Results: S_OK; E_OUTOFMEMORY; E_FAIL when the file cannot be opened or written, when the user
/// streamer or the stream throws (the exception is not passed on; the text is then cut short), or
/// from the failure seam "VELPolyPolygonIO2D::Write" (nothing written).
/// Thread-safety: Write only reads the polygon; a streamer shared by threads guards itself.
#include <ostream>
#include <string>

#include "polygon2d/VELPolyPolygon2D.h"

class VELPolyPolygonIO2D {
public:
  class UserStreamer {
  public:
    virtual ~UserStreamer() = default;
    /// The user text of one written vertex (may be empty).
    virtual std::string GetVertexText(VELPolyVertex2D* iVertex) = 0;
  };

  /// The streamer is not owned; null removes it.
  void SetUserStreamer(UserStreamer* iStreamer) { m_Streamer = iStreamer; }
  UserStreamer* GetUserStreamer() const { return m_Streamer; }

  HRESULT Write(const VELPolyPolygon2D& iPolygon, std::ostream& ioStream) const;
  /// Writes to the file at iPath (created or replaced).
  HRESULT Write(const VELPolyPolygon2D& iPolygon, const std::string& iPath) const;

private:
  UserStreamer* m_Streamer = nullptr;
};
