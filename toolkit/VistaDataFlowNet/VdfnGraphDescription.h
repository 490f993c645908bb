#pragma once

#include <VistaAspects/VistaPropertyList.h>

#include <string>
#include <vector>

// A graph file as read, before anything is built: nodes and edges with the lines they stand on.
struct VdfnGraphDescription {
    struct Node {
        std::string strName;
        std::string strType;
        int nLine = 0;
        // What the node creator receives: "name", "type" and, when the node has a <param>
        // element, the sub-list "param" with that element's attributes. Values are text, unchanged.
        VistaPropertyList oProperties;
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
