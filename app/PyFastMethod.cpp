#include "PyFastMethod.h"

#include <boost/python/errors.hpp>
#include <boost/python/handle.hpp>

#include <structmember.h>

#include <cstddef>

namespace {
struct FastMethodObject {
    PyObject oBase;
    // First after the head, where the type's vectorcall offset points.
    vectorcallfunc pfVectorcall;
    PyObject* pClass;
    PyFastMethod::TargetFunction pfTarget;
    PyFastMethod::FastFunction pfFast;
    Py_ssize_t nArgs;
    PyObject* pFallback;
};

FastMethodObject* AsFastMethod(PyObject* pObject) {
    return reinterpret_cast<FastMethodObject*>(pObject);
}

PyObject* CallFast(FastMethodObject* pMethod, void* pTarget, PyObject* const* ppArgs) {
    try {
        return pMethod->pfFast(pTarget, ppArgs + 1);
    } catch (...) {
        boost::python::handle_exception();
        return nullptr;
    }
}

PyObject* Vectorcall(PyObject* pCallable, PyObject* const* ppArgs, std::size_t nArgsAndFlags,
                     PyObject* pKeywordNames) {
    FastMethodObject* pMethod = AsFastMethod(pCallable);
    if (pKeywordNames == nullptr && PyVectorcall_NARGS(nArgsAndFlags) == pMethod->nArgs &&
        PyUnicode_CheckExact(ppArgs[1]) &&
        Py_TYPE(ppArgs[0]) == reinterpret_cast<PyTypeObject*>(pMethod->pClass))
        if (void* pTarget = pMethod->pfTarget(ppArgs[0]))
            return CallFast(pMethod, pTarget, ppArgs);
    return PyObject_Vectorcall(pMethod->pFallback, ppArgs, nArgsAndFlags, pKeywordNames);
}

// As a Python function binds: through an instance a bound method, through the class itself.
PyObject* DescriptorGet(PyObject* pSelf, PyObject* pInstance, PyObject*) {
    if (pInstance == nullptr || pInstance == Py_None) {
        Py_INCREF(pSelf);
        return pSelf;
    }
    return PyMethod_New(pSelf, pInstance);
}

void Deallocate(PyObject* pSelf) {
    PyTypeObject* pType = Py_TYPE(pSelf);
    Py_XDECREF(AsFastMethod(pSelf)->pFallback);
    Py_XDECREF(AsFastMethod(pSelf)->pClass);
    pType->tp_free(pSelf);
    Py_DECREF(pType);
}

// Name and documentation are the Boost.Python function's.
PyObject* GetFallbackAttribute(PyObject* pSelf, void* pcName) {
    return PyObject_GetAttrString(AsFastMethod(pSelf)->pFallback, static_cast<const char*>(pcName));
}

PyTypeObject* FastMethodType() {
    static PyMemberDef SaMembers[] = {
        {"__vectorcalloffset__", T_PYSSIZET,
         static_cast<Py_ssize_t>(offsetof(FastMethodObject, pfVectorcall)), READONLY, nullptr},
        {nullptr, 0, 0, 0, nullptr}};
    static PyGetSetDef SaGetters[] = {
        {"__name__", &GetFallbackAttribute, nullptr, nullptr, const_cast<char*>("__name__")},
        {"__doc__", &GetFallbackAttribute, nullptr, nullptr, const_cast<char*>("__doc__")},
        {nullptr, nullptr, nullptr, nullptr, nullptr}};
    static PyType_Slot SaSlots[] = {{Py_tp_call, reinterpret_cast<void*>(&PyVectorcall_Call)},
                                    {Py_tp_descr_get, reinterpret_cast<void*>(&DescriptorGet)},
                                    {Py_tp_dealloc, reinterpret_cast<void*>(&Deallocate)},
                                    {Py_tp_members, SaMembers},
                                    {Py_tp_getset, SaGetters},
                                    {0, nullptr}};
    static PyType_Spec SoSpec = {"dfnsphere.fast_method", sizeof(FastMethodObject), 0,
                                 Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_VECTORCALL |
                                     Py_TPFLAGS_METHOD_DESCRIPTOR | Py_TPFLAGS_IMMUTABLETYPE |
                                     Py_TPFLAGS_DISALLOW_INSTANTIATION,
                                 SaSlots};
    // Made once and kept: the interpreter is never finalised.
    static PyTypeObject* SpType = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&SoSpec));
    if (SpType == nullptr)
        boost::python::throw_error_already_set();
    return SpType;
}
} // namespace

boost::python::object PyFastMethod::Create(const boost::python::object& oClass,
                                           TargetFunction pfTarget, FastFunction pfFast,
                                           Py_ssize_t nArgs,
                                           const boost::python::object& oFallback) {
    PyTypeObject* pType = FastMethodType();
    PyObject* pObject = pType->tp_alloc(pType, 0);
    if (pObject == nullptr)
        boost::python::throw_error_already_set();
    FastMethodObject* pMethod = AsFastMethod(pObject);
    pMethod->pfVectorcall = &Vectorcall;
    pMethod->pClass = boost::python::incref(oClass.ptr());
    pMethod->pfTarget = pfTarget;
    pMethod->pfFast = pfFast;
    pMethod->nArgs = nArgs;
    pMethod->pFallback = boost::python::incref(oFallback.ptr());
    return boost::python::object(boost::python::handle<>(pObject));
}

PyFastMethod::Cache::Entry& PyFastMethod::Cache::Add(PyObject* pName) {
    if (Entry* pOwn = Find(pName))
        return *pOwn;
    Entry& rEntry = m_aEntries[m_nNext];
    m_nNext = (m_nNext + 1) % (sizeof(m_aEntries) / sizeof(m_aEntries[0]));
    Py_INCREF(pName);
    Py_XDECREF(rEntry.pName);
    rEntry = Entry{pName, nullptr, 0};
    return rEntry;
}

void PyFastMethod::Cache::ForgetValues() {
    for (Entry& rEntry : m_aEntries)
        rEntry.pValue = nullptr;
}

void PyFastMethod::Cache::Clear() {
    for (Entry& rEntry : m_aEntries)
        Py_CLEAR(rEntry.pName);
}
