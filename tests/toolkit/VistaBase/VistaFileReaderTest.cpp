#include "common/TestCases.h"

#include <VistaBase/VistaFileReader.h>

#include "common/TestDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

namespace {
struct ReadCase : NamedCase {
    // Made in the test's folder: "file" (a file holding "text"), "folder", "fifo"; or an
    // absolute path.
    const char* pcPath;
    // Empty: the file opens.
    const char* pcProblem;
};
} // namespace

class VistaFileReaderTest : public testing::TestWithParam<ReadCase> {};

// A FIFO must be refused at once: its open would otherwise wait for a writer for ever.
TEST_P(VistaFileReaderTest, OpensOnlyRegularFilesAndNeverBlocks) {
    TestDirectory oDirectory;
    oDirectory.Write("file", "text");
    oDirectory.Write("folder/inside", "");
    ASSERT_EQ(mkfifo(oDirectory.GetFile("fifo").c_str(), 0644), 0);
    const std::string strPath =
        GetParam().pcPath[0] == '/' ? GetParam().pcPath : oDirectory.GetFile(GetParam().pcPath);
    std::string strProblem;
    const VistaFileReader::FilePtr pFile = VistaFileReader::Open(strPath, strProblem);
    EXPECT_EQ(strProblem, GetParam().pcProblem);
    if (*GetParam().pcProblem != '\0') {
        EXPECT_EQ(pFile, nullptr);
        return;
    }
    ASSERT_NE(pFile, nullptr);
    char acText[8] = {};
    EXPECT_EQ(std::fread(acText, 1, sizeof acText, pFile.get()), 4u);
    EXPECT_STREQ(acText, "text");
}

INSTANTIATE_TEST_SUITE_P(
    Paths, VistaFileReaderTest,
    testing::Values(ReadCase{"File", "file", ""},
                    ReadCase{"Missing", "missing", "No such file or directory"},
                    ReadCase{"Folder", "folder", "Is a directory"},
                    ReadCase{"Fifo", "fifo", "it is not a regular file"},
                    ReadCase{"Device", "/dev/zero", "it is not a regular file"}),
    CaseName());
