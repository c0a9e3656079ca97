/*
 * Builds each log line as one complete string and hands it to VELRPLOutput::GetOut() in a single
 * insertion. Errors and warnings share WriteLocated, which appends the location; the plain
 * variants first cut the function name out of the compiler's signature text, while the At variants
 * pass it through. Timing writers format their seconds in the classic locale.
 */
#include "stream/VELLogLines.h"

#include <chrono>

#include "stream/VELRPLOutput.h"

namespace vel::log {

// Two scans: forwards to find the parameter list, then backwards from there to find where the name
// starts. "void Map<int, long>::Add(int)" gives "Map<int, long>::Add".
std::string QualifiedFunctionName(std::string_view iPretty) {
  // The parameter list starts at the first '(' outside template brackets that does not belong to
  // an "operator()" name; the name starts after the last space outside brackets before it.
  int depth = 0;
  std::size_t open = std::string_view::npos;
  for (std::size_t i = 0; i < iPretty.size(); ++i) {
    const char c = iPretty[i];
    if (c == '<') ++depth;
    else if (c == '>' && depth > 0) --depth;
    else if (c == '(' && depth == 0) {
      // In "bool A::operator()(int)" the first pair of parentheses belongs to the name. Both
      // characters are skipped, and the next '(' opens the parameter list.
      if (i >= 8 && iPretty.substr(i - 8, 8) == "operator" && i + 1 < iPretty.size() && iPretty[i + 1] == ')') {
        ++i;
        continue;
      }
      open = i;
      break;
    }
  }
  // With no '(' found, open is npos and the whole text is kept.
  const std::string_view head = iPretty.substr(0, open);
  depth = 0;
  std::size_t start = 0;
  // Read backwards, '>' opens a bracket and '<' closes it, so the space inside "<int, long>" is
  // not taken for the end of the return type. Without an outer space, as for a constructor, start
  // stays 0.
  for (std::size_t i = head.size(); i-- > 0;) {
    const char c = head[i];
    if (c == '>') ++depth;
    else if (c == '<' && depth > 0) --depth;
    else if (c == ' ' && depth == 0) {
      start = i + 1;
      break;
    }
  }
  return std::string(head.substr(start));
}

namespace {

void WriteLocated(int iColor, std::string_view iTag, std::string_view iMessage, std::string_view iWhere,
                  std::string_view iFunction, std::string_view iFile, int iLine, bool iWholeLineColoured) {
  std::string line;
  // 96 is only an allowance for the fixed text and the other parts; a longer line still grows as
  // needed.
  line.reserve(iMessage.size() + iFile.size() + 96);
  line += VELRPLOutputColor::EscapeOf(iColor);
  line += iTag;
  if (!iWholeLineColoured) line += VELRPLOutputColor::EscapeOf(7);
  line += iMessage;
  line += iWhere;
  line += iFunction;
  line += " / Source : ";
  line += iFile;
  line += " / Line : ";
  line += std::to_string(iLine);
  line += ")";
  // The switch to colour 7 comes before the newline, so the line's colour does not run into the
  // next one.
  if (iWholeLineColoured) line += VELRPLOutputColor::EscapeOf(7);
  line += "\n";
  VELRPLOutput::GetOut() << line;
}

std::string Seconds(double iSeconds) {
  return Format([&](std::ostream& stream) { stream << iSeconds; });
}

}  // namespace

void WriteError(std::string_view iMessage, std::string_view iPretty, std::string_view iFile, int iLine) {
  // The name is a temporary string that lives until the call returns, so the view WriteLocated
  // receives stays valid.
  WriteLocated(12, "[E] ", iMessage, " ( Error happened in function ", QualifiedFunctionName(iPretty), iFile, iLine,
               true);
}

void WriteErrorAt(std::string_view iMessage, std::string_view iFunction, std::string_view iSource, int iLine) {
  WriteLocated(12, "[E] ", iMessage, " ( Error happened in function ", iFunction, iSource, iLine, true);
}

void WriteWarning(std::string_view iMessage, std::string_view iPretty, std::string_view iFile, int iLine) {
  WriteLocated(14, "[w] ", iMessage, " ( Warning In function ", QualifiedFunctionName(iPretty), iFile, iLine,
               false);
}

void WriteWarningAt(std::string_view iMessage, std::string_view iFunction, std::string_view iSource, int iLine) {
  WriteLocated(14, "[w] ", iMessage, " ( Warning In function ", iFunction, iSource, iLine, false);
}

void WriteInfo(std::string_view iMessage) {
  std::string line;
  line += VELRPLOutputColor::EscapeOf(13);
  line += "[i] ";
  line += VELRPLOutputColor::EscapeOf(7);
  line += iMessage;
  line += "\n";
  VELRPLOutput::GetOut() << line;
}

void WriteTime(std::string_view iStep, double iSeconds, std::string_view iStatement) {
  // append returns the same temporary string, so the line is complete before the stream sees it.
  VELRPLOutput::GetOut() << std::string("[LOGTIME:").append(iStep).append("] ").append(Seconds(iSeconds))
                                .append(" s | ").append(iStatement).append("\n");
}

void WritePerfoTime(std::string_view iTag, double iSeconds, std::string_view iStatement) {
  VELRPLOutput::GetOut() << std::string("[Perfo:").append(iTag).append("] took ").append(Seconds(iSeconds))
                                .append(" s |").append(iStatement).append("\n");
}

void WritePerfoStepTime(std::string_view iStep, double iSeconds, std::string_view iStatement) {
  VELRPLOutput::GetOut() << std::string("[Perfo:").append(iStep).append("] ").append(Seconds(iSeconds))
                                .append(" s |").append(iStatement).append("\n");
}

void WriteVeltorTime(std::string_view iTag, float iSeconds, std::string_view iStatement) {
  VELRPLOutput::GetOut() << std::string("[VELTOR_LOGTIME:").append(iTag).append("] take ")
                                .append(Format([&](std::ostream& stream) { stream << iSeconds; }))
                                .append(" s | ").append(iStatement).append("\n");
}

// No newline is added: text that lacks one would have the next line joined to it.
void WritePlain(std::string_view iText) { VELRPLOutput::GetOut() << std::string(iText); }

}  // namespace vel::log
