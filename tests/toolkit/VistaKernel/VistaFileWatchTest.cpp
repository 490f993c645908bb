/*
 * Checks a watch that gathers file changes by group key and reports a key once its files have been
 * quiet for a set time. The fixture opens the watch and registers two files under key 3; the tests
 * then change files on disk and call Poll with times they compute themselves, so no test has to
 * sleep. The cases cover ways of saving, bursts of changes, files shared between groups, replaced
 * file lists, and folders that appear, vanish or move.
 */
#include "common/TestCases.h"

#include <VistaKernel/VistaFileWatch.h>

#include "common/TestDirectory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {
using Clock = VistaFileWatch::Clock;
using std::chrono::milliseconds;

// Long enough to place polls clearly inside and outside the quiet time; it costs no waiting, as
// the tests add it to the time they pass in.
const milliseconds SoQuiet(100);

class VistaFileWatchTest : public testing::Test {
protected:
    // The files are written before they are registered, so their creation does not count as a
    // change. A failed Open ends the set-up, and GoogleTest then skips the test body.
    void SetUp() override {
        std::string strError;
        ASSERT_TRUE(m_oWatch.Open(strError)) << strError;
        m_strGraph = m_oDirectory.Write("graph.xml", "<graph/>\n");
        m_strScript = m_oDirectory.Write("scripts/node.py", "value = 0.2\n");
        m_oWatch.SetFiles(3, {m_strGraph, m_strScript});
    }

    // Changes count from the poll that reads them: the keys due one quiet time after a poll
    // now, which must find none due yet.
    std::vector<std::size_t> DueAfterQuiet() {
        // One reading of the clock serves both polls, which puts them exactly 100 ms apart however
        // slowly the test runs.
        const Clock::time_point oNow = Clock::now();
        // This poll is more than a check: it picks up the pending changes and starts their quiet
        // time. Without it the second poll would be the first to see them and would report nothing
        // yet.
        EXPECT_TRUE(m_oWatch.Poll(oNow).empty());
        return m_oWatch.Poll(oNow + SoQuiet);
    }

    // Declared before the watch and so destroyed after it: the folders outlast the object that
    // watches them.
    TestDirectory m_oDirectory;
    VistaFileWatch m_oWatch{SoQuiet};
    std::string m_strGraph;
    std::string m_strScript;
};

TEST_F(VistaFileWatchTest, NothingIsDueWithoutAChange) {
    EXPECT_TRUE(DueAfterQuiet().empty());
}

struct SaveCase : NamedCase {
    void (*pfSave)(const std::string& strFile);
};

// The base is already a testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class VistaFileWatchSaveTest : public VistaFileWatchTest,
                               public testing::WithParamInterface<SaveCase> {};

TEST_P(VistaFileWatchSaveTest, EveryWayOfSavingIsSeen) {
    // Key 3 covers both files, one at the top and one in a subfolder, so either alone must make it
    // due.
    for (const std::string* pstrFile : {&m_strGraph, &m_strScript}) {
        GetParam().pfSave(*pstrFile);
        EXPECT_EQ(DueAfterQuiet(), (std::vector<std::size_t>{3})) << *pstrFile;
        // Taken: due only once.
        EXPECT_TRUE(DueAfterQuiet().empty()) << *pstrFile;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Editors, VistaFileWatchSaveTest,
    testing::Values(SaveCase{"InPlace",
                             [](const std::string& strFile) {
                                 // Opening for both reading and writing does not truncate. Only
                                 // the first byte changes and the length stays the same, so a
                                 // comparison of sizes would miss this save.
                                 std::fstream oFile(strFile, std::ios::in | std::ios::out);
                                 oFile.seekp(0);
                                 oFile << "#";
                             }},
                    SaveCase{"TruncateAndWrite",
                             [](const std::string& strFile) {
                                 std::ofstream(strFile) << "value = 0.9\n";
                             }},
                    SaveCase{"RenameOver",
                             [](const std::string& strFile) {
                                 // The temporary stream closes at the end of the statement, before
                                 // the rename. The path then names a different file, which a watch
                                 // tied to the old file itself would lose.
                                 std::ofstream(strFile + ".new") << "value = 0.9\n";
                                 std::filesystem::rename(strFile + ".new", strFile);
                             }},
                    SaveCase{"DeleteAndCreate",
                             [](const std::string& strFile) {
                                 std::filesystem::remove(strFile);
                                 std::ofstream(strFile) << "value = 0.9\n";
                             }}),
    CaseName());

TEST_F(VistaFileWatchTest, ChangesInQuickSuccessionAreDueOnceAfterTheLastIsQuiet) {
    const Clock::time_point oStart = Clock::now();
    m_oDirectory.Write("graph.xml", "<graph>\n");
    EXPECT_TRUE(m_oWatch.Poll(oStart).empty());
    m_oDirectory.Write("scripts/node.py", "value = 0.5\n");
    // Traced from the start at 0 ms: the second change is read at 80, so the first one's deadline
    // of 100 no longer holds; the poll at 179 finds nothing and the one at 180 reports the key
    // once.
    const Clock::time_point oSecond = oStart + milliseconds(80);
    EXPECT_TRUE(m_oWatch.Poll(oSecond).empty());
    EXPECT_TRUE(m_oWatch.Poll(oSecond + SoQuiet - milliseconds(1)).empty());
    EXPECT_EQ(m_oWatch.Poll(oSecond + SoQuiet), (std::vector<std::size_t>{3}));
}

TEST_F(VistaFileWatchTest, OtherFilesInTheFoldersAreIgnored) {
    m_oDirectory.Write("other.xml", "<graph/>\n");
    m_oDirectory.Write("scripts/other.py", "\n");
    // The watched name is only the beginning of this one, so names must match in full.
    m_oDirectory.Write("scripts/node.py.swp", "\n");
    EXPECT_TRUE(DueAfterQuiet().empty());
}

TEST_F(VistaFileWatchTest, GroupsSharingAFileAreBothDue) {
    // other.xml does not exist, which must not keep the group from being registered. The expected
    // result also fixes the order of the keys, lowest first.
    m_oWatch.SetFiles(1, {m_oDirectory.GetFile("other.xml"), m_strScript});
    m_oDirectory.Write("scripts/node.py", "value = 0.5\n");
    EXPECT_EQ(DueAfterQuiet(), (std::vector<std::size_t>{1, 3}));
}

// Groups given together replace what each had, as one by one; a file named twice counts once.
TEST_F(VistaFileWatchTest, GroupsGivenTogetherAreEachWatched) {
    const std::string strOther = m_oDirectory.Write("other.xml", "<graph/>\n");
    // The script moves from key 3 to key 5, so its change below must report 5 alone.
    m_oWatch.SetFiles({{3, {m_strGraph}}, {5, {strOther, m_strScript, m_strScript}}});
    m_oDirectory.Write("other.xml", "<graph>\n");
    EXPECT_EQ(DueAfterQuiet(), (std::vector<std::size_t>{5}));
    m_oDirectory.Write("scripts/node.py", "value = 0.5\n");
    EXPECT_EQ(DueAfterQuiet(), (std::vector<std::size_t>{5}));
    m_oDirectory.Write("graph.xml", "<graph>\n");
    EXPECT_EQ(DueAfterQuiet(), (std::vector<std::size_t>{3}));
}

TEST_F(VistaFileWatchTest, FilesGivenAnewReplaceTheEarlierOnes) {
    m_oWatch.SetFiles(3, {m_strGraph});
    m_oDirectory.Write("scripts/node.py", "value = 0.5\n");
    EXPECT_TRUE(DueAfterQuiet().empty());
    m_oDirectory.Write("graph.xml", "<graph>\n");
    EXPECT_EQ(DueAfterQuiet(), (std::vector<std::size_t>{3}));
}

TEST_F(VistaFileWatchTest, ChangeQueuedWhileFilesAreGivenAnewIsKept) {
    m_oDirectory.Write("graph.xml", "<graph>\n");
    // The change to graph.xml has not been polled when the list is replaced. As the file is in the
    // new list too, its change must survive.
    m_oWatch.SetFiles(3, {m_strGraph, m_oDirectory.GetFile("scripts/other.py")});
    EXPECT_EQ(DueAfterQuiet(), (std::vector<std::size_t>{3}));
}

TEST_F(VistaFileWatchTest, FileInAFolderMadeLaterIsSeen) {
    m_oWatch.SetFiles(4, {m_oDirectory.GetFile("nowhere/deeper/node.py")});
    EXPECT_TRUE(DueAfterQuiet().empty());
    m_oDirectory.Write("nowhere/deeper/node.py", "\n");
    EXPECT_EQ(DueAfterQuiet(), (std::vector<std::size_t>{4}));
    // A second write proves that the new folder is really being watched, and that its first
    // appearance was not merely noticed once.
    m_oDirectory.Write("nowhere/deeper/node.py", "value = 0.5\n");
    EXPECT_EQ(DueAfterQuiet(), (std::vector<std::size_t>{4}));
}

TEST_F(VistaFileWatchTest, FolderDeletedAndMadeAgainIsWatchedAgain) {
    std::filesystem::remove_all(m_oDirectory.GetFile("scripts"));
    // Losing the folder counts as a change to the file in it, so the key falls due before anything
    // is written again.
    EXPECT_EQ(DueAfterQuiet(), (std::vector<std::size_t>{3}));
    m_oDirectory.Write("scripts/node.py", "value = 0.5\n");
    EXPECT_EQ(DueAfterQuiet(), (std::vector<std::size_t>{3}));
    m_oDirectory.Write("scripts/node.py", "value = 0.7\n");
    EXPECT_EQ(DueAfterQuiet(), (std::vector<std::size_t>{3}));
}

TEST_F(VistaFileWatchTest, FolderRenamedAwayIsNoLongerWatched) {
    std::filesystem::rename(m_oDirectory.GetFile("scripts"), m_oDirectory.GetFile("old"));
    EXPECT_EQ(DueAfterQuiet(), (std::vector<std::size_t>{3}));
    // This is still the same file, but under a path the group does not name, so a watch that
    // followed the moved folder would fail here.
    m_oDirectory.Write("old/node.py", "value = 0.5\n");
    EXPECT_TRUE(DueAfterQuiet().empty());
}
} // namespace
