/*
 * Checks how VistaClusterFileName turns one output name into a name per rank, by putting ".rankN"
 * before the extension. Each row gives a name, a rank and optionally the writer's extension, and
 * the one parameterised test compares the result. Names that are no file of their own, such as
 * "-", a folder or an empty name, must come back unchanged.
 */
#include <VistaCluster/VistaClusterFileName.h>

#include <gtest/gtest.h>

namespace {
struct NameCase {
    const char* pcName;
    const char* pcFile;
    int nRank;
    const char* pcRanked;
    // The extension the output's writer goes by; empty for one that goes by none.
    const char* pcExtension = "";
};

class VistaClusterFileNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(VistaClusterFileNameTest, PutsTheRankBeforeTheExtension) {
    EXPECT_EQ(VistaClusterFileName(GetParam().pcFile, GetParam().nRank, GetParam().pcExtension),
              GetParam().pcRanked);
}

// A leading dot starts no extension by itself, so ".trace" becomes ".trace.rank1". When the
// writer's extension is given, ".png" counts as all extension and becomes ".rank0.png". The "/tmp"
// row needs that folder to exist where the test runs, since nothing in the text marks it as one.
INSTANTIATE_TEST_SUITE_P(
    Names, VistaClusterFileNameTest,
    testing::Values(
        NameCase{"Extension", "t.jsonl", 0, "t.rank0.jsonl"},
        NameCase{"Folders", "out/run.1/shot.png", 12, "out/run.1/shot.rank12.png"},
        NameCase{"LastExtensionOnly", "trace.tar.gz", 2, "trace.tar.rank2.gz"},
        NameCase{"NoExtension", "out/shot", 2, "out/shot.rank2"},
        NameCase{"HiddenFileHasNoExtension", ".trace", 1, ".trace.rank1"},
        NameCase{"StandardOutputStays", "-", 3, "-"},
        NameCase{"FolderWithSlashStays", "out/", 1, "out/"},
        NameCase{"FolderWithDotStays", "out/.", 1, "out/."},
        NameCase{"ParentFolderStays", "out/..", 1, "out/.."},
        NameCase{"ExistingFolderStays", "/tmp", 0, "/tmp"}, NameCase{"NoFileStaysNone", "", 3, ""},
        NameCase{"WritersExtension", "shot.png", 1, "shot.rank1.png", "png"},
        NameCase{"WritersExtensionThatIsTheWholeName", ".png", 0, ".rank0.png", "png"},
        NameCase{"WritersExtensionInAFolder", "out/.PNG", 2, "out/.rank2.PNG", "PNG"},
        NameCase{"WritersExtensionAfterSeveralDots", "a.b.tiff", 3, "a.b.rank3.tiff", "tiff"},
        NameCase{"WritersExtensionWithSpaces", "my shot.png", 0, "my shot.rank0.png", "png"},
        NameCase{"WithoutTheWritersExtension", "shot", 1, "shot.rank1", ""}),
    [](const testing::TestParamInfo<NameCase>& rInfo) { return rInfo.param.pcName; });
} // namespace
