/*
 * Tests ports, the prototypes that check a port's type, and the nodes that hold both by name. An
 * in-port is bound only if the prototype of that name accepts the port; binding and writing then
 * move the counters from which a node's update score follows. Ownership is tested by counting live
 * instances, because a node takes over what is registered with it, even when it refuses the
 * registration.
 */
#include "common/TestNodes.h"

#include <VistaBase/VistaVector3D.h>
#include <VistaDataFlowNet/VdfnPortTypeCompare.h>

#include <gtest/gtest.h>

namespace {
// Counts live instances, to see that the node frees what it was handed.
template <class Base> struct Counted : Base {
    Counted() { ++SnAlive; }
    ~Counted() override { --SnAlive; }
    // One count for each Base, so ports and prototypes are counted apart.
    static int SnAlive;
};
template <class Base> int Counted<Base>::SnAlive = 0;
using CountedPort = Counted<TVdfnPort<float>>;
using CountedPrototype = Counted<TVdfnPortTypeCompare<TVdfnPort<float>>>;
} // namespace

TEST(VdfnPortTest, WriteSetsValueStampAndCounter) {
    TVdfnPort<VistaVector3D> oPort;
    // An unwritten vector port holds 0, 0, 0 with a fourth component of 1, not four zeros.
    EXPECT_EQ(oPort.GetValue(), VistaVector3D(0, 0, 0, 1));
    EXPECT_EQ(oPort.GetUpdateCounter(), 0u);
    // The second argument is the time stamp. Each write also raises the counter, here from 0 to 1,
    // so a reader can notice a write without comparing values.
    oPort.SetValue(VistaVector3D(1, 2, 3), 4.5);
    EXPECT_EQ(oPort.GetValue(), VistaVector3D(1, 2, 3));
    EXPECT_EQ(oPort.GetUpdateTimeStamp(), 4.5);
    EXPECT_EQ(oPort.GetUpdateCounter(), 1u);
    EXPECT_EQ(TVdfnPort<float>().GetValue(), 0.0f);
}

TEST(VdfnPortTest, TypeCompareAcceptsOnlyItsTypeAndAssignsItsTarget) {
    TVdfnPort<float> oFloat;
    TVdfnPort<int> oInt;
    TVdfnPort<float>* pTarget = nullptr;
    // The compare object keeps the address of pTarget and SetTarget writes through it, so pTarget
    // has to live for as long as targets are set.
    TVdfnPortTypeCompare<TVdfnPort<float>> oCompare(&pTarget);
    EXPECT_TRUE(oCompare.IsTypeOf(&oFloat));
    EXPECT_FALSE(oCompare.IsTypeOf(&oInt));
    // A null port has no type to match and is refused, yet SetTarget below takes null to clear the
    // target.
    EXPECT_FALSE(oCompare.IsTypeOf(nullptr));
    EXPECT_EQ(oCompare.GetValueType(), typeid(float));
    oCompare.SetTarget(&oFloat);
    EXPECT_EQ(pTarget, &oFloat);
    oCompare.SetTarget(nullptr);
    EXPECT_EQ(pTarget, nullptr);
}

// Past a few ports a node finds them through an index; both ways answer alike.
TEST(VdfnNodeTest, FindsEachOfManyPortsByNameAndKeepsTheFirstOfAName) {
    // Small and large nodes, with the neighbours 16 and 17 between them. The sink brings its own
    // prototype "in", so it has one in-port more than nPorts, for example 18 for 17.
    for (const int nPorts : {3, 16, 17, 1000}) {
        TestSinkNode oNode;
        std::vector<TVdfnPort<float>*> vecOut;
        std::vector<std::string> vecInNames = {"in"};
        for (int n = 0; n < nPorts; ++n) {
            const std::string strName = "p" + std::to_string(n);
            // The node owns this from the registration on; the raw pointer is kept only to compare
            // against.
            auto* pPrototype = new TVdfnPortTypeCompare<TVdfnPort<float>>;
            EXPECT_TRUE(oNode.RegisterInPortPrototype(strName, pPrototype));
            vecInNames.push_back(strName);
            vecOut.push_back(new TVdfnPort<float>);
            EXPECT_TRUE(oNode.RegisterOutPort(strName, vecOut.back()));
            // A second of the same name is refused (and freed), also once the index exists.
            EXPECT_FALSE(
                oNode.RegisterInPortPrototype(strName, new TVdfnPortTypeCompare<TVdfnPort<float>>));
            EXPECT_FALSE(oNode.RegisterOutPort(strName, new TVdfnPort<float>));
            // Asked after each addition, so the lookup is tried at every size on the way up, and
            // after the refused duplicate, so the first is seen to survive it.
            ASSERT_EQ(oNode.GetInPortPrototype(strName), pPrototype) << nPorts << " " << n;
        }
        // Names come back in the order of registration. Sorted as text, "p10" would stand before
        // "p2".
        EXPECT_EQ(oNode.GetInPortNames(), vecInNames);
        for (int n = 0; n < nPorts; ++n) {
            const std::string strName = "p" + std::to_string(n);
            EXPECT_EQ(oNode.GetOutPort(strName), vecOut[n]) << nPorts << " " << n;
            // The node's own out-ports serve as in-ports here; only the lookup and the binding
            // matter, as nothing is evaluated.
            EXPECT_TRUE(oNode.SetInPort(strName, vecOut[n]));
            EXPECT_EQ(oNode.GetInPort(strName), vecOut[n]) << nPorts << " " << n;
        }
        EXPECT_EQ(oNode.GetOutPort("missing"), nullptr);
        EXPECT_EQ(oNode.GetInPortPrototype("missing"), nullptr);
        EXPECT_FALSE(oNode.SetInPort("missing", vecOut[0]));
    }
}

TEST(VdfnNodeTest, SetInPortNeedsAPrototypeThatAcceptsThePort) {
    TestSinkNode oSink;
    TVdfnPort<float> oFloat;
    TVdfnPort<int> oInt;
    // A wrong type, an unknown name and a null port are each refused without a trace: no port is
    // bound and the revision stays 0.
    EXPECT_FALSE(oSink.SetInPort("in", &oInt));
    EXPECT_FALSE(oSink.SetInPort("missing", &oFloat));
    EXPECT_FALSE(oSink.SetInPort("in", nullptr));
    EXPECT_EQ(oSink.GetInPort("in"), nullptr);
    EXPECT_EQ(oSink.GetInPortBindingRevision(), 0u);

    EXPECT_TRUE(oSink.SetInPort("in", &oFloat));
    EXPECT_EQ(oSink.GetInPort("in"), &oFloat);
    EXPECT_EQ(oSink.GetInPortBindingRevision(), 1u);
    EXPECT_TRUE(oSink.RemInPort("in"));
    // Removing what is no longer bound returns false and does not count, so the revision ends at
    // 2: one bind and one removal.
    EXPECT_FALSE(oSink.RemInPort("in"));
    EXPECT_EQ(oSink.GetInPort("in"), nullptr);
    EXPECT_EQ(oSink.GetInPortBindingRevision(), 2u);
}

TEST(VdfnNodeTest, UpdateScoreFollowsBoundInPortCounters) {
    TestSinkNode oSink;
    TVdfnPort<float> oFloat;
    const unsigned int nUnbound = oSink.CalcUpdateNeededScore();
    oSink.SetInPort("in", &oFloat);
    const unsigned int nBound = oSink.CalcUpdateNeededScore();
    oFloat.SetValue(1.0f, 0.0);
    // The write raises the port's counter from 0 to 1 and the score has to change with it. Only a
    // difference is asked for, which leaves the formula of the score open.
    EXPECT_NE(oSink.CalcUpdateNeededScore(), nBound);
    EXPECT_EQ(nUnbound, 0u);
}

TEST(VdfnNodeTest, DefaultsOfTheNodeBase) {
    TestSourceNode oNode;
    EXPECT_TRUE(oNode.GetIsValid());
    EXPECT_TRUE(oNode.PrepareEvaluationRun());
    EXPECT_TRUE(oNode.PreparePorts());
    EXPECT_FALSE(oNode.GetIsMasterSim());
    EXPECT_FALSE(oNode.GetEvaluationFlag());
    EXPECT_TRUE(oNode.EvalNode());
    EXPECT_EQ(oNode.m_nEvaluations, 1);
    oNode.SetNameForNameable("src");
    EXPECT_EQ(oNode.GetNameForNameable(), "src");
    EXPECT_EQ(oNode.GetOutPortNames(), std::vector<std::string>{"out"});
    TestSinkNode oSink;
    // With nothing bound to "in", the sink reports that it is not ready, where the source above
    // was.
    EXPECT_FALSE(oSink.PrepareEvaluationRun());
    EXPECT_EQ(oSink.GetInPortNames(), std::vector<std::string>{"in"});
}

TEST(VdfnNodeTest, DuplicateRegistrationKeepsFirstAndFreesTheSecondUnlessItIsTheFirst) {
    {
        // The node lives in an inner block, so its destructor has run before the last two counts
        // are taken.
        TestSourceNode oNode;
        TVdfnPort<float>* pFirst = oNode.m_pOut;
        auto* pFirstPrototype = new CountedPrototype;
        EXPECT_TRUE(oNode.RegisterInPortPrototype("in", pFirstPrototype));
        EXPECT_EQ(CountedPort::SnAlive, 0);
        // A refused object is freed by the node, so the count is back at 0. A caller must not use
        // a pointer again after such a refusal, unless it is the one already registered.
        EXPECT_FALSE(oNode.RegisterOutPort("out", new CountedPort));
        EXPECT_FALSE(oNode.RegisterInPortPrototype("in", new CountedPrototype));
        EXPECT_EQ(CountedPort::SnAlive, 0);
        EXPECT_EQ(CountedPrototype::SnAlive, 1);
        EXPECT_EQ(oNode.GetOutPort("out"), pFirst);
        EXPECT_EQ(oNode.GetInPortPrototype("in"), pFirstPrototype);
        auto* pSecond = new CountedPort;
        EXPECT_TRUE(oNode.RegisterOutPort("second", pSecond));
        EXPECT_EQ(CountedPort::SnAlive, 1);
        // The object registered under the name already is handed again: it stays the node's.
        EXPECT_FALSE(oNode.RegisterOutPort("second", pSecond));
        EXPECT_FALSE(oNode.RegisterInPortPrototype("in", pFirstPrototype));
        // Had the refusal freed the registered object, the count would be 0 and the node would be
        // left with a dangling pointer.
        EXPECT_EQ(CountedPort::SnAlive, 1);
        EXPECT_EQ(CountedPrototype::SnAlive, 1);
        EXPECT_EQ(oNode.GetOutPort("second"), pSecond);
        EXPECT_EQ(oNode.GetInPortPrototype("in"), pFirstPrototype);
    }
    // The node frees what it owns.
    EXPECT_EQ(CountedPort::SnAlive, 0);
    EXPECT_EQ(CountedPrototype::SnAlive, 0);
}
