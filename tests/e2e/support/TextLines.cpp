/*
 * Splits captured text into lines and fills in folder placeholders.
 */
#include "TextLines.h"

#include <sstream>

std::vector<std::string> SplitLines(const std::string& strText) {
    std::vector<std::string> vecLines;
    std::istringstream oStream(strText);
    // A final newline adds no empty entry: "a\n" gives one line, "a\n\n" gives two.
    for (std::string strLine; std::getline(oStream, strLine);)
        vecLines.push_back(strLine);
    return vecLines;
}

std::string InFolder(const std::string& strText, const std::string& strFolder) {
    std::string strResult;
    for (const char c : strText)
        strResult += c == '@' ? strFolder : std::string(1, c);
    return strResult;
}
