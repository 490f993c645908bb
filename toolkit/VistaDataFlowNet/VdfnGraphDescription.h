#pragma once

#include <string>
#include <utility>
#include <vector>

// A graph file as read, before anything is built: nodes and edges with the lines they stand on.
// It holds the file's text values and nothing more, so that even a large graph stays small until
// it is built.
struct VdfnGraphDescription {
    struct Node {
        std::string strName;
        std::string strType;
        int nLine = 0;
        // Whether the node has a <param> element, and that element's attributes in file order.
        // Values are text, unchanged. The node creator receives them as the sub-list "param" of
        // its property list, beside "name" and "type".
        bool bHasParam = false;
        std::vector<std::pair<std::string, std::string>> vecParams;
    };
    struct Edge {
        std::string strFromNode;
        std::string strFromPort;
        std::string strToNode;
        std::string strToPort;
        int nLine = 0;
    };

    // The file name as given; every error message begins with "FILE:LINE: ".
    std::string strFile;
    std::vector<Node> vecNodes;
    std::vector<Edge> vecEdges;
};
