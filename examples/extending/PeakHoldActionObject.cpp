/*
 * Keeps the last level written and a running peak, and offers both as properties through functors
 * registered under the same name that AddToBaseTypeList reports.
 */
#include "PeakHoldActionObject.h"

#include <ActionFunctors.h>

namespace {
// One functor per property and direction, built before main. Their constructors enter them into
// the property functor registry, which owns them from then on.
const std::string SsReflectionName("PeakHoldActionObject");

// Must stay below SsReflectionName: globals of one file are initialised from top to bottom, and
// these constructors take that string.
IVistaPropertySetFunctor* SaSetter[] = {
    new TActionSetFunctor<PeakHoldActionObject, float, float>(
        &PeakHoldActionObject::SetLevel, "level", SsReflectionName, "sets the level"),
    nullptr};

// The peak has a getter but no setter, so only SetLevel moves it.
IVistaPropertyGetFunctor* SaGetter[] = {
    new TActionGetFunctor<PeakHoldActionObject, float>(&PeakHoldActionObject::GetLevel, "level",
                                                       SsReflectionName, "returns the level"),
    new TActionGetFunctor<PeakHoldActionObject, float>(
        &PeakHoldActionObject::GetPeak, "peak", SsReflectionName, "returns the highest level"),
    nullptr};
} // namespace

PeakHoldActionObject::PeakHoldActionObject() = default;

PeakHoldActionObject::~PeakHoldActionObject() = default;

bool PeakHoldActionObject::SetLevel(float fLevel) {
    m_fLevel = fLevel;
    // The first write replaces the initial 0 even when it is lower: writing -3 and then -5 leaves
    // the peak at -3.
    if (!m_bWritten || fLevel > m_fPeak)
        m_fPeak = fLevel;
    m_bWritten = true;
    return true;
}

float PeakHoldActionObject::GetLevel() const {
    return m_fLevel;
}

float PeakHoldActionObject::GetPeak() const {
    return m_fPeak;
}

std::string PeakHoldActionObject::GetReflectionableType() const {
    return SsReflectionName;
}

int PeakHoldActionObject::AddToBaseTypeList(std::list<std::string>& rList) const {
    // The base's names go in first, and its count plus one covers the name added here.
    const int n = IVdfnActionObject::AddToBaseTypeList(rList);
    rList.push_back(SsReflectionName);
    return n + 1;
}
