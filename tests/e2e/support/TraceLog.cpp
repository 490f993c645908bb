/*
 * Parses trace text line by line into entries kept in input order, sets other lines aside, and
 * answers queries over the entries.
 */
#include "TraceLog.h"

#include <regex>
#include <sstream>

TraceLog::TraceLog(const std::string& strText) {
    static const std::regex SoLine("\\{\"frame\":([0-9]+),\"time\":([^,]+),\"object\":\"([^\"]*)\","
                                   "\"property\":\"([^\"]*)\",\"value\":(.*)\\}");
    std::istringstream oStream(strText);
    for (std::string strLine; std::getline(oStream, strLine);) {
        std::smatch oMatch;
        // The whole line must match, so a trace line with other output before or after it counts
        // as stray.
        if (std::regex_match(strLine, oMatch, SoLine))
            m_vecEntries.push_back(
                {std::stoul(oMatch[1]), oMatch[2], oMatch[3], oMatch[4], oMatch[5]});
        else
            m_vecStrayLines.push_back(strLine);
    }
}

unsigned long TraceLog::GetLastFrame() const {
    return m_vecEntries.empty() ? 0 : m_vecEntries.back().nFrame;
}

std::string TraceLog::GetValue(const std::string& strObject, const std::string& strProperty,
                               unsigned long nFrame) const {
    std::string strValue;
    for (const Entry& oEntry : m_vecEntries) {
        // Stopping here relies on frames never decreasing in the trace. With entries at frames 1
        // and 5, a query for frame 3 returns the value from frame 1.
        if (oEntry.nFrame > nFrame)
            break;
        if (oEntry.strObject == strObject && oEntry.strProperty == strProperty)
            strValue = oEntry.strValue;
    }
    return strValue;
}

std::vector<double> TraceLog::GetNumbers(const std::string& strValue) {
    std::vector<double> vecNumbers;
    // The size test comes first because front and back need a non-empty string.
    if (strValue.size() < 2 || strValue.front() != '[' || strValue.back() != ']')
        return vecNumbers;
    std::istringstream oStream(strValue.substr(1, strValue.size() - 2));
    for (std::string strNumber; std::getline(oStream, strNumber, ',');)
        vecNumbers.push_back(std::stod(strNumber));
    return vecNumbers;
}
