#pragma once
/// Opening a file for reading only when it is a regular file.
///
/// `VELOpenRegularFile` opens iPath for reading and keeps it open only when the opened file is a
/// regular file: the type is checked on the opened descriptor (fstat), so no rename between a
/// check and the open can slip a FIFO, a device or a folder in. The open itself does not block:
/// it is made with O_NONBLOCK (a FIFO without writer would otherwise wait for one), and the flag
/// is cleared again once the file is known to be regular. On failure the result is not open and
/// `GetError` says why ("no such file", "not a regular file", ...), ready for an error line.
///
/// `VELRegularFile` owns the descriptor (closed on destruction; moves transfer it) and gives a
/// std::istream over it that can seek, so a reader may read the file more than once.
/// Thread-safety: one object per thread; distinct objects are independent.
#include <istream>
#include <memory>
#include <string>

#include "system/VELUnicodeString.h"

class VELRegularFile {
public:
  VELRegularFile();
  ~VELRegularFile();
  VELRegularFile(VELRegularFile&& ioOther) noexcept;
  VELRegularFile& operator=(VELRegularFile&& ioOther) noexcept;
  VELRegularFile(const VELRegularFile&) = delete;
  VELRegularFile& operator=(const VELRegularFile&) = delete;

  bool IsOpen() const { return m_Stream != nullptr; }
  /// Why the open failed; empty when it succeeded.
  const std::string& GetError() const { return m_Error; }
  /// The file's text, from its start. Precondition: IsOpen().
  std::istream& GetStream() { return *m_Stream; }

private:
  friend VELRegularFile VELOpenRegularFile(const VELUnicodeString& iPath);
  struct Buffer;

  std::unique_ptr<Buffer> m_Buffer;
  std::unique_ptr<std::istream> m_Stream;
  std::string m_Error;
};

VELRegularFile VELOpenRegularFile(const VELUnicodeString& iPath);
