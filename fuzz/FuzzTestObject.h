#pragma once

#include <VistaBase/VistaVector3D.h>
#include <VistaDataFlowNet/VdfnActionObject.h>

#include <list>
#include <string>

// The action object that fuzzed graphs reach through "Action" nodes: a settable and gettable
// float "brightness" and VistaVector3D "position", and an int "steps" that can only be set, so
// that graphs meet in-ports and out-ports of every kind and type mismatches.
class FuzzTestObject : public IVdfnActionObject {
public:
    bool SetBrightness(float fBrightness);
    float GetBrightness() const;
    bool SetPosition(const VistaVector3D& v3Position);
    VistaVector3D GetPosition() const;
    bool SetSteps(int nSteps);

    std::string GetReflectionableType() const override;
    int AddToBaseTypeList(std::list<std::string>& rList) const override;

private:
    float m_fBrightness = 0.0f;
    VistaVector3D m_v3Position{0.0f, 0.0f, 0.0f};
    int m_nSteps = 0;
};
