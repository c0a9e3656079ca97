#include "system/VELRegularFile.h"

#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

// libstdc++'s stdio_filebuf is a std::filebuf over a descriptor that we opened ourselves: it
// seeks, buffers and closes the descriptor when it is destroyed.
struct VELRegularFile::Buffer {
  explicit Buffer(int iDescriptor) : m_Buffer(iDescriptor, std::ios::in | std::ios::binary) {}
  __gnu_cxx::stdio_filebuf<char> m_Buffer;
};

VELRegularFile::VELRegularFile() = default;
VELRegularFile::~VELRegularFile() {
  m_Stream.reset();  // the stream goes before the buffer it reads
  m_Buffer.reset();
}
VELRegularFile::VELRegularFile(VELRegularFile&& ioOther) noexcept = default;
VELRegularFile& VELRegularFile::operator=(VELRegularFile&& ioOther) noexcept {
  if (this == &ioOther) return *this;
  m_Stream.reset();
  m_Buffer = std::move(ioOther.m_Buffer);
  m_Stream = std::move(ioOther.m_Stream);
  m_Error = std::move(ioOther.m_Error);
  return *this;
}

VELRegularFile VELOpenRegularFile(const VELUnicodeString& iPath) {
  VELRegularFile file;
  const int descriptor = ::open(iPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) {
    file.m_Error = std::generic_category().message(errno);
    return file;
  }
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) {
    file.m_Error = std::generic_category().message(errno);
    ::close(descriptor);
    return file;
  }
  if (!S_ISREG(status.st_mode)) {
    file.m_Error = S_ISDIR(status.st_mode) ? "a folder, not a regular file" : "not a regular file";
    ::close(descriptor);
    return file;
  }
  // Regular files never block; the flag is cleared all the same so that reads behave plainly.
  const int flags = ::fcntl(descriptor, F_GETFL);
  if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    file.m_Error = std::generic_category().message(errno);
    ::close(descriptor);
    return file;
  }
  file.m_Buffer = std::make_unique<VELRegularFile::Buffer>(descriptor);
  file.m_Stream = std::make_unique<std::istream>(&file.m_Buffer->m_Buffer);
  return file;
}
