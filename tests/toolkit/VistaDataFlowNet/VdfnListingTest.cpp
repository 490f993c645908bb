/*
 * Checks the text listing of node types and action objects. The test registers creators that
 * differ in what they declare and one object with properties of each kind, then has VdfnListing
 * write everything into a string. Node types come from the factory, a singleton shared with other
 * tests, so their entries are searched for one by one; objects come from a local registry, so that
 * section is compared whole. The creators cover the ways a listing can learn, or fail to learn, a
 * node's ports.
 */
#include "common/TestActionFunctors.h"
#include "common/TestNodes.h"

#include <VistaBase/VistaExceptionBase.h>
#include <VistaBase/VistaVector3D.h>
#include <VistaDataFlowNet/VdfnListing.h>
#include <VistaDataFlowNet/VdfnNodeFactory.h>
#include <VistaDataFlowNet/VdfnObjectRegistry.h>

#include <gtest/gtest.h>

#include <sstream>

namespace {
// One property of each kind: set and get, set only, get only, and one whose types differ.
class ListedObject : public IVdfnActionObject {
public:
    // Has to match the class name that RegisterFunctors passes to the setters and getters, as that
    // name ties them to this class.
    std::string GetReflectionableType() const override { return "ListingTestObject"; }
    // Adds the base types first and then its own name, and returns how many names were added in
    // all.
    int AddToBaseTypeList(std::list<std::string>& rList) const override {
        const int nBase = IVdfnActionObject::AddToBaseTypeList(rList);
        rList.push_back("ListingTestObject");
        return nBase + 1;
    }
    bool SetColor(const VistaVector3D&) { return true; }
    VistaVector3D GetColor() const { return VistaVector3D(); }
    bool SetCount(const int&) { return true; }
    std::string GetLabel() const { return "ball"; }
    // Setter and getter differ in type on purpose: the listing must then name both types instead
    // of writing "set and get".
    bool SetSize(const float&) { return true; }
    double GetSize() const { return 1.0; }
};

// The functors are created in the initializer of a static local, so they are made once per process
// even if the test runs again. The pointers are dropped here, so registration has to happen in the
// constructors.
void RegisterFunctors() {
    static const bool SbRegistered = [] {
        using O = ListedObject;
        const char* const pcClass = "ListingTestObject";
        new TestSetter<O, VistaVector3D>(&O::SetColor, "color", pcClass);
        new TestGetter<O, VistaVector3D>(&O::GetColor, "color", pcClass);
        new TestSetter<O, int>(&O::SetCount, "count", pcClass);
        new TestGetter<O, std::string>(&O::GetLabel, "label", pcClass);
        new TestSetter<O, float>(&O::SetSize, "size", pcClass);
        new TestGetter<O, double>(&O::GetSize, "size", pcClass);
        return true;
    }();
    static_cast<void>(SbRegistered);
}

// Declares one parameter that must be given.
class NeedsFileCreate : public VdfnNodeFactory::IVdfnNodeCreator {
public:
    // Works without parameters, yet the listing must not show this node's ports: the required
    // 'file' alone makes them count as unknown.
    IVdfnNode* CreateNode(const VistaPropertyList&) const override { return new TestSinkNode; }
    std::optional<std::vector<VdfnParameterSpec>> GetParameters() const override {
        // Each entry is name, description and default. "gain" has the default 1, while the empty
        // default of "file" makes it required.
        return std::vector<VdfnParameterSpec>{{"gain", "a number", "1"}, {"file", "a file", ""}};
    }
};

// Says where its ports come from.
class ScriptedCreate : public NeedsFileCreate {
public:
    // Inherits the required 'file', but this text is listed in place of the note that the ports
    // are unknown, so a stated origin goes before that rule.
    std::string GetPortsOrigin() const override { return "those its script registers"; }
};

// Declares nothing and makes its node without parameters.
class UndeclaredCreate : public VdfnNodeFactory::IVdfnNodeCreator {
public:
    // With nothing declared, the listing makes a node from no parameters and reads its ports, here
    // one in-port and no out-port.
    IVdfnNode* CreateNode(const VistaPropertyList&) const override { return new TestSinkNode; }
};

// Declares nothing and cannot work without parameters.
class RefusingCreate : public VdfnNodeFactory::IVdfnNodeCreator {
public:
    // The listing has to survive this exception: it writes "not known without parameters" and
    // still lists the other types.
    IVdfnNode* CreateNode(const VistaPropertyList&) const override {
        VISTA_THROW("the parameter 'x' is missing");
    }
};
} // namespace

TEST(VdfnListingTest, ListsEveryNodeTypeAndActionObjectWithTheirPortsAndProperties) {
    // Comes before the listing is written, since the properties of Ball are found through these
    // functors.
    RegisterFunctors();
    VdfnNodeFactory* pFactory = VdfnNodeFactory::GetSingleton();
    pFactory->SetNodeCreator("Source", new TVdfnDefaultNodeCreate<TestSourceNode>);
    pFactory->SetNodeCreator("NeedsFile", new NeedsFileCreate);
    pFactory->SetNodeCreator("Scripted", new ScriptedCreate);
    pFactory->SetNodeCreator("Undeclared", new UndeclaredCreate);
    pFactory->SetNodeCreator("Refusing", new RefusingCreate);
    VdfnObjectRegistry oRegistry;
    oRegistry.SetObject("Ball", new ListedObject, nullptr);

    std::ostringstream oListing;
    VdfnListing::Write(*pFactory, oRegistry, oListing);
    const std::string strListing = oListing.str();
    // Other tests of this program may have registered types of their own.
    ASSERT_EQ(strListing.rfind("Node types:\n", 0), 0u) << strListing;
    // Each block is looked up on its own, so the order of the node types is left open, but the
    // lines within a block must match exactly.
    for (const char* pcType :
         {"  NeedsFile\n"
          "    parameters: gain (a number; default 1), file (a file; required)\n"
          "    ports: not known before its parameter 'file' is given\n",
          "  Scripted\n"
          "    parameters: gain (a number; default 1), file (a file; required)\n"
          "    ports: those its script registers\n",
          "  Refusing\n"
          "    parameters: not declared (it is handed every <param> attribute)\n"
          "    ports: not known without parameters\n",
          "  Source\n"
          "    parameters: none\n"
          "    in-ports: none\n"
          "    out-ports: out: float\n",
          "  Undeclared\n"
          "    parameters: not declared (it is handed every <param> attribute)\n"
          "    in-ports: in: float\n"
          "    out-ports: none\n"})
        EXPECT_NE(strListing.find(pcType), std::string::npos) << pcType << "\nin:\n" << strListing;
    const std::size_t nObjects = strListing.find("Action objects:\n");
    ASSERT_NE(nObjects, std::string::npos) << strListing;
    // Runs to the end of the text, so an extra object or property would fail as well. Ball is the
    // only object in this registry.
    EXPECT_EQ(strListing.substr(nObjects), "Action objects:\n"
                                           "  Ball\n"
                                           "    color: VistaVector3D (set and get)\n"
                                           "    count: int (set only)\n"
                                           "    label: std::string (get only)\n"
                                           "    size: float to set, double to get\n");
    // The factory outlives the test, so the names are taken out again to keep them from later
    // tests.
    for (const char* pcType : {"Source", "NeedsFile", "Scripted", "Undeclared", "Refusing"})
        pFactory->UnSetNodeCreator(pcType);
}
