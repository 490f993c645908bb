#pragma once

#include <VistaDataFlowNet/VdfnParameterReader.h>

#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class IVdfnNode;
class VistaPropertyList;

// Makes nodes by type name. The factory owns its creators and frees them at shutdown; nodes
// belong to whoever called CreateNode().
class VdfnNodeFactory {
public:
    // Builds the nodes of one type from their configured property list (the node element's
    // attributes, and its parameters in the sub-list "param").
    class IVdfnNodeCreator {
    public:
        virtual IVdfnNode* CreateNode(const VistaPropertyList& oParams) const = 0;
        // The parameters CreateNode() reads, in the order a listing shows them; the factory
        // refuses a node with any other <param> attribute before the creator sees it. An empty
        // list declares that the creator reads none. A creator that does not override this
        // declares nothing, and its nodes take any attributes, as before declarations existed.
        // The factory asks once, when the creator is set.
        virtual std::optional<std::vector<VdfnParameterSpec>> GetParameters() const {
            return std::nullopt;
        }
        // For a listing of the type: where its ports come from when its parameters decide them,
        // such as "those its script registers"; empty when a node made with the parameters'
        // defaults shows them.
        virtual std::string GetPortsOrigin() const { return std::string(); }
        // The files besides the graph file that a node made from these parameters reads (such
        // as a script), so that they can be watched; none by default.
        virtual std::vector<std::string> GetSourceFiles(const VistaPropertyList& oParams) const;
        // Around rebuilding a graph while the others run: a creator whose nodes share state
        // beyond their graph saves it at the start and puts it back when the rebuild failed.
        // Nothing by default.
        virtual void BeginRebuild();
        virtual void EndRebuild(bool bBuilt);
        // The factory deletes creators through this interface.
        virtual ~IVdfnNodeCreator() = default;
    };

    static VdfnNodeFactory* GetSingleton();

    VdfnNodeFactory(const VdfnNodeFactory&) = delete;
    VdfnNodeFactory& operator=(const VdfnNodeFactory&) = delete;

    // Takes the creator over; an earlier creator of the same type name is freed. False, taking
    // nothing over, when the creator is null, the name empty, or the creator is held under
    // another name already; true, changing nothing, when it is held under this name already.
    bool SetNodeCreator(const std::string& strTypeName, IVdfnNodeCreator* pCreator);
    // Frees the creator of that type; false when there was none.
    bool UnSetNodeCreator(const std::string& strTypeName);
    bool HasNodeCreator(const std::string& strTypeName) const;
    // Null for an unknown type. Exceptions of the creator pass on to the caller, and so does the
    // VistaExceptionBase for a <param> attribute the creator does not declare.
    IVdfnNode* CreateNode(const std::string& strTypeName, const VistaPropertyList& oParams) const;
    // What the type's creator declared when it was set (see IVdfnNodeCreator::GetParameters());
    // nothing for an unknown type.
    std::optional<std::vector<VdfnParameterSpec>>
    GetParameters(const std::string& strTypeName) const;
    // What the type's creator says of its ports (see IVdfnNodeCreator::GetPortsOrigin()); empty
    // for an unknown type.
    std::string GetPortsOrigin(const std::string& strTypeName) const;
    // In name order.
    std::list<std::string> GetNodeCreatorNames() const;
    // The creator's answer; none for an unknown type.
    std::vector<std::string> GetSourceFiles(const std::string& strTypeName,
                                            const VistaPropertyList& oParams) const;
    // Passed on to every creator.
    void BeginRebuild();
    void EndRebuild(bool bBuilt);

private:
    VdfnNodeFactory() = default;

    std::map<std::string, std::unique_ptr<IVdfnNodeCreator>> m_mapCreators;
    // What each creator declared when it was set, so that making a node copies no declaration.
    std::map<std::string, std::optional<std::vector<VdfnParameterSpec>>> m_mapParameters;
};

// The creator of a node type that needs no parameters: a new, default-constructed T. It declares
// that it reads none.
template <class T> class TVdfnDefaultNodeCreate : public VdfnNodeFactory::IVdfnNodeCreator {
public:
    IVdfnNode* CreateNode(const VistaPropertyList&) const override { return new T; }
    std::optional<std::vector<VdfnParameterSpec>> GetParameters() const override {
        return std::vector<VdfnParameterSpec>();
    }
};
