/*
 * Builds ports from an object's property functors and moves values through them. The constructor
 * pairs each usable functor with a binder of its value type; preparation then gives the in-binders
 * their current ports, and evaluation pushes inputs into the object before reading its outputs
 * back. Preparation has to come first, because an in-binder without a port pushes nothing.
 */
#include <VistaDataFlowNet/VdfnActionNode.h>

#include <VistaBase/VistaExceptionBase.h>
#include <VistaDataFlowNet/VdfnActionBinder.h>
#include <VistaDataFlowNet/VdfnActionObject.h>
#include <VistaDataFlowNet/VdfnValueTypeTable.h>

#include <string>
#include <type_traits>

namespace {
// The table entry of a typed functor's type; null for a functor that is not typed (its values
// travel as text only, so it gets no port).
template <class Typed, class Functor>
const IVdfnValueType* FindValueType(const std::string& strObjectName, Functor* pFunctor) {
    const auto* pTyped = dynamic_cast<const Typed*>(pFunctor);
    if (pTyped == nullptr)
        return nullptr;
    const VdfnValueTypeTable* pTable = VdfnValueTypeTable::GetSingleton();
    // The discarded branch is not instantiated, so Typed needs only the type query that fits its
    // direction.
    const std::type_info& oType = [&]() -> const std::type_info& {
        if constexpr (std::is_same_v<Typed, IVdfnActionObject::IActionSet>)
            return pTyped->GetSetterType();
        else
            return pTyped->GetGetterType();
    }();
    const IVdfnValueType* pValueType = pTable->Find(oType);
    if (pValueType == nullptr)
        VISTA_THROW("property '" + pFunctor->GetNameForNameable() + "' of object '" +
                    strObjectName + "' has the type " + pTable->GetTypeName(oType) +
                    ", which no port carries");
    return pValueType;
}
} // namespace

VdfnActionNode::VdfnActionNode(IVdfnActionObject* pObject, const std::string& strObjectName)
    : m_pObject(pObject) {
    const std::string strName =
        strObjectName.empty() ? m_pObject->GetNameForNameable() : strObjectName;
    for (IVistaPropertySetFunctor* pFunctor : m_pObject->GetSetFunctors()) {
        const IVdfnValueType* pType =
            FindValueType<IVdfnActionObject::IActionSet>(strName, pFunctor);
        std::unique_ptr<IVdfnActionInBinder> pBinder =
            pType == nullptr ? nullptr : pType->CreateInBinder(pFunctor);
        if (pBinder == nullptr)
            continue;
        // Registration reads the binder, so it has to come before the move below, which leaves
        // pBinder null.
        RegisterInPortPrototype(pBinder->GetName(), pBinder->CreatePrototype());
        m_vecInBinders.push_back(std::move(pBinder));
    }
    for (IVistaPropertyGetFunctor* pFunctor : m_pObject->GetGetFunctors()) {
        const IVdfnValueType* pType =
            FindValueType<IVdfnActionObject::IActionGet>(strName, pFunctor);
        std::unique_ptr<IVdfnActionOutBinder> pBinder =
            pType == nullptr ? nullptr : pType->CreateOutBinder(pFunctor);
        if (pBinder == nullptr)
            continue;
        // Getter names are unique, so registration cannot refuse (and free) the port.
        RegisterOutPort(pFunctor->GetNameForNameable(), pBinder->GetPort());
        m_vecOutBinders.push_back(std::move(pBinder));
    }
    SetEvaluationFlag(true);
}

VdfnActionNode::~VdfnActionNode() = default;

bool VdfnActionNode::PrepareEvaluationRun() {
    // Binding again to the same port keeps the binder's seen counter, so an unchanged value is not
    // set twice; a different port resets it to 0.
    for (const auto& pBinder : m_vecInBinders)
        pBinder->Bind(GetInPort(pBinder->GetName()));
    return GetIsValid();
}

bool VdfnActionNode::DoEvalNode() {
    bool bSet = false;
    // Push() stands left of the || so that it runs for every binder; the other way round, the
    // first true would skip the remaining setters.
    for (const auto& pBinder : m_vecInBinders)
        bSet = pBinder->Push(*m_pObject) || bSet;
    if (bSet)
        m_pObject->SetUpdateTimeStamp(GetUpdateTimeStamp());
    if (!m_vecOutBinders.empty()) {
        // Pull() precedes the getters, and a node without out-ports skips it. Setters have already
        // run, so the out-ports can show this run's inputs.
        m_pObject->Pull();
        for (const auto& pBinder : m_vecOutBinders)
            pBinder->Refresh(*m_pObject, GetUpdateTimeStamp());
    }
    return true;
}
