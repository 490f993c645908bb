#pragma once

#include <VistaDataFlowNet/VdfnPort.h>

#include <typeinfo>

class IVdfnPort;

// An in-port prototype: tests whether a port may be bound to an in-port and names the accepted
// value type (the graph builder uses both to type-check edges).
class IVdfnPortTypeCompare {
public:
    IVdfnPortTypeCompare() = default;
    IVdfnPortTypeCompare(const IVdfnPortTypeCompare&) = delete;
    IVdfnPortTypeCompare& operator=(const IVdfnPortTypeCompare&) = delete;
    virtual ~IVdfnPortTypeCompare() = default;

    virtual bool IsTypeOf(const IVdfnPort* pPort) const = 0;
    virtual const std::type_info& GetValueType() const = 0;
    // Called with the port bound to the in-port, or null when the binding is removed.
    virtual void SetTarget(IVdfnPort* pPort) = 0;
};

// Accepts ports of type PortT. Made without assignment target, it only tests types; given one,
// it also writes the bound port (or null) into the target on every binding change.
template <class PortT> class TVdfnPortTypeCompare : public IVdfnPortTypeCompare {
public:
    explicit TVdfnPortTypeCompare(PortT** ppTarget = nullptr) : m_ppTarget(ppTarget) {}

    bool IsTypeOf(const IVdfnPort* pPort) const override {
        return dynamic_cast<const PortT*>(pPort) != nullptr;
    }
    const std::type_info& GetValueType() const override {
        return typeid(typename PortT::ValueType);
    }
    void SetTarget(IVdfnPort* pPort) override {
        if (m_ppTarget != nullptr)
            *m_ppTarget = dynamic_cast<PortT*>(pPort);
    }

private:
    PortT** m_ppTarget;
};
