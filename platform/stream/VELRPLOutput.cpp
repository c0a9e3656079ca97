/*
 * Collects text per thread and passes it on in whole lines. Each insertion formats into the
 * calling thread's buffer, then EmitCompleteLines hands finished lines to Write, which takes the
 * mutex shared by all threads. Formatting itself needs no lock; only the precision, an atomic, is
 * shared there.
 */
#include "stream/VELRPLOutput.h"

#include <unistd.h>

#include <cstdio>
#include <locale>

VELRPLOutput& VELRPLOutput::GetOut() {
  static VELRPLOutput output;
  return output;
}

std::ostringstream& VELRPLOutput::ThreadBuffer() {
  // A thread that ends in the middle of a line still gets that line written.
  struct ThreadLine {
    explicit ThreadLine(VELRPLOutput& ioOwner) : m_Owner(ioOwner) { m_Stream.imbue(std::locale::classic()); }
    ~ThreadLine() {
      const std::string rest = m_Stream.str();
      if (!rest.empty()) m_Owner.Write(rest);
    }
    VELRPLOutput& m_Owner;
    std::ostringstream m_Stream;
  };
  // Built on a thread's first use and destroyed when that thread ends, which is when the
  // destructor writes the leftover text.
  thread_local ThreadLine line(*this);
  // Set again on each access, so a precision changed by another thread applies from the next
  // insertion.
  line.m_Stream.precision(m_Precision.load(std::memory_order_relaxed));
  return line.m_Stream;
}

VELRPLOutput& VELRPLOutput::operator<<(std::ostream& (*iManipulator)(std::ostream&)) {
  std::ostringstream& buffer = ThreadBuffer();
  const std::size_t before = buffer.tellp() < 0 ? 0 : static_cast<std::size_t>(buffer.tellp());
  // std::flush adds no newline, so an unfinished line stays in the buffer; Flush() is what writes
  // it.
  iManipulator(buffer);
  EmitCompleteLines(before);
  return *this;
}

VELRPLOutput& VELRPLOutput::operator<<(std::ios_base& (*iManipulator)(std::ios_base&)) {
  // Adds no text, so there is nothing to emit; a state such as std::hex stays set for this
  // thread's later insertions.
  iManipulator(ThreadBuffer());
  return *this;
}

void VELRPLOutput::EmitCompleteLines(std::size_t iFrom) {
  std::ostringstream& buffer = ThreadBuffer();
  std::string text = buffer.str();
  const std::size_t lastNewLine = text.rfind('\n');
  // Only text from iFrom onwards is new, and no newline there means no line was finished.
  if (lastNewLine == std::string::npos || lastNewLine < iFrom) return;
  // With "ab\ncd" in the buffer, "ab\n" is written and "cd" is kept.
  Write(std::string_view(text).substr(0, lastNewLine + 1));
  buffer.str(text.substr(lastNewLine + 1));
  // Replacing the text puts the write position at the start; without this seek the next insertion
  // would overwrite the kept part.
  buffer.seekp(0, std::ios_base::end);
}

void VELRPLOutput::Flush() {
  std::ostringstream& buffer = ThreadBuffer();
  const std::string text = buffer.str();
  if (!text.empty()) Write(text);
  buffer.str(std::string());
}

std::streamsize VELRPLOutput::precision(std::streamsize iDigits) {
  return m_Precision.exchange(iDigits, std::memory_order_relaxed);
}

void VELRPLOutput::Write(std::string_view iText) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  if (m_Sink) {
    // The sink runs with the mutex held, so it must not write lines to this stream or call
    // SetSink.
    m_Sink(iText);
    return;
  }
  std::fwrite(iText.data(), 1, iText.size(), stdout);
  std::fflush(stdout);
}

void VELRPLOutput::SetSink(Sink iSink) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Sink = std::move(iSink);
}

void VELRPLOutput::ResetSink() { SetSink(Sink()); }

bool VELRPLOutput::IsColourEnabled() const {
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Sink) return false;
  }
  // Evaluated once, on the first call that finds no sink set, then reused.
  static const bool terminal = isatty(fileno(stdout)) != 0;
  return terminal;
}

std::string_view VELRPLOutputColor::EscapeOf(int iColor) {
  if (!VELRPLOutput::GetOut().IsColourEnabled()) return {};
  switch (iColor) {
    case 12: return "\033[31m";
    case 14: return "\033[33m";
    case 13: return "\033[35m";
    default: return "\033[0m";
  }
}

void VELRPLOutputColor::SetTextColor(int iColor) {
  const std::string_view escape = EscapeOf(iColor);
  if (!escape.empty()) VELRPLOutput::GetOut() << escape;
}
