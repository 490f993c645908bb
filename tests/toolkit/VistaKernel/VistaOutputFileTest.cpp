#include <VistaKernel/VistaOutputFile.h>

#include "common/TestDirectory.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {
// The names in the folder, temporaries (".NAME.XXXXXX") included.
std::vector<std::string> Names(const TestDirectory& rDirectory) {
    std::vector<std::string> vecNames;
    for (const auto& rEntry : std::filesystem::directory_iterator(rDirectory.GetPath()))
        vecNames.push_back(rEntry.path().filename().string());
    return vecNames;
}

// In a child: 0 when writing past a limit of 100 bytes fails with the right line.
int WriteBeyondTheLimit(const std::string& strFile) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit oLimit = {100, 100};
    setrlimit(RLIMIT_FSIZE, &oLimit);
    std::string strError;
    VistaOutputFile oFile;
    if (!oFile.Open(strFile, "test file", strError))
        return 1;
    oFile.GetStream() << std::string(1000, 'x');
    if (oFile.Close(strError) ||
        strError != "cannot write test file \"" + strFile + "\": File too large")
        return 2;
    return oFile.Commit(strError) ? 3 : 0;
}
} // namespace

TEST(VistaOutputFileTest, ReplacesTheFileOnlyWhenCommitted) {
    TestDirectory oDirectory;
    const std::string strFile = oDirectory.Write("out.txt", "old\n");
    std::string strError;
    {
        VistaOutputFile oFile;
        ASSERT_TRUE(oFile.Open(strFile, "test file", strError)) << strError;
        oFile.GetStream() << "new\n" << std::flush;
        EXPECT_EQ(oDirectory.Read("out.txt"), "old\n");
        EXPECT_EQ(Names(oDirectory).size(), 2u);
    }
    // Never committed: the old file stays and the temporary is gone.
    EXPECT_EQ(oDirectory.Read("out.txt"), "old\n");
    EXPECT_EQ(Names(oDirectory), std::vector<std::string>{"out.txt"});

    VistaOutputFile oFile;
    ASSERT_TRUE(oFile.Open(strFile, "test file", strError)) << strError;
    oFile.GetStream() << "first\n";
    ASSERT_TRUE(oFile.Commit(strError)) << strError;
    EXPECT_TRUE(oFile.GetIsCommitted());
    EXPECT_EQ(oDirectory.Read("out.txt"), "first\n");
    // After the commit the stream writes on into the file of the name.
    oFile.GetStream() << "second\n";
    ASSERT_TRUE(oFile.Close(strError)) << strError;
    EXPECT_EQ(oDirectory.Read("out.txt"), "first\nsecond\n");
    EXPECT_EQ(Names(oDirectory), std::vector<std::string>{"out.txt"});
}

// As TIFF's writer does: it goes back to fill in offsets once it knows them.
TEST(VistaOutputFileTest, TheStreamSeeksBackToFillInWhatItWrote) {
    TestDirectory oDirectory;
    const std::string strFile = oDirectory.GetFile("out.txt");
    std::string strError;
    VistaOutputFile oFile;
    ASSERT_TRUE(oFile.Open(strFile, "test file", strError)) << strError;
    std::ostream& rStream = oFile.GetStream();
    rStream << "header ????\n";
    EXPECT_EQ(rStream.tellp(), std::streampos(12));
    rStream << "body\n";
    rStream.seekp(7);
    rStream << "17";
    rStream.seekp(2, std::ios_base::cur);
    EXPECT_EQ(rStream.tellp(), std::streampos(11));
    rStream.seekp(0, std::ios_base::end);
    rStream << "end\n";
    EXPECT_TRUE(rStream.good());
    ASSERT_TRUE(oFile.Close(strError)) << strError;
    ASSERT_TRUE(oFile.Commit(strError)) << strError;
    EXPECT_EQ(oDirectory.Read("out.txt"), "header 17??\nbody\nend\n");
}

TEST(VistaOutputFileTest, AFolderThatCannotBeWrittenIsRefusedAtOpen) {
    std::string strError;
    VistaOutputFile oFile;
    EXPECT_FALSE(oFile.Open("/nonexistent/out.txt", "test file", strError));
    EXPECT_EQ(strError,
              "cannot write test file \"/nonexistent/out.txt\": No such file or directory");
}

// A folder would otherwise fail only at the rename, once the run is over.
TEST(VistaOutputFileTest, AFolderIsRefusedAtOpen) {
    TestDirectory oDirectory;
    const std::string strFolder = oDirectory.Write("folder/inside", "old\n");
    const std::string strFile = oDirectory.GetFile("folder");
    std::string strError;
    VistaOutputFile oFile;
    EXPECT_FALSE(oFile.Open(strFile, "test file", strError));
    EXPECT_EQ(strError, "cannot write test file \"" + strFile + "\": Is a directory");
    EXPECT_EQ(Names(oDirectory), std::vector<std::string>{"folder"});
}

// Files beyond the limit fail as on a full disk; the reason is the one of the failed write.
TEST(VistaOutputFileDeathTest, AFailedWriteIsReportedWithItsReasonAndReplacesNothing) {
    TestDirectory oDirectory;
    const std::string strFile = oDirectory.Write("out.txt", "old\n");
    EXPECT_EXIT(std::exit(WriteBeyondTheLimit(strFile)), testing::ExitedWithCode(0), "^$");
    EXPECT_EQ(oDirectory.Read("out.txt"), "old\n");
    EXPECT_EQ(Names(oDirectory), std::vector<std::string>{"out.txt"});
}

// Fatal errors end the process from anywhere: the temporaries go with it.
TEST(VistaOutputFileDeathTest, TemporariesAreRemovedWhenTheProcessExits) {
    TestDirectory oDirectory;
    const std::string strFile = oDirectory.GetFile("out.txt");
    EXPECT_EXIT(
        {
            std::string strError;
            // Left open on purpose, as a fatal error leaves it; a global keeps it reachable.
            static VistaOutputFile* pFile = new VistaOutputFile;
            pFile->Open(strFile, "test file", strError);
            std::exit(3);
        },
        testing::ExitedWithCode(3), "^$");
    EXPECT_TRUE(Names(oDirectory).empty());
}
