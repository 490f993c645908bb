#pragma once

// Boost.Python pulls in Python.h, which has to come before the standard headers.
#include <boost/python/object.hpp>

#include <cstddef>

// Methods of a Boost.Python class that Python reaches as it reaches the methods of its own C types
// instead of through Boost.Python's dispatch (overload resolution, argument converters), which
// costs several times the work of a small method. Bind() replaces the Boost.Python function of a
// name on a class with a method descriptor of the interpreter's own kind (METH_FASTCALL), which
// the interpreter calls directly from a specialised call site. Its C function hands a call to the
// fast function when the call has the one shape that function handles: the expected number of
// positional arguments, no keywords, a str (exactly, no subclass) as first argument after the
// instance, and an instance for which the target function finds a target. Every other call goes
// to the Boost.Python function unchanged, so its conversions, its refusals
// (Boost.Python.ArgumentError) and their texts stay what they were; so does a call through the
// class whose first argument is no instance of exactly that class.
//
// Everything here needs the interpreter's lock, as every Python object does.
class PyFastMethod {
public:
    // What a fast function found for a few first arguments, for its target to keep: a look-up
    // there reads a few words. The names are compared by identity, and held, so that no other
    // str can take their place. Zero-initialised ({}) it is empty.
    class Cache {
    public:
        struct Entry {
            PyObject* pName;
            // Null once forgotten.
            void* pValue;
            int nKind;
        };

        // Null when the name is not in the cache.
        Entry* Find(PyObject* pName) {
            for (Entry& rEntry : m_aEntries)
                if (rEntry.pName == pName)
                    return &rEntry;
            return nullptr;
        }
        // The name's entry: its own if it has one, otherwise a new one (its value null) in place
        // of the one added longest ago.
        Entry& Add(PyObject* pName);
        // Keeps the names, so that it needs no interpreter lock.
        void ForgetValues();
        // Gives the names back; needs the lock.
        void Clear();

    private:
        Entry m_aEntries[4];
        unsigned int m_nNext;
    };

    // The target of a call through an instance of the class, or null, which sends the call to the
    // fallback.
    using TargetFunction = void* (*)(PyObject* pInstance);
    // Handles a call of the expected shape: ppArgs are the arguments after the instance. Returns
    // a new reference, or null with a Python error set; a C++ exception becomes a Python error.
    using FastFunction = PyObject* (*)(void* pTarget, PyObject* const* ppArgs);

    // Replaces the class's Boost.Python function pcName (a literal) by the fast method; nArgs
    // counts the arguments after the instance. The first class bound keeps its Boost.Python
    // function as fallback for every class bound later: it does not depend on the class.
    template <TargetFunction pfTarget, FastFunction pfFast, Py_ssize_t nArgs>
    static void Bind(const boost::python::object& oClass, const char* pcName) {
        Bind(oClass, pcName, Binding<pfTarget, pfFast, nArgs>::SoMethod);
    }

private:
    struct Method {
        // First, so that the definition a descriptor holds leads to the rest.
        PyMethodDef oDefinition;
        PyObject* pFallback;
    };
    // The C function and the definition of one fast method. The target and fast functions are
    // called directly, so that the compiler can merge them into the C function: a call of the
    // expected shape costs no call through a pointer beyond the interpreter's own.
    template <TargetFunction pfTarget, FastFunction pfFast, Py_ssize_t nArgs> struct Binding {
        static PyObject* Call(PyObject* pInstance, PyObject* const* ppArgs, Py_ssize_t nGiven,
                              PyObject* pKeywordNames) {
            if (pKeywordNames == nullptr && nGiven == nArgs && PyUnicode_CheckExact(ppArgs[0]))
                if (void* pTarget = pfTarget(pInstance)) {
                    try {
                        return pfFast(pTarget, ppArgs);
                    } catch (...) {
                        return SetPythonError();
                    }
                }
            return CallFallback(SoMethod, pInstance, ppArgs, nGiven, pKeywordNames);
        }
        static inline Method SoMethod{
            {nullptr, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&Call)),
             METH_FASTCALL | METH_KEYWORDS, nullptr},
            nullptr};
    };

    static void Bind(const boost::python::object& oClass, const char* pcName, Method& rMethod);
    // The C++ exception being handled as a Python error, as Boost.Python raises it; null.
    static PyObject* SetPythonError();
    // The Boost.Python function, with the instance first.
    static PyObject* CallFallback(const Method& rMethod, PyObject* pInstance,
                                  PyObject* const* ppArgs, Py_ssize_t nGiven,
                                  PyObject* pKeywordNames);
    // A call through the class: the instance is the first of ppArgs.
    static PyObject* CallThroughClass(PyObject* pDescriptor, PyObject* const* ppArgs,
                                      std::size_t nArgsAndFlags, PyObject* pKeywordNames);
};
