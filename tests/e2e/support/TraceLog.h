#pragma once

#include <string>
#include <vector>

// The lines of a --trace output, split into their fields. Values stay as written, so that tests
// compare them exactly, as the trace's readers would parse them.
class TraceLog {
public:
    struct Entry {
        unsigned long nFrame;
        std::string strTime;
        std::string strObject;
        std::string strProperty;
        std::string strValue;
    };

    // Lines that are not trace lines are kept in GetStrayLines().
    explicit TraceLog(const std::string& strText);

    const std::vector<Entry>& GetEntries() const { return m_vecEntries; }
    const std::vector<std::string>& GetStrayLines() const { return m_vecStrayLines; }
    unsigned long GetLastFrame() const;

    // The value the property had in the frame: the one of its last line at or before it; empty
    // when the trace has none.
    std::string GetValue(const std::string& strObject, const std::string& strProperty,
                         unsigned long nFrame) const;
    // The values of a value array such as "[0.5,1,0,1]"; empty when the text is none.
    static std::vector<double> GetNumbers(const std::string& strValue);

private:
    std::vector<Entry> m_vecEntries;
    std::vector<std::string> m_vecStrayLines;
};
