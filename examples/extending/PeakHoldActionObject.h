#pragma once

#include <VistaDataFlowNet/VdfnActionObject.h>

#include <list>
#include <string>

// An example action object: graphs write a float to its property "level", and read back "level"
// and "peak", the highest level written so far (0 before the first write). An "Action" node on it
// gets the in-port "level" and the out-ports "level" and "peak"; the trace reports both getters.
class PeakHoldActionObject : public IVdfnActionObject {
public:
    PeakHoldActionObject();
    ~PeakHoldActionObject() override;

    bool SetLevel(float fLevel);
    float GetLevel() const;
    float GetPeak() const;

    // The reflection name under which the property functors were registered, and the base type
    // list through which the Action node finds them.
    std::string GetReflectionableType() const override;
    int AddToBaseTypeList(std::list<std::string>& rList) const override;

private:
    float m_fLevel = 0.0f;
    float m_fPeak = 0.0f;
    bool m_bWritten = false;
};
