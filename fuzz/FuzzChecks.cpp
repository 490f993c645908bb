/*
 * Ends a fuzz run with a line on stderr and an abort when a check fails, including the check of a
 * message's file and line prefix.
 */
#include "FuzzChecks.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

void FuzzFault(const char* pcTarget, const std::string& strWhat, const std::string& strDetail) {
    std::fprintf(stderr, "%s: %s: %s\n", pcTarget, strWhat.c_str(), strDetail.c_str());
    std::abort();
}

void FuzzCheckFileAndLine(const char* pcTarget, const std::string& strFile,
                          const std::string& strMessage) {
    const std::string strPrefix = strFile + ":";
    std::size_t nEnd = 0;
    if (strMessage.compare(0, strPrefix.size(), strPrefix) == 0) {
        nEnd = strPrefix.size();
        while (nEnd < strMessage.size() &&
               std::isdigit(static_cast<unsigned char>(strMessage[nEnd])))
            ++nEnd;
    }
    // For file "a.ini", "a.ini:12: bad" passes with nEnd 8; a wrong prefix leaves nEnd at 0, and a
    // missing number or empty text fails too.
    if (nEnd <= strPrefix.size() || strMessage.compare(nEnd, 2, ": ") != 0 ||
        strMessage.size() == nEnd + 2)
        FuzzFault(pcTarget, "a message without file and line", strMessage);
}
