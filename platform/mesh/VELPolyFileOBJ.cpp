/*
 * Writes a mesh as OBJ text in one pass over the vertices and one over the triangles. The vertex
 * pass assigns consecutive file numbers and records them by mesh id, and the triangle pass
 * translates corners through that table, so the vertices have to come first. Text collects in a
 * string that is flushed to the file whenever it grows past the chunk size.
 */
#include "mesh/VELPolyFileOBJ.h"

#include <charconv>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

void AppendNumber(std::string& ioText, double iValue) {
  char buffer[64];
  // to_chars ignores the locale, so the decimal separator is a point, and its shortest form of a
  // double fits well within the buffer.
  const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof(buffer), iValue);
  ioText.append(buffer, result.ptr);
}

void AppendInt(std::string& ioText, int iValue) {
  char buffer[16];
  const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof(buffer), iValue);
  ioText.append(buffer, result.ptr);
}

struct FileCloser {
  void operator()(std::FILE* iFile) const { std::fclose(iFile); }
};

}  // namespace

HRESULT VELPolyFileOBJ::Write(const VELUnicodeString& iPath) {
  m_Path = iPath;
  return S_OK;
}

HRESULT VELPolyFileOBJ::Put(const VELIPolySurface& iMesh) const {
  if (m_Path.IsEmpty()) return E_FAIL;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(m_Path.c_str(), "wb"));
  if (!file) return E_FAIL;
  // Maps mesh id to file number, with 0 for an id not written. With live ids 1, 2 and 4, vertex 4
  // becomes number 3, and triangle (1, 4, 2) is written as "f 1 3 2".
  std::vector<int> numbers(static_cast<std::size_t>(iMesh.GetMaxVertexIndex()) + 1, 0);
  std::string text = "g default\n";
  // Text is built in chunks and written as each chunk fills.
  constexpr std::size_t kChunk = 1u << 16;
  const auto flush = [&]() {
    const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
    text.clear();
    return written;
  };
  int next = 0;
  VELMathPoint position;
  for (int v = iMesh.GetNextVertex(0); v != 0; v = iMesh.GetNextVertex(v)) {
    if (FAILED(iMesh.GetVertexPosition(v, position))) continue;
    numbers[v] = ++next;
    text += "v ";
    AppendNumber(text, position.x);
    text += ' ';
    AppendNumber(text, position.y);
    text += ' ';
    AppendNumber(text, position.z);
    text += '\n';
    if (text.size() > kChunk && !flush()) return E_FAIL;
  }
  int corners[3];
  for (int t = iMesh.GetNextTriangle(0); t != 0; t = iMesh.GetNextTriangle(t)) {
    if (FAILED(iMesh.GetTriangle(t, corners))) continue;
    // A triangle on a vertex left out (its position could not be read) is left out too.
    bool known = true;
    for (int k = 0; k < 3; ++k) {
      known = known && corners[k] > 0 && static_cast<std::size_t>(corners[k]) < numbers.size() && numbers[corners[k]] != 0;
    }
    if (!known) continue;
    text += 'f';
    for (int k = 0; k < 3; ++k) {
      text += ' ';
      AppendInt(text, numbers[corners[k]]);
    }
    text += '\n';
    if (text.size() > kChunk && !flush()) return E_FAIL;
  }
  if (!flush()) return E_FAIL;
  // Closing can still fail while buffered data is written out, so its result decides the outcome.
  // release() keeps the deleter from closing the file a second time.
  return std::fclose(file.release()) == 0 ? S_OK : E_FAIL;
}
