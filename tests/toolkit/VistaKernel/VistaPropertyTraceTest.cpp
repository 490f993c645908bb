/*
 * Checks how VistaPropertyTrace turns the gettable properties of registered action objects into
 * JSON: single values, one line per changed property of a frame, and one array of whole objects.
 * The test object's members are reached through getters tied to its type name, so a test changes a
 * member directly and then reads the text that comes out. The frame tests share a fixture whose
 * trace remembers values from one call to the next, so a first frame has to be written before a
 * later one can show what changed.
 */
#include <VistaAspects/VistaNameable.h>
#include <VistaBase/VistaVector3D.h>
#include <VistaDataFlowNet/VdfnActionObject.h>
#include <VistaDataFlowNet/VdfnObjectRegistry.h>
#include <VistaKernel/VistaPropertyTrace.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <list>
#include <map>
#include <sstream>
#include <string>

namespace {
// An action object with one gettable property of every traced type, and one ("count", a long)
// of a type the trace leaves out.
class TraceTestObject : public IVdfnActionObject {
public:
    // The numbers are sums of halves and quarters, which binary floating point holds exactly, so
    // the expected text stays short: 0.5, 2.25.
    float m_fSpeed = 0.5f;
    int m_nCount = 3;
    double m_dWeight = 2.25;
    bool m_bVisible = true;
    std::string m_strLabel = "ball";
    VistaVector3D m_v3Color{1.0f, 0.5f, 0.0f, 1.0f};
    // Published as "ticks". FormatValue() refuses a long, so neither this property nor a change to
    // it may show up in the output.
    long m_nTicks = 9;

    // The getters below are given the same string, and AddToBaseTypeList() adds it too. It is what
    // ties them to this class, so the three must stay alike.
    std::string GetReflectionableType() const override { return "TraceTestObject"; }
    // The base's names come first and this one last; the result is the base's count plus one.
    int AddToBaseTypeList(std::list<std::string>& rList) const override {
        const int n = IVdfnActionObject::AddToBaseTypeList(rList);
        rList.push_back("TraceTestObject");
        return n + 1;
    }
};

// Reads one member of the test object.
template <class T> class TTestGetter : public IVdfnActionObject::TActionGet<T> {
public:
    TTestGetter(T TraceTestObject::*pMember, const std::string& strName)
        : IVdfnActionObject::TActionGet<T>(strName, "TraceTestObject", "test"), m_pMember(pMember) {
    }
    // The cast is unchecked: a getter may be called only on a TraceTestObject, or the member
    // pointer is applied to the wrong type.
    T GetValue(const IVdfnActionObject& rObject) const override {
        return static_cast<const TraceTestObject&>(rObject).*m_pMember;
    }
    // Goes through the other overload and reports success without a condition, so a refusal seen
    // in a test comes from the trace and not from the getter.
    bool GetValue(const IVdfnActionObject& rObject, T& rValue) const override {
        rValue = GetValue(rObject);
        return true;
    }

private:
    T TraceTestObject::*m_pMember;
};

// Owned by the property functor registry from here on.
IVistaPropertyGetFunctor* SaGetters[] = {
    new TTestGetter<float>(&TraceTestObject::m_fSpeed, "speed"),
    new TTestGetter<int>(&TraceTestObject::m_nCount, "count"),
    new TTestGetter<double>(&TraceTestObject::m_dWeight, "weight"),
    new TTestGetter<bool>(&TraceTestObject::m_bVisible, "visible"),
    new TTestGetter<std::string>(&TraceTestObject::m_strLabel, "label"),
    new TTestGetter<VistaVector3D>(&TraceTestObject::m_v3Color, "color"),
    new TTestGetter<long>(&TraceTestObject::m_nTicks, "ticks"),
};

// Registered too, but no action object: the trace passes it by.
class PlainNameable : public IVistaNameable {
public:
    std::string GetNameForNameable() const override { return "plain"; }
    void SetNameForNameable(const std::string&) override {}
};

} // namespace

// Collects the results in a map, so the order in which the getters are handed out does not matter.
TEST(VistaPropertyTraceTest, FormatsEachTracedTypeAndRefusesOthers) {
    TraceTestObject oObject;
    std::map<std::string, std::string> mapValues;
    for (IVistaPropertyGetFunctor* pGetter : oObject.GetGetFunctors()) {
        // Preset so that a refused value shows whether the output was touched: "ticks" must end as
        // "refused untouched".
        std::string strJson = "untouched";
        const bool bFormatted = VistaPropertyTrace::FormatValue(oObject, *pGetter, strJson);
        mapValues[pGetter->GetNameForNameable()] = bFormatted ? strJson : "refused " + strJson;
    }
    EXPECT_EQ(mapValues, (std::map<std::string, std::string>{{"color", "[1,0.5,0,1]"},
                                                             {"count", "3"},
                                                             {"label", "\"ball\""},
                                                             {"speed", "0.5"},
                                                             {"ticks", "refused untouched"},
                                                             {"visible", "true"},
                                                             {"weight", "2.25"}}));
}

// Two traced objects and one that is no action object, with a trace that writes into a string
// stream.
class VistaPropertyTraceFrameTest : public testing::Test {
protected:
    VistaPropertyTraceFrameTest() {
        m_pSecond = new TraceTestObject;
        m_pFirst = new TraceTestObject;
        // Registered out of name order; the trace goes by name.
        m_oRegistry.SetObject("Second", m_pSecond, nullptr);
        m_oRegistry.SetObject("First", m_pFirst, nullptr);
        m_oRegistry.SetObject("Plain", new PlainNameable, nullptr);
    }

    // Returns the text of this one frame. The stream is emptied first, but the trace keeps the
    // values it remembers, so the order of calls within a test matters.
    std::string Frame(std::uint64_t nFrame, double dTime) {
        m_oOut.str("");
        m_oTrace.WriteFrame(nFrame, dTime);
        return m_oOut.str();
    }

    // The registry and the stream stand before m_oTrace, which is given their addresses: members
    // are built in this order and destroyed in reverse, so both outlive the trace.
    VdfnObjectRegistry m_oRegistry;
    // Kept so that a test can change the objects after they have been registered.
    TraceTestObject* m_pFirst;
    TraceTestObject* m_pSecond;
    std::ostringstream m_oOut;
    VistaPropertyTrace m_oTrace{&m_oRegistry, &m_oOut};
};

// Twelve lines, six for each of the two objects: "ticks" is left out, "Plain" has none, and First
// leads although Second was registered before it.
TEST_F(VistaPropertyTraceFrameTest, FirstFrameHasEveryPropertyInNameOrder) {
    const std::string strFirst = "{\"frame\":0,\"time\":0,\"object\":\"First\",\"property\":";
    const std::string strSecond = "{\"frame\":0,\"time\":0,\"object\":\"Second\",\"property\":";
    EXPECT_EQ(Frame(0, 0.0),
              strFirst + "\"color\",\"value\":[1,0.5,0,1]}\n" + strFirst +
                  "\"count\",\"value\":3}\n" + strFirst + "\"label\",\"value\":\"ball\"}\n" +
                  strFirst + "\"speed\",\"value\":0.5}\n" + strFirst +
                  "\"visible\",\"value\":true}\n" + strFirst + "\"weight\",\"value\":2.25}\n" +
                  strSecond + "\"color\",\"value\":[1,0.5,0,1]}\n" + strSecond +
                  "\"count\",\"value\":3}\n" + strSecond + "\"label\",\"value\":\"ball\"}\n" +
                  strSecond + "\"speed\",\"value\":0.5}\n" + strSecond +
                  "\"visible\",\"value\":true}\n" + strSecond + "\"weight\",\"value\":2.25}\n");
}

// Every step depends on the frames before it, since each is compared with the values that the
// trace has seen so far.
TEST_F(VistaPropertyTraceFrameTest, LaterFramesHaveOnlyWhatChanged) {
    Frame(0, 0.0);
    EXPECT_EQ(Frame(1, 0.011), "");

    // Second is changed before First, yet First's line must come first. The change of m_nTicks
    // from 9 to 10 must leave no line.
    m_pSecond->m_bVisible = false;
    m_pFirst->m_v3Color = VistaVector3D(0.0f, 0.0f, 1.0f, 1.0f);
    m_pFirst->m_nTicks = 10;
    EXPECT_EQ(Frame(2, 0.022),
              "{\"frame\":2,\"time\":0.022,\"object\":\"First\",\"property\":\"color\","
              "\"value\":[0,0,1,1]}\n"
              "{\"frame\":2,\"time\":0.022,\"object\":\"Second\",\"property\":\"visible\","
              "\"value\":false}\n");

    // A value that changes and changes back between frames is no change.
    m_pFirst->m_fSpeed = 9.0f;
    m_pFirst->m_fSpeed = 0.5f;
    EXPECT_EQ(Frame(3, 0.033), "");

    // The line break in the value must come out escaped as \n, or the record would be split over
    // two lines.
    m_pSecond->m_strLabel = "line\nbreak";
    EXPECT_EQ(Frame(4, 0.044),
              "{\"frame\":4,\"time\":0.044,\"object\":\"Second\",\"property\":\"label\","
              "\"value\":\"line\\nbreak\"}\n");
}

// NaN compares unequal even to itself, so a plain comparison of old and new value would write the
// property again in every frame.
TEST_F(VistaPropertyTraceFrameTest, ANaNKeepsBeingNoChange) {
    m_pFirst->m_fSpeed = std::nanf("");
    Frame(0, 0.0);
    EXPECT_EQ(Frame(1, 1.0), "");
}

TEST_F(VistaPropertyTraceFrameTest, AnObjectRegisteredLaterStartsWithAllItsProperties) {
    Frame(0, 0.0);
    m_oRegistry.SetObject("Third", new TraceTestObject, nullptr);
    const std::string strTrace = Frame(1, 0.5);
    // Searching backwards from position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(
        strTrace.rfind("{\"frame\":1,\"time\":0.5,\"object\":\"Third\",\"property\":\"color\"", 0),
        0u);
    // One line for each traced property of Third; First and Second have not changed and add none.
    EXPECT_EQ(std::count(strTrace.begin(), strTrace.end(), '\n'), 6);
}

// FormatObjects() is static and works from the registry alone, so it gives every traced property
// without a frame written before. Second's count of 4 shows that each object's own values are
// read.
TEST_F(VistaPropertyTraceFrameTest, FormatsEveryObjectWithItsPropertiesAsOneArray) {
    m_pSecond->m_nCount = 4;
    EXPECT_EQ(VistaPropertyTrace::FormatObjects(m_oRegistry),
              "[{\"object\":\"First\",\"properties\":{\"color\":[1,0.5,0,1],\"count\":3,"
              "\"label\":\"ball\",\"speed\":0.5,\"visible\":true,\"weight\":2.25}},"
              "{\"object\":\"Second\",\"properties\":{\"color\":[1,0.5,0,1],\"count\":4,"
              "\"label\":\"ball\",\"speed\":0.5,\"visible\":true,\"weight\":2.25}}]");
    EXPECT_EQ(VistaPropertyTrace::FormatObjects(VdfnObjectRegistry()), "[]");
}
