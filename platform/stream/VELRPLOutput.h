#pragma once
/// The host's output stream: one process-wide text stream for log and report lines.
///
/// Text inserted with `<<` collects in a buffer of the calling thread and is written to the sink
/// one whole line at a time (up to and including each '\n' or std::endl), under a lock: lines of
/// eight threads logging at once never interleave. Numbers are formatted in the classic locale,
/// whatever the process locale, with the stream's precision (`precision`, 6 significant digits by
/// default; a change applies to every thread and stays). `Flush` writes a thread's unfinished
/// line as it is; a thread that ends with an unfinished line has it written when it ends.
///
/// The default sink is standard output. `SetSink` replaces it (tests capture the stream with
/// `VELRPLOutputCapture`); `ResetSink` restores standard output. Colours (`VELRPLOutputColor`)
/// become ANSI escapes only when the sink is standard output and standard output is a terminal.
#include <atomic>
#include <functional>
#include <ios>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

class VELRPLOutput {
public:
  using Sink = std::function<void(std::string_view)>;

  /// The process-wide stream.
  static VELRPLOutput& GetOut();

  template <class T>
  VELRPLOutput& operator<<(const T& iValue) {
    std::ostringstream& buffer = ThreadBuffer();
    const std::size_t before = buffer.tellp() < 0 ? 0 : static_cast<std::size_t>(buffer.tellp());
    buffer << iValue;
    EmitCompleteLines(before);
    return *this;
  }
  /// Manipulators such as std::endl and std::flush.
  VELRPLOutput& operator<<(std::ostream& (*iManipulator)(std::ostream&));
  VELRPLOutput& operator<<(std::ios_base& (*iManipulator)(std::ios_base&));

  /// Writes the calling thread's unfinished line, if any.
  void Flush();

  /// Significant digits of floating-point numbers for every thread; returns the previous value.
  std::streamsize precision(std::streamsize iDigits);
  std::streamsize precision() const { return m_Precision.load(std::memory_order_relaxed); }

  void SetSink(Sink iSink);
  void ResetSink();
  /// True when text goes to standard output and standard output is a terminal.
  bool IsColourEnabled() const;

private:
  VELRPLOutput() = default;
  std::ostringstream& ThreadBuffer();
  void EmitCompleteLines(std::size_t iFrom);
  void Write(std::string_view iText);

  std::atomic<std::streamsize> m_Precision{6};
  mutable std::mutex m_Mutex;
  Sink m_Sink;  // empty: standard output
};

/// Colours of the output stream: 12 red (before an error), 14 yellow (before a warning tag),
/// 13 magenta (before an information tag), 7 normal. Other values map to normal.
class VELRPLOutputColor {
public:
  /// Inserts the colour into the calling thread's current line of VELRPLOutput::GetOut().
  static void SetTextColor(int iColor);
  /// The escape sequence of a colour, or "" when colours are off.
  static std::string_view EscapeOf(int iColor);
};
