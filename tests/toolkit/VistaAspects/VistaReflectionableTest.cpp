/*
 * Checks how properties are set and read by name through functors registered per class, and how
 * observers are notified, also when they attach or detach during a call. Shape and Circle form a
 * small hierarchy whose functors register themselves when constructed; a property set by name on
 * an object then reaches the functor of its class or of a base class. The observer tests count
 * calls, first with a plain recording observer, then with a table of actions run from inside the
 * call.
 */
#include "common/TestCases.h"

#include <VistaAspects/VistaObserveable.h>
#include <VistaAspects/VistaObserver.h>
#include <VistaAspects/VistaProperty.h>
#include <VistaAspects/VistaPropertyFunctor.h>
#include <VistaAspects/VistaPropertyFunctorRegistry.h>
#include <VistaAspects/VistaPropertyList.h>
#include <VistaAspects/VistaReflectionable.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {
// A two-level hierarchy: "Shape" has "name", "Circle" adds "radius" and overrides "name".
class Shape : public IVistaReflectionable {
public:
    // The same name is given to the functors below as their class; that is what ties them to
    // objects of this type.
    std::string GetReflectionableType() const override { return "Shape"; }
    // The base class goes first, so the list runs from the root to the most derived type. The
    // result counts the levels added: the root gives 1, Shape 2 and Circle 3.
    int AddToBaseTypeList(std::list<std::string>& rList) const override {
        const int n = IVistaReflectionable::AddToBaseTypeList(rList);
        rList.push_back("Shape");
        return n + 1;
    }
    std::string m_strLabel;
};

class Circle : public Shape {
public:
    std::string GetReflectionableType() const override { return "Circle"; }
    // Calls Shape's version, not the root's; otherwise "Shape" would be missing from the list.
    int AddToBaseTypeList(std::list<std::string>& rList) const override {
        const int n = Shape::AddToBaseTypeList(rList);
        rList.push_back("Circle");
        return n + 1;
    }
    double m_dRadius = 0.0;
};

// Registered for two classes under the same property name. The prefix ends up in the label and so
// shows which of the two functors ran.
class SetLabel : public IVistaPropertySetFunctor {
public:
    SetLabel(const std::string& strClass, const std::string& strPrefix)
        : IVistaPropertySetFunctor("name", strClass, "sets the label"), m_strPrefix(strPrefix) {}
    bool operator()(IVistaPropertyAwareable& rObject, const VistaProperty& oValue) override {
        // The cast is unchecked, so the functor may only be called for a Shape or a class derived
        // from it.
        static_cast<Shape&>(rObject).m_strLabel = m_strPrefix + oValue.GetValue();
        return true;
    }
    std::string m_strPrefix;
};

class SetRadius : public IVistaPropertySetFunctor {
public:
    SetRadius() : IVistaPropertySetFunctor("radius", "Circle", "sets the radius") {}
    bool operator()(IVistaPropertyAwareable& rObject, const VistaProperty& oValue) override {
        static_cast<Circle&>(rObject).m_dRadius =
            VistaPropertyList::ParseDouble("radius", oValue.GetValue());
        return true;
    }
};

class GetRadius : public IVistaPropertyGetFunctor {
public:
    GetRadius() : IVistaPropertyGetFunctor("radius", "Circle", "returns the radius") {}
    bool operator()(const IVistaPropertyAwareable& rObject, VistaProperty& oValue) const override {
        // std::to_string writes six decimals, so 2.5 is returned as "2.500000"; the test builds
        // its expected text the same way.
        oValue.SetValue(std::to_string(static_cast<const Circle&>(rObject).m_dRadius));
        return true;
    }
};

// Built before main, as the application's functors are; the registry owns them from then on.
const bool SbRegistered = [] {
    // Both set "name" but for different classes, so neither replaces the other. The pointers are
    // not kept here, as constructing a functor is enough to register it.
    new SetLabel("Shape", "shape:");
    new SetLabel("Circle", "circle:");
    new SetRadius;
    new GetRadius;
    return true;
}();
} // namespace

// Entries already in the list stay in front and are not counted: the result is 3 although the list
// then holds four names.
TEST(VistaReflectionableTest, BaseTypeListAppendsEachLevel) {
    std::list<std::string> liTypes{"existing"};
    EXPECT_EQ(Circle().AddToBaseTypeList(liTypes), 3);
    EXPECT_EQ(liTypes,
              (std::list<std::string>{"existing", "IVistaReflectionable", "Shape", "Circle"}));
    std::list<std::string> liBase;
    EXPECT_EQ(IVistaReflectionable().AddToBaseTypeList(liBase), 1);
    EXPECT_EQ(liBase, std::list<std::string>{"IVistaReflectionable"});
}

TEST(VistaReflectionableTest, MostDerivedFunctorWinsAndBaseFunctorsStayVisible) {
    ASSERT_TRUE(SbRegistered);
    Circle oCircle;
    EXPECT_TRUE(oCircle.SetPropertyByName("name", "c1"));
    EXPECT_EQ(oCircle.m_strLabel, "circle:c1");
    Shape oShape;
    EXPECT_TRUE(oShape.SetPropertyByName("name", "s1"));
    EXPECT_EQ(oShape.m_strLabel, "shape:s1");
    // Lookup goes from a class to its bases, not to derived classes, so a Shape has no "radius".
    EXPECT_FALSE(oShape.SetPropertyByName("radius", "2"));

    EXPECT_TRUE(oCircle.SetPropertyByName("radius", "2.5"));
    EXPECT_EQ(oCircle.m_dRadius, 2.5);
    EXPECT_EQ(oCircle.GetPropertyByName("radius").GetValue(), std::to_string(2.5));
    // The getter has a description too, "returns the radius"; where both exist, the setter's is
    // given.
    EXPECT_EQ(oCircle.GetPropertyDescription("radius"), "sets the radius");
    EXPECT_EQ(oCircle.GetPropertyDescription("nothing"), "");

    std::list<std::string> liSymbols;
    // "name" has a setter in Circle and another in Shape but is listed once, so the count is 2.
    // The setters below are merged the same way, with Circle's taking the place of Shape's.
    EXPECT_EQ(oCircle.GetPropertySymbolList(liSymbols), 2);
    EXPECT_EQ(liSymbols, (std::list<std::string>{"name", "radius"}));
    const auto vecSetters = oCircle.GetSetFunctors();
    ASSERT_EQ(vecSetters.size(), 2u);
    EXPECT_EQ(vecSetters[0]->GetPropertyClassName(), "Circle");
    EXPECT_EQ(oCircle.GetGetFunctors().size(), 1u);
}

// Construction enters a functor in the registry and destruction takes it out again, so the
// registry is not left with a dangling pointer. The class name "Temporary" belongs to no type
// here, which keeps the functor away from the other tests.
TEST(VistaReflectionableTest, DeletedFunctorLeavesTheRegistry) {
    auto* pRegistry = VistaPropertyFunctorRegistry::GetSingleton();
    auto* pTemporary = new SetLabel("Temporary", "t:");
    EXPECT_EQ(pRegistry->GetSetFunctor("Temporary", "name"), pTemporary);
    delete pTemporary;
    EXPECT_EQ(pRegistry->GetSetFunctor("Temporary", "name"), nullptr);
}

namespace {
// Records what it was told. With m_pDetachFrom set it also detaches m_pDetachOther from within the
// update, while the subject is still going through its observers.
struct CountingObserver : IVistaObserver {
    void ObserverUpdate(IVistaObserveable*, int nMsg, int nTicket) override {
        ++m_nUpdates;
        m_nLastMsg = nMsg;
        m_nLastTicket = nTicket;
        if (m_pDetachFrom != nullptr)
            m_pDetachFrom->DetachObserver(m_pDetachOther);
    }
    void ObserveableDelete(IVistaObserveable*, int) override { ++m_nDeletes; }
    int m_nUpdates = 0, m_nLastMsg = 0, m_nLastTicket = 0, m_nDeletes = 0;
    IVistaObserveable* m_pDetachFrom = nullptr;
    IVistaObserver* m_pDetachOther = nullptr;
};
} // namespace

// The inner block ends the subject's life before the last checks: its destruction tells the
// observers still attached, so oFirst counts one deletion and oSecond, detached earlier, none. The
// observers are declared outside the block because they have to outlive the subject.
TEST(VistaObserveableTest, NotifiesAttachedObserversWithTheirTickets) {
    CountingObserver oFirst, oSecond;
    {
        IVistaObserveable oSubject;
        EXPECT_TRUE(oSubject.AttachObserver(&oFirst, 7));
        // Attaching an observer twice is refused, and the first ticket, 7, stays in force.
        EXPECT_FALSE(oSubject.AttachObserver(&oFirst));
        EXPECT_TRUE(oSubject.AttachObserver(&oSecond));
        oSubject.Notify(-1);
        EXPECT_EQ(oFirst.m_nUpdates, 1);
        EXPECT_EQ(oFirst.m_nLastMsg, -1);
        EXPECT_EQ(oFirst.m_nLastTicket, 7);
        EXPECT_TRUE(oSubject.DetachObserver(&oSecond));
        EXPECT_FALSE(oSubject.GetIsObservedBy(&oSecond));
        oSubject.Notify(3);
        EXPECT_EQ(oSecond.m_nUpdates, 1);
        EXPECT_TRUE(oSubject.SendDeleteRequest());
    }
    EXPECT_EQ(oFirst.m_nDeletes, 1);
    EXPECT_EQ(oSecond.m_nDeletes, 0);
}

TEST(VistaObserveableTest, ObserverDetachedDuringNotifyIsNotCalledAgain) {
    IVistaObserveable oSubject;
    CountingObserver oFirst, oSecond;
    oFirst.m_pDetachFrom = &oSubject;
    oFirst.m_pDetachOther = &oSecond;
    oSubject.AttachObserver(&oFirst);
    oSubject.AttachObserver(&oSecond);
    oSubject.Notify(0);
    EXPECT_EQ(oFirst.m_nUpdates, 1);
    EXPECT_EQ(oSecond.m_nUpdates, 0);
    EXPECT_FALSE(oSubject.GetIsObservedBy(&oSecond));
    // The subject is declared first and so destroyed last. If oFirst were still attached, the
    // subject's destructor would call an observer that no longer exists.
    oSubject.DetachObserver(&oFirst);
}

namespace {
// Declared ahead because the action's signature refers to Trio, while Trio holds ActingObserver
// objects by value and so must be defined after it.
struct Trio;

// Counts its calls, by Notify and by delete requests alike, and runs its action on each.
struct ActingObserver : IVistaObserver {
    using Action = void (*)(IVistaObserveable& rSubject, Trio& rTrio, ActingObserver& rSelf);

    void ObserverUpdate(IVistaObserveable* pSubject, int, int) override { Called(*pSubject); }
    // Returning true consents to the deletion, so SendDeleteRequest() can report success.
    bool ObserveableDeleteRequest(IVistaObserveable* pSubject, int) override {
        Called(*pSubject);
        return true;
    }
    void Called(IVistaObserveable& rSubject);

    int m_nCalls = 0;
    Action m_fnAction = nullptr;
    // Has to be set wherever m_fnAction is, since Called() dereferences it; the late observers
    // have neither.
    Trio* m_pTrio = nullptr;
};

// Observers A, B and C, attached in that order, and more to attach while they are called:
// enough to make the subject's vector grow.
struct Trio {
    ActingObserver oA, oB, oC;
    // Created at full size and not resized afterwards, so the addresses handed to the subject stay
    // valid.
    std::vector<ActingObserver> vecLate = std::vector<ActingObserver>(64);
};

// Counts before acting, so a call is recorded even if the action detaches this observer.
void ActingObserver::Called(IVistaObserveable& rSubject) {
    ++m_nCalls;
    if (m_fnAction != nullptr)
        m_fnAction(rSubject, *m_pTrio, *this);
}

struct DuringCallCase : NamedCase {
    ActingObserver::Action fnAction;
    bool bEveryoneActs; // or A alone
    // Expected calls of A, B and C, in that order.
    int anCalls[3];
    // Whether B is attached once the call is over.
    bool bBAttachedAfter;
};

const DuringCallCase SaDuringCall[] = {
    {"EachDetachesItself",
     [](IVistaObserveable& rSubject, Trio&, ActingObserver& rSelf) {
         // Removing the current observer must not shift the next one out of the pass: B and C are
         // still called once each.
         rSubject.DetachObserver(&rSelf);
     },
     true,
     {1, 1, 1},
     false},
    {"DetachesTheNext",
     [](IVistaObserveable& rSubject, Trio& rTrio, ActingObserver&) {
         rSubject.DetachObserver(&rTrio.oB);
     },
     false,
     {1, 0, 1},
     false},
    {"DetachesAndAttachesTheNextAgain",
     [](IVistaObserveable& rSubject, Trio& rTrio, ActingObserver&) {
         // The renewed attachment counts as a new one: B is attached afterwards but gets no call
         // in this pass, hence 0 calls together with true.
         rSubject.DetachObserver(&rTrio.oB);
         rSubject.AttachObserver(&rTrio.oB);
     },
     false,
     {1, 0, 1},
     true},
    {"AttachesMany",
     [](IVistaObserveable& rSubject, Trio& rTrio, ActingObserver&) {
         // Makes the subject's storage grow while it is being walked; a reference or iterator kept
         // across the call would then dangle.
         for (ActingObserver& rLate : rTrio.vecLate)
             rSubject.AttachObserver(&rLate);
     },
     false,
     {1, 1, 1},
     true},
};

class VistaObserveableDuringCallTest : public testing::TestWithParam<DuringCallCase> {};
} // namespace

// Notify and SendDeleteRequest alike call each observer attached at the start once, unless it
// was detached before its turn; observers attached meanwhile wait for the next call.
TEST_P(VistaObserveableDuringCallTest, CallsWhoWasAttachedAtTheStart) {
    // Both ways of calling the observers run through the same checks, each as a plain function
    // pointer.
    const std::pair<const char*, void (*)(IVistaObserveable&)> aCalls[] = {
        {"Notify", [](IVistaObserveable& rSubject) { rSubject.Notify(0); }},
        {"SendDeleteRequest",
         [](IVistaObserveable& rSubject) { EXPECT_TRUE(rSubject.SendDeleteRequest()); }}};
    for (const auto& [pcCall, fnCall] : aCalls) {
        SCOPED_TRACE(pcCall);
        // Made anew for each way of calling, because the actions change who is attached. The trio
        // comes before the subject and so outlives it, which matters as observers may still be
        // attached when the subject is destroyed.
        Trio oTrio;
        IVistaObserveable oSubject;
        ActingObserver* const apObservers[] = {&oTrio.oA, &oTrio.oB, &oTrio.oC};
        for (ActingObserver* pObserver : apObservers) {
            pObserver->m_pTrio = &oTrio;
            // A is the first in line, so when it acts alone, B and C are still waiting for their
            // turn.
            if (pObserver == &oTrio.oA || GetParam().bEveryoneActs)
                pObserver->m_fnAction = GetParam().fnAction;
            oSubject.AttachObserver(pObserver);
        }
        fnCall(oSubject);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(apObservers[i]->m_nCalls, GetParam().anCalls[i]) << "observer "
                                                                       << "ABC"[i];
        // Holds for each case: the late observers are either not attached at all or attached too
        // late for this call.
        for (const ActingObserver& rLate : oTrio.vecLate)
            EXPECT_EQ(rLate.m_nCalls, 0);
        EXPECT_EQ(oSubject.GetIsObservedBy(&oTrio.oB), GetParam().bBAttachedAfter);
    }
}

INSTANTIATE_TEST_SUITE_P(Actions, VistaObserveableDuringCallTest, testing::ValuesIn(SaDuringCall),
                         CaseName());
