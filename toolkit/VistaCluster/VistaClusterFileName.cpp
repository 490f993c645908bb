#include <VistaCluster/VistaClusterFileName.h>

#include <filesystem>

std::string VistaClusterFileName(const std::string& strFile, int nRank) {
    if (strFile.empty() || strFile == "-")
        return strFile;
    const std::filesystem::path oFile(strFile);
    // A name that is all extension (".trace") has none: the rank goes at the end.
    const std::string strExtension = oFile.extension().string();
    std::filesystem::path oRanked = oFile;
    oRanked.replace_filename(oFile.stem().string() + ".rank" + std::to_string(nRank) +
                             strExtension);
    return oRanked.string();
}
