/*
 * Gives fuzzed graphs a small object whose properties they can drive and read by name. The functor
 * arrays bind the member functions to property names under the class name, and the type list names
 * that same class, so that a lookup by type can lead from an object to its functors. The setters
 * store whatever value arrives.
 */
#include "FuzzTestObject.h"

#include <ActionFunctors.h>

namespace {
// Built before main, in this order: the functors take the class name from SsReflectionName. The
// property functor registry owns them.
const std::string SsReflectionName("FuzzTestObject");

// The array is there to run the constructors; the functors are found through the registry. "steps"
// appears here but not among the getters.
IVistaPropertySetFunctor* SaSetter[] = {
    new TActionSetFunctor<FuzzTestObject, float, float>(
        &FuzzTestObject::SetBrightness, "brightness", SsReflectionName, "set brightness"),
    new TActionSetFunctor<FuzzTestObject, VistaVector3D, const VistaVector3D&>(
        &FuzzTestObject::SetPosition, "position", SsReflectionName, "set position"),
    new TActionSetFunctor<FuzzTestObject, int, int>(&FuzzTestObject::SetSteps, "steps",
                                                    SsReflectionName, "set steps"),
    nullptr};

IVistaPropertyGetFunctor* SaGetter[] = {
    new TActionGetFunctor<FuzzTestObject, float>(&FuzzTestObject::GetBrightness, "brightness",
                                                 SsReflectionName, "return brightness"),
    new TActionGetFunctor<FuzzTestObject, VistaVector3D>(&FuzzTestObject::GetPosition, "position",
                                                         SsReflectionName, "return position"),
    nullptr};
} // namespace

// The setters return true even when the value is unchanged, and they notify nobody.
bool FuzzTestObject::SetBrightness(float fBrightness) {
    m_fBrightness = fBrightness;
    return true;
}

float FuzzTestObject::GetBrightness() const {
    return m_fBrightness;
}

bool FuzzTestObject::SetPosition(const VistaVector3D& v3Position) {
    m_v3Position = v3Position;
    return true;
}

VistaVector3D FuzzTestObject::GetPosition() const {
    return m_v3Position;
}

bool FuzzTestObject::SetSteps(int nSteps) {
    m_nSteps = nSteps;
    return true;
}

std::string FuzzTestObject::GetReflectionableType() const {
    return SsReflectionName;
}

// The base class adds its names first and the class's own name comes last. The result counts the
// added names, not the length of the list.
int FuzzTestObject::AddToBaseTypeList(std::list<std::string>& rList) const {
    const int n = IVdfnActionObject::AddToBaseTypeList(rList);
    rList.push_back("IVdfnActionObject");
    rList.push_back(SsReflectionName);
    return n + 2;
}
