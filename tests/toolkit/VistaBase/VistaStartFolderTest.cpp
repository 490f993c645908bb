#include <VistaBase/VistaStartFolder.h>

#include "common/TestDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// Files named relative to where the process started stay there after the current folder changed,
// as a script's os.chdir changes it.
TEST(VistaStartFolderTest, RelativeNamesStayInTheStartFolderAfterAChangeOfFolder) {
    const std::filesystem::path oStart = std::filesystem::current_path();
    VistaStartFolder::Remember();
    const TestDirectory oDirectory;
    std::filesystem::current_path(oDirectory.GetPath());
    const std::string strRelative = VistaStartFolder::Resolve("sub/graph.xml");
    const std::string strAbsolute = VistaStartFolder::Resolve("/tmp/graph.xml");
    const std::string strEmpty = VistaStartFolder::Resolve("");
    std::filesystem::current_path(oStart);
    EXPECT_EQ(strRelative, (oStart / "sub/graph.xml").string());
    EXPECT_EQ(strAbsolute, "/tmp/graph.xml");
    EXPECT_EQ(strEmpty, "");
}
