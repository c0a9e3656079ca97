// VELOpenRegularFile: only regular files open, the check is made on the opened file without
// waiting for a FIFO's writer, and the stream of an open file reads it more than once.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "system/VELRegularFile.h"

namespace {

// Owns a new temporary folder for the length of one test and deletes it with its contents at the
// end.
class ScratchFolder {
public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "veltor-regular-XXXXXX").string();
    // mkdtemp writes the final name over the X characters in place, so the pattern holds the real
    // path afterwards. If it fails, the path stays empty.
    if (mkdtemp(pattern.data())) m_Path = pattern;
  }
  ~ScratchFolder() {
    std::error_code error;
    // The overload with an error code reports a failed removal without throwing, which a
    // destructor must not do.
    std::filesystem::remove_all(m_Path, error);
  }
  const std::filesystem::path& Path() const { return m_Path; }

private:
  std::filesystem::path m_Path;
};

// Reads from the current position to the end of the stream buffer, so a second call without a seek
// in between returns an empty string.
std::string ReadAll(std::istream& ioStream) {
  return std::string(std::istreambuf_iterator<char>(ioStream), std::istreambuf_iterator<char>());
}

// One row of the table: how to build the path to open, and what the outcome must be.
struct OpenCase {
  const char* m_Name;
  std::function<std::filesystem::path(const std::filesystem::path&)> m_Make;  // from a scratch folder
  const char* m_Error;  // part of the reason; empty when the file opens
};

class RegularFile : public testing::TestWithParam<OpenCase> {};

TEST_P(RegularFile, OpensOnlyRegularFiles) {
  const OpenCase& c = GetParam();
  ScratchFolder folder;
  const std::filesystem::path path = c.m_Make(folder.Path());
  // An empty path is how a row says that this system cannot provide its kind of file, so the row
  // is skipped and not failed.
  if (path.empty()) GTEST_SKIP() << "not available here";
  VELRegularFile file = VELOpenRegularFile(VELUnicodeString(path));
  // Rows without an expected reason must open and must leave the error text empty; the others go
  // on to the checks below.
  if (std::string(c.m_Error).empty()) {
    ASSERT_TRUE(file.IsOpen()) << file.GetError();
    EXPECT_TRUE(file.GetError().empty());
    return;
  }
  EXPECT_FALSE(file.IsOpen());
  EXPECT_NE(file.GetError().find(c.m_Error), std::string::npos) << file.GetError();
}

INSTANTIATE_TEST_SUITE_P(
    Table, RegularFile,
    testing::Values(
        OpenCase{"RegularFile",
                 [](const std::filesystem::path& iFolder) {
                   // The temporary stream is destroyed at the end of the statement, which writes
                   // and closes the file before anyone opens it.
                   std::ofstream(iFolder / "a.txt") << "text";
                   return iFolder / "a.txt";
                 },
                 ""},
        OpenCase{"SymbolicLinkToARegularFile",
                 [](const std::filesystem::path& iFolder) {
                   std::ofstream(iFolder / "a.txt") << "text";
                   // The link is followed to its target, so what counts is the kind of file at its
                   // end.
                   std::filesystem::create_symlink(iFolder / "a.txt", iFolder / "link.txt");
                   return iFolder / "link.txt";
                 },
                 ""},
        OpenCase{"FifoWithoutWriter",
                 [](const std::filesystem::path& iFolder) {
                   const std::filesystem::path path = iFolder / "pipe";
                   // Nobody opens the other end of this pipe, so an ordinary blocking open for
                   // reading would hang the test here.
                   return mkfifo(path.c_str(), 0600) == 0 ? path : std::filesystem::path();
                 },
                 "not a regular file"},
        OpenCase{"Folder", [](const std::filesystem::path& iFolder) { return iFolder; }, "a folder"},
        OpenCase{"CharacterDevice",
                 [](const std::filesystem::path&) {
                   return std::filesystem::exists("/dev/null") ? std::filesystem::path("/dev/null")
                                                               : std::filesystem::path();
                 },
                 "not a regular file"},
        OpenCase{"Missing", [](const std::filesystem::path& iFolder) { return iFolder / "missing"; }, "No such file"}),
    [](const testing::TestParamInfo<OpenCase>& i) { return std::string(i.param.m_Name); });

TEST(RegularFileStream, ReadsTwiceAndSurvivesAMove) {
  ScratchFolder folder;
  const std::string text = "line one\nline two\n";
  std::ofstream(folder.Path() / "a.txt", std::ios::binary) << text;
  VELRegularFile opened = VELOpenRegularFile(VELUnicodeString(folder.Path() / "a.txt"));
  ASSERT_TRUE(opened.IsOpen());
  EXPECT_EQ(ReadAll(opened.GetStream()), text);
  VELRegularFile moved = std::move(opened);
  // A move hands over the open file, so the source must report that it is closed.
  EXPECT_FALSE(opened.IsOpen());
  ASSERT_TRUE(moved.IsOpen());
  moved.GetStream().clear();
  // ReadAll left the position at the end, so it goes back to 0 for the second pass. The state is
  // cleared first because seekg does not move a stream that is marked as failed.
  moved.GetStream().seekg(0);
  ASSERT_TRUE(moved.GetStream());
  EXPECT_EQ(ReadAll(moved.GetStream()), text) << "a second pass reads the same text";
  VELRegularFile assigned;
  // Move assignment into an empty object must take over the open file just as move construction
  // does.
  assigned = std::move(moved);
  EXPECT_TRUE(assigned.IsOpen());
}

}  // namespace
