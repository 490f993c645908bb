#pragma once

#include <VistaDataFlowNet/VdfnActionObject.h>
#include <VistaDataFlowNet/VdfnPort.h>
#include <VistaDataFlowNet/VdfnPortTypeCompare.h>

#include <string>
#include <utility>

// What an "Action" node keeps per property. Each binder knows its property's value type, so an
// evaluation calls the typed functor directly, without looking anything up. The value type table
// makes them (see IVdfnValueType).

// Hands an in-port's value to a setter.
class IVdfnActionInBinder {
public:
    explicit IVdfnActionInBinder(std::string strName) : m_strName(std::move(strName)) {}
    virtual ~IVdfnActionInBinder() = default;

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

// Writes a getter's value to an out-port.
class IVdfnActionOutBinder {
public:
    virtual ~IVdfnActionOutBinder() = default;
    // The out-port of the property; the node base takes it over at registration.
    virtual IVdfnPort* GetPort() const = 0;
    // Reads the getter and writes the port when the value differs from the port's, or when the
    // port was never written.
    virtual void Refresh(const IVdfnActionObject& rObject, double dTimeStamp) = 0;
};

template <class T> class TVdfnActionInBinder : public IVdfnActionInBinder {
public:
    TVdfnActionInBinder(std::string strName, IVdfnActionObject::TActionSet<T>* pSetter)
        : IVdfnActionInBinder(std::move(strName)), m_pSetter(pSetter) {}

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

// The port is made with the binder and handed to the node at registration, which frees it.
template <class T> class TVdfnActionOutBinder : public IVdfnActionOutBinder {
public:
    explicit TVdfnActionOutBinder(IVdfnActionObject::TActionGet<T>* pGetter)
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
