#pragma once

#include <VistaDataFlowNet/VdfnActionObject.h>

#include <string>

// Typed functors for test action objects: a setter and a getter of a T through its member
// functions, registered for the class strClass when made (the functor registry owns them).
template <class T, class V> class TestSetter : public IVdfnActionObject::TActionSet<V> {
public:
    TestSetter(bool (T::*pfSet)(const V&), const std::string& strProperty,
               const std::string& strClass)
        : IVdfnActionObject::TActionSet<V>(strProperty, strClass, "set " + strProperty),
          m_pfSet(pfSet) {}
    bool SetValue(IVdfnActionObject& rObject, const V& oValue) override {
        return (static_cast<T&>(rObject).*m_pfSet)(oValue);
    }

private:
    bool (T::*m_pfSet)(const V&);
};

template <class T, class V> class TestGetter : public IVdfnActionObject::TActionGet<V> {
public:
    TestGetter(V (T::*pfGet)() const, const std::string& strProperty, const std::string& strClass)
        : IVdfnActionObject::TActionGet<V>(strProperty, strClass, "get " + strProperty),
          m_pfGet(pfGet) {}
    V GetValue(const IVdfnActionObject& rObject) const override {
        return (static_cast<const T&>(rObject).*m_pfGet)();
    }
    bool GetValue(const IVdfnActionObject& rObject, V& rValue) const override {
        rValue = GetValue(rObject);
        return true;
    }

private:
    V (T::*m_pfGet)() const;
};
