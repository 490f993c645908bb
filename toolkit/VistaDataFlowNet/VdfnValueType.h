#pragma once

#include <VistaDataFlowNet/VdfnActionBinder.h>
#include <VistaDataFlowNet/VdfnActionObject.h>
#include <VistaDataFlowNet/VdfnPort.h>
#include <VistaDataFlowNet/VdfnPortTypeCompare.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

class IVistaPropertyGetFunctor;
class IVistaPropertySetFunctor;

// Everything the toolkit does with one value type that ports carry, so that a new type is one
// entry in VdfnValueTypeTable. The calls taking a port need a port of this type
// (GetValueType() == GetType()); any other port throws std::invalid_argument.
class IVdfnValueType {
public:
    IVdfnValueType() = default;
    IVdfnValueType(const IVdfnValueType&) = delete;
    IVdfnValueType& operator=(const IVdfnValueType&) = delete;
    virtual ~IVdfnValueType() = default;

    // The readable name ("float", "VistaVector3D"), as messages and listings show it.
    virtual const std::string& GetName() const = 0;
    virtual const std::type_info& GetType() const = 0;

    // New objects; the caller owns them.
    virtual IVdfnPort* CreatePort() const = 0;
    virtual IVdfnPortTypeCompare* CreatePrototype() const = 0;
    // Null when the functor is not a typed functor (TActionSet / TActionGet) of this type.
    virtual std::unique_ptr<IVdfnActionInBinder>
    CreateInBinder(IVistaPropertySetFunctor* pFunctor) const = 0;
    virtual std::unique_ptr<IVdfnActionOutBinder>
    CreateOutBinder(IVistaPropertyGetFunctor* pFunctor) const = 0;

    // The port's value as JSON.
    virtual std::string PortToJson(const IVdfnPort& rPort) const = 0;
    // The getter's value for the object as JSON; the getter must be a TActionGet of this type.
    virtual std::string GetterToJson(const IVdfnActionObject& rObject,
                                     const IVistaPropertyGetFunctor& rGetter) const = 0;

    // The port's value as bytes, bit-exact in the machine's byte order, appended to rvecBytes.
    virtual void AppendBytes(const IVdfnPort& rPort,
                             std::vector<unsigned char>& rvecBytes) const = 0;
    // Reads one value from the front of [rpBytes, pEnd) into the port (its value only, not its
    // stamp or counter) and moves rpBytes past it; false, with port and rpBytes unchanged, when
    // the bytes hold no whole value.
    virtual bool ReadBytes(const unsigned char*& rpBytes, const unsigned char* pEnd,
                           IVdfnPort& rPort) const = 0;
    // Where the port keeps its value, when the value is its bytes as AppendBytes() writes them
    // (types copied bit for bit), with their number; null for other types. Lets a caller that
    // moves many values read and write them in place.
    virtual unsigned char* GetValueBytes(IVdfnPort& rPort, std::size_t& rnBytes) const = 0;
    // A 64-bit FNV-1a digest of the value's bytes, continued from nDigest, so that the digests of
    // several ports chain into one. Equal values bit for bit give equal digests.
    static constexpr std::uint64_t SnDigestStart = 14695981039346656037ull;
    virtual std::uint64_t Digest(const IVdfnPort& rPort,
                                 std::uint64_t nDigest = SnDigestStart) const = 0;
};

// How a value becomes bytes and back. Types that can be copied bit for bit need nothing more;
// others specialise it, as std::string does.
template <class T> struct TVdfnValueBytes {
    static_assert(std::is_trivially_copyable_v<T>,
                  "a value type that is not trivially copyable needs its own TVdfnValueBytes");
    // The value's bytes are the value, in place.
    static constexpr bool SbInPlace = true;
    static void Append(const T& oValue, std::vector<unsigned char>& rvecBytes) {
        const auto* pBytes = reinterpret_cast<const unsigned char*>(&oValue);
        rvecBytes.insert(rvecBytes.end(), pBytes, pBytes + sizeof(T));
    }
    static bool Read(const unsigned char*& rpBytes, const unsigned char* pEnd, T& rValue) {
        if (pEnd - rpBytes < static_cast<std::ptrdiff_t>(sizeof(T)))
            return false;
        std::memcpy(static_cast<void*>(&rValue), rpBytes, sizeof(T));
        rpBytes += sizeof(T);
        return true;
    }
};

// A bool is one byte, 0 or 1: any other byte would be a bool with no defined value.
template <> struct TVdfnValueBytes<bool> {
    static void Append(bool bValue, std::vector<unsigned char>& rvecBytes) {
        rvecBytes.push_back(bValue ? 1 : 0);
    }
    static bool Read(const unsigned char*& rpBytes, const unsigned char* pEnd, bool& rbValue) {
        if (pEnd == rpBytes || *rpBytes > 1)
            return false;
        rbValue = *rpBytes++ == 1;
        return true;
    }
};

// A string is its length (8 bytes) and its bytes.
template <> struct TVdfnValueBytes<std::string> {
    static void Append(const std::string& strValue, std::vector<unsigned char>& rvecBytes) {
        TVdfnValueBytes<std::uint64_t>::Append(strValue.size(), rvecBytes);
        rvecBytes.insert(rvecBytes.end(), strValue.begin(), strValue.end());
    }
    static bool Read(const unsigned char*& rpBytes, const unsigned char* pEnd,
                     std::string& rstrValue) {
        const unsigned char* p = rpBytes;
        std::uint64_t nSize = 0;
        if (!TVdfnValueBytes<std::uint64_t>::Read(p, pEnd, nSize) ||
            nSize > static_cast<std::uint64_t>(pEnd - p))
            return false;
        rstrValue.assign(reinterpret_cast<const char*>(p), static_cast<std::size_t>(nSize));
        rpBytes = p + nSize;
        return true;
    }
};

// Whether TVdfnValueBytes<T> copies T bit for bit; false for specialisations that do not say so.
template <class T, class = void> struct TVdfnValueBytesInPlace : std::false_type {};
template <class T>
struct TVdfnValueBytesInPlace<T, std::void_t<decltype(TVdfnValueBytes<T>::SbInPlace)>>
    : std::bool_constant<TVdfnValueBytes<T>::SbInPlace> {};

template <class T> class TVdfnValueType : public IVdfnValueType {
public:
    using JsonWriter = std::string (*)(const T&);

    TVdfnValueType(std::string strName, JsonWriter pfJson)
        : m_strName(std::move(strName)), m_pfJson(pfJson) {}

    const std::string& GetName() const override { return m_strName; }
    const std::type_info& GetType() const override { return typeid(T); }

    IVdfnPort* CreatePort() const override { return new TVdfnPort<T>; }
    IVdfnPortTypeCompare* CreatePrototype() const override {
        return new TVdfnPortTypeCompare<TVdfnPort<T>>;
    }
    std::unique_ptr<IVdfnActionInBinder>
    CreateInBinder(IVistaPropertySetFunctor* pFunctor) const override {
        auto* pSetter = dynamic_cast<IVdfnActionObject::TActionSet<T>*>(pFunctor);
        if (pSetter == nullptr)
            return nullptr;
        return std::make_unique<TVdfnActionInBinder<T>>(pFunctor->GetNameForNameable(), pSetter);
    }
    std::unique_ptr<IVdfnActionOutBinder>
    CreateOutBinder(IVistaPropertyGetFunctor* pFunctor) const override {
        auto* pGetter = dynamic_cast<IVdfnActionObject::TActionGet<T>*>(pFunctor);
        if (pGetter == nullptr)
            return nullptr;
        return std::make_unique<TVdfnActionOutBinder<T>>(pGetter);
    }

    std::string PortToJson(const IVdfnPort& rPort) const override {
        return m_pfJson(Typed(rPort).GetValue());
    }
    std::string GetterToJson(const IVdfnActionObject& rObject,
                             const IVistaPropertyGetFunctor& rGetter) const override {
        const auto* pGetter = dynamic_cast<const IVdfnActionObject::TActionGet<T>*>(&rGetter);
        if (pGetter == nullptr)
            throw std::invalid_argument("getter '" + rGetter.GetNameForNameable() +
                                        "' does not read a " + m_strName);
        return m_pfJson(pGetter->GetValue(rObject));
    }

    void AppendBytes(const IVdfnPort& rPort, std::vector<unsigned char>& rvecBytes) const override {
        TVdfnValueBytes<T>::Append(Typed(rPort).GetValue(), rvecBytes);
    }
    bool ReadBytes(const unsigned char*& rpBytes, const unsigned char* pEnd,
                   IVdfnPort& rPort) const override {
        auto& rTyped = const_cast<TVdfnPort<T>&>(Typed(rPort));
        T oValue{};
        if (!TVdfnValueBytes<T>::Read(rpBytes, pEnd, oValue))
            return false;
        rTyped.SetValue(oValue);
        return true;
    }
    unsigned char* GetValueBytes(IVdfnPort& rPort, std::size_t& rnBytes) const override {
        if constexpr (TVdfnValueBytesInPlace<T>::value) {
            rnBytes = sizeof(T);
            auto& rTyped = const_cast<TVdfnPort<T>&>(Typed(rPort));
            return reinterpret_cast<unsigned char*>(&rTyped.GetValueRef());
        } else {
            rnBytes = 0;
            return nullptr;
        }
    }
    std::uint64_t Digest(const IVdfnPort& rPort, std::uint64_t nDigest) const override {
        std::vector<unsigned char> vecBytes;
        AppendBytes(rPort, vecBytes);
        for (const unsigned char c : vecBytes)
            nDigest = (nDigest ^ c) * 1099511628211ull;
        return nDigest;
    }

private:
    const TVdfnPort<T>& Typed(const IVdfnPort& rPort) const {
        if (rPort.GetValueType() != typeid(T))
            throw std::invalid_argument("a port of another type than " + m_strName);
        return static_cast<const TVdfnPort<T>&>(rPort);
    }

    std::string m_strName;
    JsonWriter m_pfJson;
};
