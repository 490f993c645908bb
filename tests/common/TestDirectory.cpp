/*
 * Makes a uniquely named temporary folder, resolves file names against it for writing and reading,
 * and deletes the whole tree in the destructor.
 */
#include "common/TestDirectory.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

TestDirectory::TestDirectory() {
    std::string strTemplate =
        (std::filesystem::temp_directory_path() / "dfnsphere-XXXXXX").string();
    // mkdtemp() replaces the X's in place, so it needs a writable buffer with a terminating NUL.
    std::vector<char> vecName(strTemplate.begin(), strTemplate.end());
    vecName.push_back('\0');
    if (mkdtemp(vecName.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder from " + strTemplate);
    m_strPath = vecName.data();
}

TestDirectory::~TestDirectory() {
    // The overload taking an error code reports a failed removal there instead of throwing out of
    // the destructor.
    std::error_code oError;
    std::filesystem::remove_all(m_strPath, oError);
}

std::string TestDirectory::GetFile(const std::string& strName) const {
    return (std::filesystem::path(m_strPath) / strName).string();
}

std::string TestDirectory::Write(const std::string& strName, const std::string& strText) const {
    const std::filesystem::path oPath = GetFile(strName);
    std::filesystem::create_directories(oPath.parent_path());
    std::ofstream(oPath, std::ios::binary) << strText;
    return oPath.string();
}

std::string TestDirectory::Read(const std::string& strName) const {
    std::ifstream oFile(GetFile(strName), std::ios::binary);
    std::ostringstream oText;
    oText << oFile.rdbuf();
    return oText.str();
}
