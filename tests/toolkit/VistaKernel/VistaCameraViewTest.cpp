/*
 * Runs VistaCameraView::FindFault over a table of camera positions, look-at points and up vectors,
 * and compares the fault it returns with the one in the row. The rows share no state, so a new
 * case needs only a new row.
 */
#include "common/TestCases.h"

#include <VistaKernel/VistaCameraView.h>

#include <gtest/gtest.h>

namespace {
struct ViewCase : NamedCase {
    VistaVector3D v3Position;
    VistaVector3D v3LookAt;
    VistaVector3D v3Up;
    VistaCameraView::eFault eExpected;
};

// The rows lie on both sides of the limits. An up vector of {0, 0.001, 1} leaves a sine of about
// 0.001 to the view and passes, while 1e-8 counts as parallel. In the last row the view is 2e38
// long, which a float holds but whose square it does not.
const ViewCase SaViews[] = {
    {{"TheDefaultView"}, {0, 0, 1}, {0, 0, 0}, {0, 1, 0}, VistaCameraView::FAULT_NONE},
    {{"UpNeedNotBeSquareToTheView"}, {0, 0, 1}, {0, 0, 0}, {0, 1, 1}, VistaCameraView::FAULT_NONE},
    {{"UpSlightlyOffTheView"}, {0, 0, 1}, {0, 0, 0}, {0, 0.001f, 1}, VistaCameraView::FAULT_NONE},
    {{"PointsVeryClose"}, {0, 0, 1}, {0, 0, 1.0001f}, {0, 1, 0}, VistaCameraView::FAULT_NONE},
    {{"PositionOnLookAt"}, {1, 2, 3}, {1, 2, 3}, {0, 1, 0}, VistaCameraView::FAULT_NO_DIRECTION},
    {{"UpAlongTheView"}, {0, 0, 1}, {0, 0, 0}, {0, 0, -2}, VistaCameraView::FAULT_UP_ALONG_VIEW},
    {{"UpAgainstTheView"}, {0, 0, 1}, {0, 0, 0}, {0, 0, 1}, VistaCameraView::FAULT_UP_ALONG_VIEW},
    {{"UpAlongADiagonalView"},
     {1, 1, 1},
     {0, 0, 0},
     {1, 1, 1},
     VistaCameraView::FAULT_UP_ALONG_VIEW},
    // Parallel as written; the floats of 0.1, 0.2 and 0.3 leave a sine of about 1e-8.
    {{"UpAlongTheViewUpToFloatRounding"},
     {0.1f, 0.2f, 0.3f},
     {0, 0, 0},
     {1, 2, 3},
     VistaCameraView::FAULT_UP_ALONG_VIEW},
    {{"FarAwayAndLarge"},
     {1e38f, 0, 0},
     {-1e38f, 0, 0},
     {0, 3e38f, 0},
     VistaCameraView::FAULT_NONE},
};
} // namespace

class VistaCameraViewTest : public testing::TestWithParam<ViewCase> {};

TEST_P(VistaCameraViewTest, FindsTheFault) {
    EXPECT_EQ(
        VistaCameraView::FindFault(GetParam().v3Position, GetParam().v3LookAt, GetParam().v3Up),
        GetParam().eExpected);
}

INSTANTIATE_TEST_SUITE_P(Views, VistaCameraViewTest, testing::ValuesIn(SaViews), CaseName());
