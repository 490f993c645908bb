/*
 * Supplies the defaults of an action object: the text operators and Pull() answer false without
 * touching anything, and the time stamp is merely stored.
 */
#include <VistaDataFlowNet/VdfnActionObject.h>

bool IVdfnActionObject::IActionSet::operator()(IVistaPropertyAwareable&, const VistaProperty&) {
    return false;
}

bool IVdfnActionObject::IActionGet::operator()(const IVistaPropertyAwareable&,
                                               VistaProperty&) const {
    return false;
}

bool IVdfnActionObject::Pull() {
    return false;
}

void IVdfnActionObject::SetUpdateTimeStamp(double dTimeStamp) {
    m_dUpdateTimeStamp = dTimeStamp;
}
