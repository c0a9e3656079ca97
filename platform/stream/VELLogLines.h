#pragma once
/// The log lines of the library, written whole on VELRPLOutput::GetOut():
///   error:       "[E] " message " ( Error happened in function " function " / Source : " file
///                " / Line : " line ")" newline, in colour 12;
///   warning:     "[w] " message " ( Warning In function " function " / Source : " file
///                " / Line : " line ")" newline, the tag in colour 14;
///   information: "[i] " message newline, the tag in colour 13;
///   failed call: an error line whose message is "[FAILUREOF:" call text "]";
///   null object: an error line whose message is "Error Null Pointer : (" expression ")";
///   timing:      "[LOGTIME:" step "] " seconds " s | " statement newline;
///                "[Perfo:" tag "] took " seconds " s |" statement newline;
///                "[Perfo:" step "] " seconds " s |" statement newline (WritePerfoStepTime);
///                "[VELTOR_LOGTIME:" tag "] take " seconds (single precision) " s | " statement newline;
///   plain:       text as given, without tag or colour (trace lines and notices); the text holds
///                whole lines, each ending with a newline.
/// The function is the qualified name of the enclosing function (namespaces and classes, no
/// return type, no parameters); the file is the source path as the compiler saw it. The `...At`
/// writers and macros take the function, source and line as given, verbatim, for lines whose
/// location is fixed text (a lambda's name, a component's source name).
/// Seconds are written with the stream's default formatting (6 significant digits).
///
/// The macros take a streamable message: VEL_LOG_ERROR("bad layer " << iLayer). Numbers are
/// formatted in the classic locale.
#include <ios>
#include <locale>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

namespace vel::log {

/// "Ns::Class::Method" from a __PRETTY_FUNCTION__ text.
std::string QualifiedFunctionName(std::string_view iPrettyFunction);

void WriteError(std::string_view iMessage, std::string_view iPrettyFunction, std::string_view iFile, int iLine);
void WriteWarning(std::string_view iMessage, std::string_view iPrettyFunction, std::string_view iFile, int iLine);
void WriteErrorAt(std::string_view iMessage, std::string_view iFunction, std::string_view iSource, int iLine);
void WriteWarningAt(std::string_view iMessage, std::string_view iFunction, std::string_view iSource, int iLine);
void WriteInfo(std::string_view iMessage);
void WriteTime(std::string_view iStep, double iSeconds, std::string_view iStatement);
void WritePerfoTime(std::string_view iTag, double iSeconds, std::string_view iStatement);
void WritePerfoStepTime(std::string_view iStep, double iSeconds, std::string_view iStatement);
void WriteVeltorTime(std::string_view iTag, float iSeconds, std::string_view iStatement);
void WritePlain(std::string_view iText);

/// Formats a streamable message in the classic locale.
template <class F>
std::string Format(F&& iWriter) {
  std::ostringstream stream;
  stream.imbue(std::locale::classic());
  iWriter(stream);
  return stream.str();
}

/// The message of a log macro, streamed into a temporary in the classic locale. The macros use it
/// rather than a lambda so that a message may name anything in scope, structured bindings
/// included (clang 14 cannot capture those).
class MessageStream {
public:
  MessageStream() { m_Stream.imbue(std::locale::classic()); }
  template <class T>
  MessageStream& operator<<(const T& iValue) {
    m_Stream << iValue;
    return *this;
  }
  MessageStream& operator<<(std::ostream& (*iManipulator)(std::ostream&)) {
    m_Stream << iManipulator;
    return *this;
  }
  MessageStream& operator<<(std::ios_base& (*iManipulator)(std::ios_base&)) {
    m_Stream << iManipulator;
    return *this;
  }
  std::string GetText() const { return m_Stream.str(); }

private:
  std::ostringstream m_Stream;
};

}  // namespace vel::log

#define VEL_LOG_MESSAGE(message) (::vel::log::MessageStream() << message).GetText()
#define VEL_LOG_ERROR(message) \
  ::vel::log::WriteError(VEL_LOG_MESSAGE(message), __PRETTY_FUNCTION__, __FILE__, __LINE__)
#define VEL_LOG_WARNING(message) \
  ::vel::log::WriteWarning(VEL_LOG_MESSAGE(message), __PRETTY_FUNCTION__, __FILE__, __LINE__)
#define VEL_LOG_ERROR_AT(function, source, line, message) \
  ::vel::log::WriteErrorAt(VEL_LOG_MESSAGE(message), function, source, line)
#define VEL_LOG_WARNING_AT(function, source, line, message) \
  ::vel::log::WriteWarningAt(VEL_LOG_MESSAGE(message), function, source, line)
#define VEL_LOG_INFO(message) ::vel::log::WriteInfo(VEL_LOG_MESSAGE(message))
/// Error line for a failed call; pass the call as written: VEL_LOG_FAILUREOF("Oper.Run()").
#define VEL_LOG_FAILUREOF(callText) VEL_LOG_ERROR("[FAILUREOF:" << callText << "]")
/// Error line for a missing object: VEL_LOG_NULLPOINTER("iMesh").
#define VEL_LOG_NULLPOINTER(expressionText) VEL_LOG_ERROR("Error Null Pointer : (" << expressionText << ")")
