#pragma once

#include <string>
#include <vector>

class VistaPropertyList;

// One parameter a node creator reads from the node's <param> element, as the creator declares it:
// its name, what it takes, and its default (empty when the parameter must be given).
struct VdfnParameterSpec {
    std::string strName;
    std::string strTakes;
    std::string strDefault;
};

// Reads a node's parameters (the sub-list "param" of its property list) for its creator, one
// rule and one wording per kind of value. A missing parameter gives the default; one that is
// present but wrong throws a VistaExceptionBase such as "parameter 'min': 'low' is not a
// number", which the graph builder reports with the node's file, line, name and type.
class VdfnParameterReader {
public:
    // Whether a float may be infinite or NaN.
    enum class eNonFinite { REFUSE, ACCEPT };

    // The list is not copied: it must outlive the reader.
    explicit VdfnParameterReader(const VistaPropertyList& oNodeProperties);
    explicit VdfnParameterReader(VistaPropertyList&&) = delete;

    bool Has(const std::string& strName) const;
    // The text as written.
    std::string GetText(const std::string& strName) const;

    // A number whose nearest float is finite (text beyond float range is refused; text below
    // the smallest float becomes 0 or a subnormal). With eNonFinite::ACCEPT, "inf", "-inf" and
    // "nan" are numbers too.
    float GetFloat(const std::string& strName, float fDefault,
                   eNonFinite eRule = eNonFinite::REFUSE) const;
    // A whole number within int range.
    int GetInt(const std::string& strName, int nDefault) const;
    std::string GetString(const std::string& strName, const std::string& strDefault) const;
    // Throws when the parameter is missing.
    std::string GetRequiredString(const std::string& strName) const;
    // One of the names, exactly as written there.
    std::string GetChoice(const std::string& strName, const std::vector<std::string>& vecNames,
                          const std::string& strDefault) const;

    // The parameters a creator that declares vecSpecs takes: throws for the first attribute that
    // is not among them, e.g. "unknown parameter 'vaule'; it takes: value".
    void CheckNames(const std::vector<VdfnParameterSpec>& vecSpecs) const;

    // The rules on their own, for text read elsewhere; strName only names it in the message.
    static float ParseFloat(const std::string& strName, const std::string& strText,
                            eNonFinite eRule = eNonFinite::REFUSE);
    static int ParseInt(const std::string& strName, const std::string& strText);

private:
    const VistaPropertyList& m_oParams;
};
