#include <VistaCluster/VistaClusterFileName.h>

#include <filesystem>
#include <system_error>

namespace {
// "out/", "out/.", "..", or a folder that exists: no file can be written there, and a ranked
// name would turn the mistake into a hidden file such as "out/.rank0".
bool NamesAFolder(const std::filesystem::path& oFile) {
    const std::filesystem::path oName = oFile.filename();
    std::error_code oError;
    return oName.empty() || oName == "." || oName == ".." ||
           std::filesystem::is_directory(oFile, oError);
}
} // namespace

std::string VistaClusterFileName(const std::string& strFile, int nRank,
                                 const std::string& strExtension) {
    if (strFile.empty() || strFile == "-")
        return strFile;
    const std::filesystem::path oFile(strFile);
    if (NamesAFolder(oFile))
        return strFile;
    const std::string strRank = ".rank" + std::to_string(nRank);
    const std::string strDotted = "." + strExtension;
    if (!strExtension.empty() && strFile.size() >= strDotted.size() &&
        strFile.compare(strFile.size() - strDotted.size(), strDotted.size(), strDotted) == 0)
        return strFile.substr(0, strFile.size() - strDotted.size()) + strRank + strDotted;
    std::filesystem::path oRanked = oFile;
    oRanked.replace_filename(oFile.stem().string() + strRank + oFile.extension().string());
    return oRanked.string();
}
