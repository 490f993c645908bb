// Replays the inputs that fuzzing found, and the seeds it starts from, through a fuzz target's
// entry point, so that the ordinary and the sanitizer test runs keep every finding fixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// C linkage keeps the name plain, so this declaration resolves to the fuzz target linked into the
// test without a shared header.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize);

namespace {
std::vector<std::filesystem::path> ListInputs() {
    std::vector<std::filesystem::path> vecFiles;
    for (const char* pcFolder : {DFNSPHERE_FUZZ_REGRESSIONS, DFNSPHERE_FUZZ_CORPUS}) {
        // A folder that does not exist is skipped here, because directory_iterator would throw on
        // it.
        if (!std::filesystem::is_directory(pcFolder))
            continue;
        for (const auto& oEntry : std::filesystem::directory_iterator(pcFolder))
            if (oEntry.is_regular_file() && oEntry.path().filename().string()[0] != '.')
                vecFiles.push_back(oEntry.path());
    }
    // The order in which a directory is listed is unspecified; sorting keeps the test order stable
    // between runs.
    std::sort(vecFiles.begin(), vecFiles.end());
    return vecFiles;
}

// "regressions_crash_0a1b..." or "corpus_demo_xml".
std::string CaseName(const testing::TestParamInfo<std::filesystem::path>& rInfo) {
    // The prefix is the name of the folder two levels above the file: corpus/graph/demo.xml gives
    // "corpus_demo.xml" here and "corpus_demo_xml" below.
    std::string strName = rInfo.param.parent_path().parent_path().filename().string() + "_" +
                          rInfo.param.filename().string();
    // GoogleTest accepts only letters, digits and underscores in these names and requires them to
    // be unique, so a.xml and a_xml in one folder would clash.
    std::replace_if(
        strName.begin(), strName.end(),
        [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return strName;
}
} // namespace

class FuzzReplayTest : public testing::TestWithParam<std::filesystem::path> {};

// An empty file is replayed too, as size 0. A failed check inside the target aborts the whole
// process instead of failing this comparison.
TEST_P(FuzzReplayTest, EndsCleanly) {
    std::ifstream ifsInput(GetParam(), std::ios::binary);
    ASSERT_TRUE(ifsInput) << GetParam();
    const std::string strData((std::istreambuf_iterator<char>(ifsInput)),
                              std::istreambuf_iterator<char>());
    EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(strData.data()),
                                     strData.size()),
              0);
}

INSTANTIATE_TEST_SUITE_P(Inputs, FuzzReplayTest, testing::ValuesIn(ListInputs()), CaseName);
