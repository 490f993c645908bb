/*
 * Installs the fast methods on a class and routes their calls. A call on an instance enters
 * through the descriptor's C function, while a call of the descriptor itself enters through
 * CallThroughClass(), which splits off the instance first. Both end at the same saved fallback
 * when the fast path does not apply. The cache is a small ring that owns its names but not its
 * values.
 */
#include "PyFastMethod.h"

#include <boost/python/errors.hpp>
#include <boost/python/handle.hpp>

#include <vector>

void PyFastMethod::Bind(const boost::python::object& oClass, const char* pcName, Method& rMethod) {
    // The class's own dictionary yields the stored object itself, neither inherited nor bound; a
    // missing name raises a KeyError.
    const boost::python::object oFunction = oClass.attr("__dict__")[pcName];
    if (rMethod.pFallback == nullptr) {
        // Kept, with its documentation, as long as the process: the interpreter is never
        // finalised.
        const boost::python::object oDoc = oFunction.attr("__doc__");
        rMethod.oDefinition.ml_name = pcName;
        // The UTF-8 text lives inside the str, so the extra reference, never given back, keeps
        // ml_doc valid.
        rMethod.oDefinition.ml_doc =
            oDoc.is_none() ? nullptr : PyUnicode_AsUTF8(boost::python::incref(oDoc.ptr()));
        rMethod.pFallback = boost::python::incref(oFunction.ptr());
    }
    PyObject* pDescriptor =
        PyDescr_NewMethod(reinterpret_cast<PyTypeObject*>(oClass.ptr()), &rMethod.oDefinition);
    if (pDescriptor == nullptr)
        boost::python::throw_error_already_set();
    // The interpreter's own vectorcall would raise its TypeError for a first argument of a foreign
    // type before the fallback could refuse it.
    reinterpret_cast<PyMethodDescrObject*>(pDescriptor)->vectorcall = &CallThroughClass;
    boost::python::setattr(oClass, pcName,
                           boost::python::object(boost::python::handle<>(pDescriptor)));
}

PyObject* PyFastMethod::SetPythonError() {
    // Rethrows the current exception to translate it, so this may only be called from within a
    // catch block.
    boost::python::handle_exception();
    return nullptr;
}

PyObject* PyFastMethod::CallFallback(const Method& rMethod, PyObject* pInstance,
                                     PyObject* const* ppArgs, Py_ssize_t nGiven,
                                     PyObject* pKeywordNames) {
    // The fallback takes the instance first, then the arguments, then the keywords' values.
    const Py_ssize_t nKeywords = pKeywordNames == nullptr ? 0 : PyTuple_GET_SIZE(pKeywordNames);
    // For obj.f("a", x=2), ppArgs holds "a" and 2, nGiven is 1 and the names are ("x",). The
    // vector becomes obj, "a", 2, and the count passed is 2, because keyword values are not
    // counted.
    std::vector<PyObject*> vecArgs{pInstance};
    vecArgs.insert(vecArgs.end(), ppArgs, ppArgs + nGiven + nKeywords);
    return PyObject_Vectorcall(rMethod.pFallback, vecArgs.data(),
                               static_cast<std::size_t>(nGiven) + 1, pKeywordNames);
}

PyObject* PyFastMethod::CallThroughClass(PyObject* pDescriptor, PyObject* const* ppArgs,
                                         std::size_t nArgsAndFlags, PyObject* pKeywordNames) {
    const auto* pMethodDescriptor = reinterpret_cast<PyMethodDescrObject*>(pDescriptor);
    const Method& rMethod = *reinterpret_cast<const Method*>(pMethodDescriptor->d_method);
    const Py_ssize_t nArgs = PyVectorcall_NARGS(nArgsAndFlags);
    // For C.f(obj, "a"), nArgs is 2: obj becomes the instance and one argument remains. Keyword
    // values still follow the positional ones, so moving the pointer by one suits them too.
    if (nArgs >= 1 && Py_TYPE(ppArgs[0]) == PyDescr_TYPE(pMethodDescriptor))
        return reinterpret_cast<_PyCFunctionFastWithKeywords>(reinterpret_cast<void (*)()>(
            rMethod.oDefinition.ml_meth))(ppArgs[0], ppArgs + 1, nArgs - 1, pKeywordNames);
    return PyObject_Vectorcall(rMethod.pFallback, ppArgs, nArgsAndFlags, pKeywordNames);
}

PyFastMethod::Cache::Entry& PyFastMethod::Cache::Add(PyObject* pName) {
    if (Entry* pOwn = Find(pName))
        return *pOwn;
    Entry& rEntry = m_aEntries[m_nNext];
    // The slots are taken in the order 0, 1, 2, 3, 0, so a fifth new name evicts the first,
    // however often that one was found since.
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
    // Values may stay behind: without its name an entry cannot be found, and Add() overwrites it
    // whole.
    for (Entry& rEntry : m_aEntries)
        Py_CLEAR(rEntry.pName);
}
