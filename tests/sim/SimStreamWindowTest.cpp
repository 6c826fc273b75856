// IAMStreamControl's window, as the pins hold frames to it: a frame that
// ends at the start or starts at the stop is outside it, one that overlaps
// either end inside, and where asked one frame more after the stop.
#include "SimStreamWindow.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

constexpr REFERENCE_TIME kFrame = 400000;

struct Edge {
    const char* what;
    REFERENCE_TIME start; // of the window
    REFERENCE_TIME stop;
    BOOL sendExtra;
    std::vector<bool> delivered; // frames [k, k + 1) x kFrame, k from 0
};

class SimStreamWindowTest : public testing::TestWithParam<Edge> {};

TEST_P(SimStreamWindowTest, DeliversTheFramesThatOverlapTheWindow)
{
    const Edge& edge = GetParam();
    SimStreamWindow window;
    window.StopAt(&edge.stop, edge.sendExtra, 2);
    window.StartAt(&edge.start, 1);
    std::vector<bool> delivered;
    std::vector<long> events;
    for (REFERENCE_TIME k = 0; k < static_cast<REFERENCE_TIME>(edge.delivered.size()); ++k) {
        const SimStreamWindow::Verdict verdict = window.Admit(k * kFrame, (k + 1) * kFrame);
        delivered.push_back(verdict.deliver);
        if (verdict.event) {
            events.push_back(verdict.event->code);
        }
    }
    EXPECT_EQ(delivered, edge.delivered) << edge.what;
    EXPECT_EQ(events, (std::vector<long>{EC_STREAM_CONTROL_STARTED, EC_STREAM_CONTROL_STOPPED})) << edge.what;
}

INSTANTIATE_TEST_SUITE_P(
    Edges, SimStreamWindowTest,
    testing::Values(Edge{"on the frames' edges", 1 * kFrame, 3 * kFrame, FALSE, {false, true, true, false, false}},
                    Edge{
                        "on the edges, one frame more", 1 * kFrame, 3 * kFrame, TRUE, {false, true, true, true, false}},
                    Edge{"inside frames", kFrame + 1, 3 * kFrame - 1, FALSE, {false, true, true, false, false}},
                    Edge{"just past the edges", kFrame - 1, 3 * kFrame + 1, FALSE, {true, true, true, true, false}}));

} // namespace
