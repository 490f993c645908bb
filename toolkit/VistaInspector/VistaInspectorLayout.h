#pragma once

#include <functional>
#include <future>
#include <string>
#include <vector>

// Lays a graph's dot text out as SVG with Graphviz (libgvc). Nodes are named "g0n0", "g0n1", ...
// in evaluation order, as the inspector's snapshot writes them; each gets the id of its mark
// in the SVG, and one with a reason is drawn red with the reason as its tooltip. Graphviz is not
// thread-safe: calls are serialised.
class VistaInspectorLayout {
public:
    struct NodeMark {
        std::string strId;
        // Why the node is not valid; empty when it is.
        std::string strInvalidReason;
    };

    // Graphs with more nodes than this are not laid out; dot would take minutes on them.
    static constexpr std::size_t SnMaxNodes = 1000;

    // The SVG document, or empty when the graph is too large or the text cannot be read.
    static std::string LayOut(const std::string& strDot, const std::vector<NodeMark>& vecMarks);
    // LayOut() on a thread of its own, which whoever waits for the result may stop waiting for:
    // Graphviz cannot be interrupted, and a large graph can take it a minute.
    static std::shared_future<std::string> LayOutAside(std::string strDot,
                                                       std::vector<NodeMark> vecMarks);

    // For tests: what LayOutAside() runs instead of LayOut(); an empty function restores it.
    using Engine = std::function<std::string(const std::string&, const std::vector<NodeMark>&)>;
    static void SetEngineForTests(Engine fnEngine);
};
