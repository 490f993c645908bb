#include "MpiRun.h"

#include "TextLines.h"

#include <algorithm>

#include <cstdlib>

namespace {
const char* const SsMpirun = "/usr/bin/mpirun";

#ifdef DFNSPHERE_E2E_PRELOAD
// The sanitizer options of the test run, with the leak check off.
std::string WithoutLeakCheck() {
    const char* pcOptions = std::getenv("ASAN_OPTIONS");
    return std::string("ASAN_OPTIONS=") + (pcOptions != nullptr ? pcOptions : "") +
           ":detect_leaks=0";
}
#endif

// mpirun's options that give the ranks of one program what dfnsphere would get when run directly:
// in sanitizer builds the sanitizer runtime, preloaded, and the sanitizer options without the leak
// check. mpirun takes them for each program of a job apart.
std::vector<std::string> RankEnvironmentArgs() {
#ifdef DFNSPHERE_E2E_PRELOAD
    // mpirun is not built with the sanitizers: only the ranks get their runtime.
    return {"-x", std::string("LD_PRELOAD=") + DFNSPHERE_E2E_PRELOAD, "-x", WithoutLeakCheck()};
#else
    return {};
#endif
}

DfnsphereOptions BaseOptions(std::vector<std::string> vecMpirunArgs) {
    DfnsphereOptions oOptions;
    // HWLOC_COMPONENTS: mpirun's topology library would connect to every X display of the
    // machine, other tests' too, and end with Xlib's handler when one of them goes away.
    oOptions.vecEnvironment = {"OMPI_ALLOW_RUN_AS_ROOT=1", "OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1",
                               "HWLOC_COMPONENTS=-gl"};
    oOptions.vecWrapper = {SsMpirun, "--oversubscribe"};
#ifdef DFNSPHERE_E2E_PRELOAD
    oOptions.vecEnvironment.push_back("LD_PRELOAD=");
#endif
    const std::vector<std::string> vecRankArgs = RankEnvironmentArgs();
    oOptions.vecWrapper.insert(oOptions.vecWrapper.end(), vecRankArgs.begin(), vecRankArgs.end());
    oOptions.vecWrapper.insert(oOptions.vecWrapper.end(), vecMpirunArgs.begin(),
                               vecMpirunArgs.end());
    return oOptions;
}
} // namespace

DfnsphereOptions MpiRun::Options(int nRanks, const std::vector<std::string>& vecMpirunArgs) {
    DfnsphereOptions oOptions = BaseOptions(vecMpirunArgs);
    oOptions.vecWrapper.push_back("-np");
    oOptions.vecWrapper.push_back(std::to_string(nRanks));
    return oOptions;
}

DfnsphereOptions MpiRun::SplitOptions(int nFirstRanks, const std::vector<std::string>& vecFirstArgs,
                                      int nOtherRanks) {
    DfnsphereOptions oOptions = BaseOptions({});
    std::vector<std::string>& rvecWrapper = oOptions.vecWrapper;
    rvecWrapper.push_back("-np");
    rvecWrapper.push_back(std::to_string(nFirstRanks));
    rvecWrapper.push_back(DfnsphereProcess::GetBinary());
    rvecWrapper.insert(rvecWrapper.end(), vecFirstArgs.begin(), vecFirstArgs.end());
    rvecWrapper.push_back(":");
    const std::vector<std::string> vecRankArgs = RankEnvironmentArgs();
    rvecWrapper.insert(rvecWrapper.end(), vecRankArgs.begin(), vecRankArgs.end());
    rvecWrapper.push_back("-np");
    rvecWrapper.push_back(std::to_string(nOtherRanks));
    return oOptions;
}

DfnsphereOptions MpiRun::AloneOptions() {
    DfnsphereOptions oOptions;
#ifdef DFNSPHERE_E2E_PRELOAD
    oOptions.vecEnvironment.push_back(WithoutLeakCheck());
#endif
    return oOptions;
}

int MpiRun::CountLines(const std::string& strText, const std::string& strLine) {
    const std::vector<std::string> vecLines = SplitLines(strText);
    return static_cast<int>(std::count(vecLines.begin(), vecLines.end(), strLine));
}
