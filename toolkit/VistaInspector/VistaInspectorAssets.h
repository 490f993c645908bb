#pragma once

#include <string>
#include <vector>

// The page's files (assets/ in the source tree), compiled into the program, so that the page
// needs nothing from elsewhere. "index.html" carries "@TOKEN@" where the run's token goes.
struct VistaInspectorAsset {
    std::string strName;
    std::string strMimeType;
    std::string strContent;
};

const std::vector<VistaInspectorAsset>& VistaInspectorAssets();
