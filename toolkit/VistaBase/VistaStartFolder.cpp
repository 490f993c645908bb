/*
 * Fixes the start folder at its first use and resolves relative names against it.
 */
#include <VistaBase/VistaStartFolder.h>

#include <filesystem>
#include <system_error>

namespace {
const std::filesystem::path& GetStartFolder() {
    static const std::filesystem::path SoFolder = []() {
        std::error_code oError;
        // With an error code, a failure gives an empty path instead of throwing; Resolve() then
        // returns names unchanged.
        return std::filesystem::current_path(oError);
    }();
    return SoFolder;
}
} // namespace

void VistaStartFolder::Remember() {
    // Called only to initialise the static, which must happen before the current folder changes.
    GetStartFolder();
}

std::string VistaStartFolder::Resolve(const std::string& strFile) {
    const std::filesystem::path oFile(strFile);
    if (strFile.empty() || oFile.is_absolute() || GetStartFolder().empty())
        return strFile;
    return (GetStartFolder() / oFile).string();
}

std::string VistaStartFolder::GetPath() {
    return GetStartFolder().string();
}
