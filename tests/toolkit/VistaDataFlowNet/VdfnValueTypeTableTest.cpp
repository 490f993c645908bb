/*
 * Checks the table that maps a C++ type to an entry able to name it, make ports and prototypes for
 * it, and turn port values into JSON, bytes and digests. The parameterised tests run over one row
 * per built-in type: each looks up its entry through the shared singleton and compares the results
 * with the row's expected JSON and bytes. The plain tests cover registration, digests and
 * malformed input, and end with a new type carried through an action node. Types registered here
 * stay in the singleton, so later tests in the same process see them too.
 */
#include "common/TestCases.h"

#include <VistaBase/VistaVector3D.h>
#include <VistaDataFlowNet/VdfnActionNode.h>
#include <VistaDataFlowNet/VdfnActionObject.h>
#include <VistaDataFlowNet/VdfnJson.h>
#include <VistaDataFlowNet/VdfnValueTypeTable.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace {
using Bytes = std::vector<unsigned char>;

// One row per type the table holds from the start: a value that is not the default, its JSON
// and its bytes.
struct TypeCase : NamedCase {
    const std::type_info& oType;
    // Each call makes a new port that the caller owns; the tests put it in a unique_ptr at once.
    std::function<IVdfnPort*()> fnMakePort;
    std::string strJson;
    // In the byte order of the machine running the test, since the rows are built by copying
    // memory.
    Bytes vecBytes;
};

// Copies the object's memory as it stands, padding included, so it suits only trivially copyable
// types. A string needs its length and characters spelled out instead.
template <class T> Bytes RawBytes(const T& oValue) {
    Bytes vecBytes(sizeof(T));
    std::memcpy(vecBytes.data(), &oValue, sizeof(T));
    return vecBytes;
}

Bytes Concat(std::initializer_list<Bytes> liParts) {
    Bytes vecAll;
    for (const Bytes& rPart : liParts)
        vecAll.insert(vecAll.end(), rPart.begin(), rPart.end());
    return vecAll;
}

// The values differ from a new port's so that a read that does nothing cannot pass the round trip.
// The string row shows both encodings: its JSON escapes the quote, while its bytes are an 8-byte
// length of 3 and then the three raw characters, 11 bytes in all.
const TypeCase SaTypes[] = {
    {"float", typeid(float), [] { return new TVdfnPort<float>(0.25f); }, "0.25", RawBytes(0.25f)},
    {"int", typeid(int), [] { return new TVdfnPort<int>(-7); }, "-7", RawBytes(-7)},
    {"double", typeid(double), [] { return new TVdfnPort<double>(0.1); }, "0.1", RawBytes(0.1)},
    {"bool", typeid(bool), [] { return new TVdfnPort<bool>(true); }, "true", Bytes{1}},
    {"std::string", typeid(std::string), [] { return new TVdfnPort<std::string>("a\"b"); },
     "\"a\\\"b\"", Concat({RawBytes(std::uint64_t{3}), Bytes{'a', '"', 'b'}})},
    {"VistaVector3D", typeid(VistaVector3D),
     [] { return new TVdfnPort<VistaVector3D>(VistaVector3D(1, 2, 3, 1)); }, "[1,2,3,1]",
     Concat({RawBytes(1.0f), RawBytes(2.0f), RawBytes(3.0f), RawBytes(1.0f)})},
};

// Test names take no colons.
std::string TypeCaseName(const testing::TestParamInfo<TypeCase>& rInfo) {
    std::string strName = rInfo.param.pcName;
    return strName == "std::string" ? "string" : strName;
}

class VdfnValueTypeTableTypeTest : public testing::TestWithParam<TypeCase> {
protected:
    // Throws instead of using ASSERT_NE, because the fatal assertions return without a value and
    // so cannot be used in a function that returns a reference. GoogleTest reports the exception
    // as a failure of the running test.
    const IVdfnValueType& Entry() const {
        const IVdfnValueType* pType = VdfnValueTypeTable::GetSingleton()->Find(GetParam().oType);
        if (pType == nullptr)
            throw std::logic_error("no entry");
        return *pType;
    }
};
} // namespace

TEST_P(VdfnValueTypeTableTypeTest, NamesTheTypeAndMakesPortsAndPrototypesOfIt) {
    const IVdfnValueType& rType = Entry();
    EXPECT_EQ(rType.GetName(), GetParam().pcName);
    EXPECT_EQ(rType.GetType(), GetParam().oType);
    EXPECT_EQ(VdfnValueTypeTable::GetSingleton()->GetTypeName(GetParam().oType), GetParam().pcName);
    std::unique_ptr<IVdfnPort> pPort(rType.CreatePort());
    std::unique_ptr<IVdfnPortTypeCompare> pPrototype(rType.CreatePrototype());
    EXPECT_EQ(pPort->GetValueType(), GetParam().oType);
    EXPECT_EQ(pPrototype->GetValueType(), GetParam().oType);
    EXPECT_TRUE(pPrototype->IsTypeOf(pPort.get()));
    EXPECT_EQ(pPort->GetUpdateCounter(), 0u);
}

TEST_P(VdfnValueTypeTableTypeTest, WritesJsonAndBytesAndReadsTheBytesBack) {
    const IVdfnValueType& rType = Entry();
    std::unique_ptr<IVdfnPort> pPort(GetParam().fnMakePort());
    EXPECT_EQ(rType.PortToJson(*pPort), GetParam().strJson);

    // A byte already in the buffer shows that AppendBytes() adds to the end and keeps what is
    // there; the comparison and the read below start one byte in to skip it.
    Bytes vecBytes{0xee};
    rType.AppendBytes(*pPort, vecBytes);
    EXPECT_EQ(Bytes(vecBytes.begin() + 1, vecBytes.end()), GetParam().vecBytes);

    std::unique_ptr<IVdfnPort> pCopy(rType.CreatePort());
    // Set before the read, so that the check at the end can tell whether ReadBytes() touched the
    // stamp.
    pCopy->SetUpdateTimeStamp(4.0);
    // ReadBytes() takes this pointer by reference and moves it past what it consumed, which lets
    // values be read one after another. After the only value it must stand at the end.
    const unsigned char* p = vecBytes.data() + 1;
    ASSERT_TRUE(rType.ReadBytes(p, vecBytes.data() + vecBytes.size(), *pCopy));
    EXPECT_EQ(p, vecBytes.data() + vecBytes.size());
    EXPECT_EQ(rType.PortToJson(*pCopy), GetParam().strJson);
    EXPECT_EQ(rType.Digest(*pCopy), rType.Digest(*pPort));
    // Only the value travels.
    EXPECT_EQ(pCopy->GetUpdateTimeStamp(), 4.0);
    EXPECT_EQ(pCopy->GetUpdateCounter(), 0u);
}

TEST_P(VdfnValueTypeTableTypeTest, RefusesBytesThatHoldNoWholeValueAndLeavesThePort) {
    const IVdfnValueType& rType = Entry();
    std::unique_ptr<IVdfnPort> pPort(GetParam().fnMakePort());
    std::unique_ptr<IVdfnPort> pTarget(rType.CreatePort());
    const std::string strBefore = rType.PortToJson(*pTarget);
    const Bytes& rvecBytes = GetParam().vecBytes;
    // Tries every proper prefix, the empty one included: sizes 0 to 3 for a 4-byte int, 0 to 10
    // for the string. From size 8 on the string's length can be read but its characters are cut
    // short, which must be refused as well.
    for (std::size_t nSize = 0; nSize < rvecBytes.size(); ++nSize) {
        // Started afresh each round, as a refused read must leave the pointer where it was.
        const unsigned char* p = rvecBytes.data();
        EXPECT_FALSE(rType.ReadBytes(p, rvecBytes.data() + nSize, *pTarget)) << nSize;
        EXPECT_EQ(p, rvecBytes.data());
    }
    EXPECT_EQ(rType.PortToJson(*pTarget), strBefore);
}

// Types copied bit for bit offer their value in place, as AppendBytes() writes it; bool (whose
// other bytes are no value) and string (length and bytes) do not.
TEST_P(VdfnValueTypeTableTypeTest, OffersTheValueInPlaceWhenItsBytesAreTheValue) {
    std::unique_ptr<IVdfnPort> pPort(GetParam().fnMakePort());
    // Neither 0 nor the size of a value in the table, so the 0 expected for bool and string must
    // have been written by the call.
    std::size_t nBytes = 99;
    unsigned char* pBytes = Entry().GetValueBytes(*pPort, nBytes);
    const std::string strName = GetParam().pcName;
    if (strName == "bool" || strName == "std::string") {
        EXPECT_EQ(pBytes, nullptr);
        EXPECT_EQ(nBytes, 0u);
        return;
    }
    ASSERT_NE(pBytes, nullptr);
    EXPECT_EQ(Bytes(pBytes, pBytes + nBytes), GetParam().vecBytes);
    // Written in place, the port holds the new value.
    std::unique_ptr<IVdfnPort> pOther(GetParam().fnMakePort());
    // Zeroes go in through the returned pointer and come out through AppendBytes(), which proves
    // that the pointer aims at the port's own storage and not at a copy.
    Bytes vecZero(nBytes, 0);
    std::memcpy(pBytes, vecZero.data(), nBytes);
    Bytes vecRead;
    Entry().AppendBytes(*pPort, vecRead);
    EXPECT_EQ(vecRead, vecZero);
}

TEST_P(VdfnValueTypeTableTypeTest, RefusesAPortOfAnotherType) {
    const IVdfnValueType& rType = Entry();
    // No row of the table uses char, so every entry must refuse this port.
    TVdfnPort<char> oOther;
    Bytes vecBytes;
    EXPECT_THROW(rType.PortToJson(oOther), std::invalid_argument);
    EXPECT_THROW(rType.AppendBytes(oOther, vecBytes), std::invalid_argument);
    EXPECT_THROW(rType.Digest(oOther), std::invalid_argument);
}

// Runs each of the five tests above once per row, 30 in all; a new row in SaTypes is covered
// without further code.
INSTANTIATE_TEST_SUITE_P(Types, VdfnValueTypeTableTypeTest, testing::ValuesIn(SaTypes),
                         TypeCaseName);

TEST(VdfnValueTypeTableTest, ListsItsTypesInRegistrationOrder) {
    std::vector<std::string> vecNames;
    for (const IVdfnValueType* pType : VdfnValueTypeTable::GetSingleton()->GetTypes())
        vecNames.push_back(pType->GetName());
    // At least six, not exactly six, because other tests add types to the same singleton and the
    // order of tests may vary. The assertion is fatal since begin() + 6 would otherwise run past
    // the end of a shorter list.
    ASSERT_GE(vecNames.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(vecNames.begin(), vecNames.begin() + 6),
              (std::vector<std::string>{"float", "int", "double", "bool", "std::string",
                                        "VistaVector3D"}));
}

namespace {
struct TestPressure {
    float fPascal = 0.0f;
    bool operator==(const TestPressure& o) const { return fPascal == o.fPascal; }
};
} // namespace

// Ports and caches hold the entry Find() gave; registering the type again must not free it.
TEST(VdfnValueTypeTableTest, ARegisteredAgainTypeKeepsItsEarlierEntryValid) {
    VdfnValueTypeTable* pTable = VdfnValueTypeTable::GetSingleton();
    const auto Json = [](const TestPressure& o) { return VdfnJson::FormatNumber(o.fPascal); };
    pTable->RegisterType<TestPressure>("TestPressure", Json);
    const IVdfnValueType* pEarlier = pTable->Find(typeid(TestPressure));
    // Counted after the first registration, so the equal count below means that the second one
    // replaced the listed type instead of adding to the list.
    const std::size_t nTypes = pTable->GetTypes().size();
    pTable->RegisterType<TestPressure>("TestPressureAgain", Json);

    EXPECT_EQ(pEarlier->GetName(), "TestPressure");
    const std::unique_ptr<IVdfnPort> pPort(pEarlier->CreatePort());
    EXPECT_EQ(pEarlier->PortToJson(*pPort), "0");
    EXPECT_EQ(pTable->GetTypeName(typeid(TestPressure)), "TestPressureAgain");
    EXPECT_EQ(pTable->GetTypes().size(), nTypes);
}

TEST(VdfnValueTypeTableTest, ATypeItLacksHasNoEntryAndItsCompilerName) {
    // No test here may register long, or this lookup would depend on the order of the tests.
    EXPECT_EQ(VdfnValueTypeTable::GetSingleton()->Find(typeid(long)), nullptr);
    EXPECT_EQ(VdfnValueTypeTable::GetSingleton()->GetTypeName(typeid(long)), "long");
}

TEST(VdfnValueTypeTableTest, DigestsAndBytesAreBitExact) {
    const IVdfnValueType* pFloat = VdfnValueTypeTable::GetSingleton()->Find(typeid(float));
    TVdfnPort<float> oZero(0.0f);
    TVdfnPort<float> oNegativeZero(-0.0f);
    TVdfnPort<float> oNaN(std::numeric_limits<float>::quiet_NaN());
    // Negating a NaN flips its sign bit, which gives a second NaN with other bits.
    TVdfnPort<float> oOtherNaN(-std::numeric_limits<float>::quiet_NaN());
    // Equal as floats, different bits.
    EXPECT_NE(pFloat->Digest(oZero), pFloat->Digest(oNegativeZero));
    EXPECT_NE(pFloat->Digest(oNaN), pFloat->Digest(oOtherNaN));
    // Equal bits give equal digests even though a NaN never compares equal to itself.
    EXPECT_EQ(pFloat->Digest(oNaN), pFloat->Digest(TVdfnPort<float>(oNaN.GetValue())));

    Bytes vecBytes;
    pFloat->AppendBytes(oOtherNaN, vecBytes);
    TVdfnPort<float> oRead;
    const unsigned char* p = vecBytes.data();
    ASSERT_TRUE(pFloat->ReadBytes(p, vecBytes.data() + vecBytes.size(), oRead));
    // Compared as memory, because == on two NaNs is false whatever their bits.
    EXPECT_EQ(std::memcmp(&oRead.GetValue(), &oOtherNaN.GetValue(), sizeof(float)), 0);
}

TEST(VdfnValueTypeTableTest, DigestsChainFromPortToPort) {
    const VdfnValueTypeTable* pTable = VdfnValueTypeTable::GetSingleton();
    TVdfnPort<int> oFirst(1);
    TVdfnPort<std::string> oSecond("two");
    const IVdfnValueType* pInt = pTable->Find(typeid(int));
    const IVdfnValueType* pString = pTable->Find(typeid(std::string));
    // The second argument is the digest to go on from, so this covers 1 and then "two". The checks
    // below show that the first port counts and that swapping the order changes the result.
    const std::uint64_t nBoth = pString->Digest(oSecond, pInt->Digest(oFirst));
    EXPECT_NE(nBoth, pString->Digest(oSecond));
    EXPECT_NE(nBoth, pInt->Digest(oFirst, pString->Digest(oSecond)));
}

TEST(VdfnValueTypeTableTest, DigestsAreFnv1aOfTheBytes) {
    const IVdfnValueType* pBool = VdfnValueTypeTable::GetSingleton()->Find(typeid(bool));
    // The 64-bit FNV-1a of the single byte 1: the offset basis XORed with 1, then multiplied by
    // the prime. The other tests only compare digests with each other, so this fixed value alone
    // notices a change of algorithm.
    EXPECT_EQ(pBool->Digest(TVdfnPort<bool>(true)), 0xaf63bc4c8601b62cull);
}

TEST(VdfnValueTypeTableTest, RefusesABoolByteOtherThanZeroOrOne) {
    const IVdfnValueType* pBool = VdfnValueTypeTable::GetSingleton()->Find(typeid(bool));
    // Starts as true, so a refused read that reset the port to false would show.
    TVdfnPort<bool> oPort(true);
    const Bytes vecBytes{2};
    const unsigned char* p = vecBytes.data();
    EXPECT_FALSE(pBool->ReadBytes(p, vecBytes.data() + 1, oPort));
    EXPECT_TRUE(oPort.GetValue());
}

TEST(VdfnValueTypeTableTest, RefusesAStringLongerThanItsBytes) {
    const IVdfnValueType* pString = VdfnValueTypeTable::GetSingleton()->Find(typeid(std::string));
    TVdfnPort<std::string> oPort("kept");
    // Claims 2^64 - 1 characters but brings one. Adding the 8 bytes of the length wraps round to
    // 7, less than the 9 bytes given, so a bounds check by that sum would let it through; the
    // length has to be compared with the bytes left.
    const Bytes vecBytes =
        Concat({RawBytes(std::numeric_limits<std::uint64_t>::max()), Bytes{'x'}});
    const unsigned char* p = vecBytes.data();
    EXPECT_FALSE(pString->ReadBytes(p, vecBytes.data() + vecBytes.size(), oPort));
    EXPECT_EQ(oPort.GetValue(), "kept");
}

namespace {
// A value type of the test's own, to show that one table entry carries a type through ports,
// prototypes and the "Action" node's binders.
struct TestTemperature {
    float fKelvin = 0.0f;
    bool operator==(const TestTemperature& o) const { return fKelvin == o.fKelvin; }
};

// Its type name is repeated in the constructors of both functors below, and the three must stay
// the same.
class ThermostatObject : public IVdfnActionObject {
public:
    std::string GetReflectionableType() const override { return "ValueTypeTestThermostat"; }
    // Lets the base class add its names first, then adds its own, and returns the total count.
    int AddToBaseTypeList(std::list<std::string>& rList) const override {
        const int nBase = IVdfnActionObject::AddToBaseTypeList(rList);
        rList.push_back("ValueTypeTestThermostat");
        return nBase + 1;
    }
    TestTemperature m_oTarget;
};

// The static_cast is not checked at run time, so this functor must be handed nothing but a
// ThermostatObject; the same goes for the getter.
class TargetSetter : public IVdfnActionObject::TActionSet<TestTemperature> {
public:
    TargetSetter() : TActionSet("target", "ValueTypeTestThermostat", "set the target") {}
    bool SetValue(IVdfnActionObject& rObject, const TestTemperature& oValue) override {
        static_cast<ThermostatObject&>(rObject).m_oTarget = oValue;
        return true;
    }
};

class TargetGetter : public IVdfnActionObject::TActionGet<TestTemperature> {
public:
    TargetGetter() : TActionGet("target", "ValueTypeTestThermostat", "get the target") {}
    TestTemperature GetValue(const IVdfnActionObject& rObject) const override {
        return static_cast<const ThermostatObject&>(rObject).m_oTarget;
    }
    bool GetValue(const IVdfnActionObject& rObject, TestTemperature& rValue) const override {
        rValue = GetValue(rObject);
        return true;
    }
};
} // namespace

TEST(VdfnValueTypeTableTest, ANewTypeIsOneEntry) {
    VdfnValueTypeTable* pTable = VdfnValueTypeTable::GetSingleton();
    // The cast to int drops any fraction, so the expected texts below hold for whole kelvins such
    // as 293.
    pTable->RegisterType<TestTemperature>("TestTemperature", [](const TestTemperature& o) {
        return "{\"kelvin\":" + std::to_string(static_cast<int>(o.fKelvin)) + "}";
    });
    // The functor registry owns the functors.
    static TargetSetter* SpSetter = new TargetSetter;
    // Function statics are made once, so repeating the test in one process does not create a
    // second pair for "target".
    static TargetGetter* SpGetter = new TargetGetter;
    (void)SpSetter;
    (void)SpGetter;

    // Declared before the node that points to it, and therefore destroyed after it.
    ThermostatObject oObject;
    VdfnActionNode oNode(&oObject);
    ASSERT_NE(oNode.GetInPortPrototype("target"), nullptr);
    EXPECT_EQ(pTable->GetTypeName(oNode.GetInPortPrototype("target")->GetValueType()),
              "TestTemperature");
    TVdfnPort<TestTemperature> oIn(TestTemperature{293.0f});
    oIn.IncUpdateCounter();
    // The value goes from the in-port through the setter into the object, and from there through
    // the getter to the out-port. The port has to be connected before the node is prepared, and
    // the node prepared before it is evaluated.
    ASSERT_TRUE(oNode.SetInPort("target", &oIn));
    ASSERT_TRUE(oNode.PrepareEvaluationRun());
    oNode.EvalNode();
    EXPECT_EQ(oObject.m_oTarget.fKelvin, 293.0f);
    const IVdfnPort* pOut = oNode.GetOutPort("target");
    ASSERT_NE(pOut, nullptr);
    const IVdfnValueType* pType = pTable->Find(typeid(TestTemperature));
    EXPECT_EQ(pType->PortToJson(*pOut), "{\"kelvin\":293}");
    // Reads the object through the getter directly, with no port in between, and must give the
    // same JSON.
    EXPECT_EQ(pType->GetterToJson(oObject, *SpGetter), "{\"kelvin\":293}");
    Bytes vecBytes;
    pType->AppendBytes(*pOut, vecBytes);
    // Holds because the struct is a single float; another member would add bytes.
    EXPECT_EQ(vecBytes, RawBytes(293.0f));
}
