#include <VistaDataFlowNet/VdfnActionNode.h>

#include <VistaBase/VistaVector3D.h>
#include <VistaDataFlowNet/VdfnActionObject.h>
#include <VistaDataFlowNet/VdfnPort.h>
#include <VistaDataFlowNet/VdfnPortTypeCompare.h>

#include <string>

class VdfnActionNode::IInBinder {
public:
    explicit IInBinder(std::string strName) : m_strName(std::move(strName)) {}
    virtual ~IInBinder() = default;

    const std::string& GetName() const { return m_strName; }
    // Takes the port now bound (or null); a new port's value reaches the setter in the next
    // evaluation, if the port was ever written.
    virtual void Bind(IVdfnPort* pPort) = 0;
    // Calls the setter when the port was written since the last call; true when it did.
    virtual bool Push(IVdfnActionObject& rObject) = 0;
    // A new in-port prototype accepting ports of the property's type.
    virtual IVdfnPortTypeCompare* CreatePrototype() const = 0;

private:
    std::string m_strName;
};

class VdfnActionNode::IOutBinder {
public:
    virtual ~IOutBinder() = default;
    // The out-port of the property; the node base takes it over at registration.
    virtual IVdfnPort* GetPort() const = 0;
    // Reads the getter and writes the port when the value differs from the port's, or when the
    // port was never written.
    virtual void Refresh(const IVdfnActionObject& rObject, double dTimeStamp) = 0;
};

template <class T> class VdfnActionNode::TInBinder : public VdfnActionNode::IInBinder {
public:
    TInBinder(std::string strName, IVdfnActionObject::TActionSet<T>* pSetter)
        : IInBinder(std::move(strName)), m_pSetter(pSetter) {}

    void Bind(IVdfnPort* pPort) override {
        auto* pTyped = dynamic_cast<TVdfnPort<T>*>(pPort);
        if (pTyped != m_pPort) {
            m_pPort = pTyped;
            m_nSeenCounter = 0;
        }
    }

    bool Push(IVdfnActionObject& rObject) override {
        if (m_pPort == nullptr || m_pPort->GetUpdateCounter() == m_nSeenCounter)
            return false;
        m_nSeenCounter = m_pPort->GetUpdateCounter();
        m_pSetter->SetValue(rObject, m_pPort->GetValue());
        return true;
    }

    IVdfnPortTypeCompare* CreatePrototype() const override {
        return new TVdfnPortTypeCompare<TVdfnPort<T>>;
    }

private:
    IVdfnActionObject::TActionSet<T>* m_pSetter;
    TVdfnPort<T>* m_pPort = nullptr;
    unsigned int m_nSeenCounter = 0;
};

template <class T> class VdfnActionNode::TOutBinder : public VdfnActionNode::IOutBinder {
public:
    explicit TOutBinder(IVdfnActionObject::TActionGet<T>* pGetter)
        : m_pGetter(pGetter), m_pPort(new TVdfnPort<T>) {}

    IVdfnPort* GetPort() const override { return m_pPort; }

    void Refresh(const IVdfnActionObject& rObject, double dTimeStamp) override {
        // Read into a kept value, so that strings reuse their storage from run to run.
        m_pGetter->GetValue(rObject, m_oValue);
        if (m_pPort->GetUpdateCounter() != 0 && m_oValue == m_pPort->GetValue())
            return;
        m_pPort->SetValue(m_oValue, dTimeStamp);
    }

private:
    IVdfnActionObject::TActionGet<T>* m_pGetter;
    TVdfnPort<T>* m_pPort;
    T m_oValue{};
};

template <class T, class... Ts>
std::unique_ptr<VdfnActionNode::IInBinder>
VdfnActionNode::MakeInBinder(IVistaPropertySetFunctor* pFunctor) {
    if (auto* pSetter = dynamic_cast<IVdfnActionObject::TActionSet<T>*>(pFunctor))
        return std::make_unique<TInBinder<T>>(pFunctor->GetNameForNameable(), pSetter);
    if constexpr (sizeof...(Ts) > 0)
        return MakeInBinder<Ts...>(pFunctor);
    else
        return nullptr;
}

template <class T, class... Ts>
std::unique_ptr<VdfnActionNode::IOutBinder>
VdfnActionNode::MakeOutBinder(IVistaPropertyGetFunctor* pFunctor) {
    if (auto* pGetter = dynamic_cast<IVdfnActionObject::TActionGet<T>*>(pFunctor))
        return std::make_unique<TOutBinder<T>>(pGetter);
    if constexpr (sizeof...(Ts) > 0)
        return MakeOutBinder<Ts...>(pFunctor);
    else
        return nullptr;
}

VdfnActionNode::VdfnActionNode(IVdfnActionObject* pObject) : m_pObject(pObject) {
    for (IVistaPropertySetFunctor* pFunctor : m_pObject->GetSetFunctors()) {
        auto pBinder = MakeInBinder<float, int, double, bool, std::string, VistaVector3D>(pFunctor);
        if (pBinder == nullptr)
            continue;
        RegisterInPortPrototype(pBinder->GetName(), pBinder->CreatePrototype());
        m_vecInBinders.push_back(std::move(pBinder));
    }
    for (IVistaPropertyGetFunctor* pFunctor : m_pObject->GetGetFunctors()) {
        auto pBinder =
            MakeOutBinder<float, int, double, bool, std::string, VistaVector3D>(pFunctor);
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
    for (const auto& pBinder : m_vecInBinders)
        pBinder->Bind(GetInPort(pBinder->GetName()));
    return GetIsValid();
}

bool VdfnActionNode::DoEvalNode() {
    bool bSet = false;
    for (const auto& pBinder : m_vecInBinders)
        bSet = pBinder->Push(*m_pObject) || bSet;
    if (bSet)
        m_pObject->SetUpdateTimeStamp(GetUpdateTimeStamp());
    if (!m_vecOutBinders.empty()) {
        m_pObject->Pull();
        for (const auto& pBinder : m_vecOutBinders)
            pBinder->Refresh(*m_pObject, GetUpdateTimeStamp());
    }
    return true;
}
