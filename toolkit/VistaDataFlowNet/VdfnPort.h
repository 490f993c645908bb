#pragma once

#include <cstddef>
#include <new>
#include <typeinfo>

// A value carrier between nodes. Besides its value a port keeps the time of its last write and a
// counter that every write raises by one; readers compare counters to learn about changes.
// A write is: the value, then the writing node's update time as stamp, then the counter + 1.
class IVdfnPort {
public:
    IVdfnPort() = default;
    IVdfnPort(const IVdfnPort&) = delete;
    IVdfnPort& operator=(const IVdfnPort&) = delete;
    virtual ~IVdfnPort() = default;

    // Ports are made in the port pool (see VdfnBlockPool), so that the ports a graph run reads lie
    // side by side in memory. Types aligned beyond operator new's alignment come from the general
    // heap.
    static void* operator new(std::size_t nBytes);
    static void operator delete(void* pPort, std::size_t nBytes);
    static void* operator new(std::size_t nBytes, std::align_val_t eAlignment);
    static void operator delete(void* pPort, std::size_t nBytes, std::align_val_t eAlignment);

    double GetUpdateTimeStamp() const { return m_dUpdateTimeStamp; }
    void SetUpdateTimeStamp(double dTimeStamp) { m_dUpdateTimeStamp = dTimeStamp; }
    unsigned int GetUpdateCounter() const { return m_nUpdateCounter; }
    void IncUpdateCounter() { ++m_nUpdateCounter; }
    // For a copy of a port kept elsewhere (a cluster rank's copy of the master's port), which
    // has to show the same counter.
    void SetUpdateCounter(unsigned int nCounter) { m_nUpdateCounter = nCounter; }

    virtual const std::type_info& GetValueType() const = 0;

private:
    double m_dUpdateTimeStamp = 0.0;
    unsigned int m_nUpdateCounter = 0;
};

// A port holding one T, read and written directly. Ports are told apart by run-time type test
// (dynamic_cast to TVdfnPort<T>).
template <class T> class TVdfnPort : public IVdfnPort {
public:
    using ValueType = T;

    TVdfnPort() : m_oValue() {}
    explicit TVdfnPort(const T& oValue) : m_oValue(oValue) {}

    const T& GetValue() const { return m_oValue; }
    T& GetValueRef() { return m_oValue; }
    void SetValue(const T& oValue) { m_oValue = oValue; }

    // The whole write: value, time stamp, counter + 1.
    void SetValue(const T& oValue, double dTimeStamp) {
        m_oValue = oValue;
        SetUpdateTimeStamp(dTimeStamp);
        IncUpdateCounter();
    }

    const std::type_info& GetValueType() const override { return typeid(T); }

private:
    T m_oValue;
};
