#pragma once

#include <string>

// A fresh folder under the system's temporary folder for one test, removed with everything in it
// when the object goes.
class TestDirectory {
public:
    TestDirectory();
    TestDirectory(const TestDirectory&) = delete;
    TestDirectory& operator=(const TestDirectory&) = delete;
    ~TestDirectory();

    const std::string& GetPath() const { return m_strPath; }
    // The path of a file in the folder.
    std::string GetFile(const std::string& strName) const;
    // Writes the text to the file (making missing sub-folders) and returns its path.
    std::string Write(const std::string& strName, const std::string& strText) const;
    // The file's text, empty when it cannot be read.
    std::string Read(const std::string& strName) const;

private:
    std::string m_strPath;
};
