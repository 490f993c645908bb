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

std::string VistaClusterFileName(const std::string& strFile, int nRank) {
    if (strFile.empty() || strFile == "-")
        return strFile;
    const std::filesystem::path oFile(strFile);
    if (NamesAFolder(oFile))
        return strFile;
    // A name that is all extension (".trace") has none: the rank goes at the end.
    const std::string strExtension = oFile.extension().string();
    std::filesystem::path oRanked = oFile;
    oRanked.replace_filename(oFile.stem().string() + ".rank" + std::to_string(nRank) +
                             strExtension);
    return oRanked.string();
}
