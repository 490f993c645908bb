/*
 * Checks how a rank number is worked into an output file name, so that ranks given the same name
 * write to different files. Names that stand for no file of their own, such as "-", a folder or
 * the empty string, must come back unchanged.
 */
#include <VistaCluster/VistaClusterFileName.h>

#include <gtest/gtest.h>

namespace {
struct NameCase {
    const char* pcName;
    const char* pcFile;
    int nRank;
    const char* pcRanked;
};

class VistaClusterFileNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(VistaClusterFileNameTest, PutsTheRankBeforeTheExtension) {
    EXPECT_EQ(VistaClusterFileName(GetParam().pcFile, GetParam().nRank), GetParam().pcRanked);
}

// In "out/run.1/shot.png" the dot in the folder's name does not count, so rank 12 goes before
// ".png". "/tmp" looks like a file without extension and stays because a folder of that name
// exists, so this case needs that folder on the machine.
INSTANTIATE_TEST_SUITE_P(
    Names, VistaClusterFileNameTest,
    testing::Values(NameCase{"Extension", "t.jsonl", 0, "t.rank0.jsonl"},
                    NameCase{"Folders", "out/run.1/shot.png", 12, "out/run.1/shot.rank12.png"},
                    NameCase{"LastExtensionOnly", "trace.tar.gz", 2, "trace.tar.rank2.gz"},
                    NameCase{"NoExtension", "out/shot", 2, "out/shot.rank2"},
                    NameCase{"HiddenFileHasNoExtension", ".trace", 1, ".trace.rank1"},
                    NameCase{"StandardOutputStays", "-", 3, "-"},
                    NameCase{"FolderWithSlashStays", "out/", 1, "out/"},
                    NameCase{"FolderWithDotStays", "out/.", 1, "out/."},
                    NameCase{"ParentFolderStays", "out/..", 1, "out/.."},
                    NameCase{"ExistingFolderStays", "/tmp", 0, "/tmp"},
                    NameCase{"NoFileStaysNone", "", 3, ""}),
    [](const testing::TestParamInfo<NameCase>& rInfo) { return rInfo.param.pcName; });
} // namespace
