/*
 * Adds up frame times in seconds and reports them together with the node timings the graphs hold,
 * as a text table or as one JSON object. AddFrame() only accumulates; the means are worked out
 * when a report is written. Both writers are const and take their node rows from SortedRows(),
 * which reads the graphs at that moment, so the graphs must still exist then. The run's length is
 * not derived from the frames: it reads 0 until SetRunSeconds() is called.
 */
#include <VistaKernel/VistaRunStatistics.h>

#include <VistaAspects/VistaNameable.h>
#include <VistaBase/VistaDiagnostic.h>
#include <VistaBase/VistaNumberText.h>
#include <VistaDataFlowNet/VdfnGraph.h>
#include <VistaDataFlowNet/VdfnNode.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <ostream>

namespace {
double Milliseconds(std::uint64_t nNanoseconds) {
    return static_cast<double>(nNanoseconds) / 1e6;
}

// A node that was never evaluated gives 0 rather than a division by zero. 3000000 ns over 4
// evaluations is 3000 us / 4 = 750 us.
double MeanMicroseconds(std::uint64_t nNanoseconds, std::uint64_t nEvaluations) {
    return nEvaluations == 0
               ? 0.0
               : static_cast<double>(nNanoseconds) / 1e3 / static_cast<double>(nEvaluations);
}
} // namespace

// Frames of 0.010 s and 0.030 s leave a sum of 0.040 s and a slowest of 0.030 s, which the reports
// show as a mean of 20 ms and a slowest of 30 ms.
void VistaRunStatistics::AddFrame(double dSeconds) {
    ++m_nFrames;
    m_dFrameSeconds += dSeconds;
    m_dSlowestFrame = std::max(m_dSlowestFrame, dSeconds);
}

std::vector<VistaRunStatistics::NodeRow>
VistaRunStatistics::SortedRows(const std::vector<std::unique_ptr<VdfnGraph>>& vecGraphs) {
    std::vector<NodeRow> vecRows;
    for (const std::unique_ptr<VdfnGraph>& pGraph : vecGraphs) {
        const std::vector<VdfnGraph::NodeStatistics>& vecStatistics = pGraph->GetNodeStatistics();
        for (std::size_t n = 0; n < pGraph->GetNumNodes(); ++n) {
            // The statistics can hold fewer entries than the graph has nodes; a node past their
            // end still gets a row, from this default record.
            const VdfnGraph::NodeStatistics oNone;
            const VdfnGraph::NodeStatistics& rStatistics =
                n < vecStatistics.size() ? vecStatistics[n] : oNone;
            // The row borrows the graph and refers to its node by index, so it is good only while
            // the graph lives and its nodes keep their order.
            vecRows.push_back({pGraph.get(), n, rStatistics.nEvaluations,
                               rStatistics.nTimedNanoseconds, rStatistics.nLongestNanoseconds,
                               rStatistics.nWaitNanoseconds});
        }
    }
    // Most time first; ties keep graph and evaluation order.
    std::stable_sort(vecRows.begin(), vecRows.end(), [](const NodeRow& a, const NodeRow& b) {
        // The comparison must stay strict: with >=, equal times would each come before the other,
        // which std::stable_sort does not allow.
        return a.nNanoseconds > b.nNanoseconds;
    });
    return vecRows;
}

void VistaRunStatistics::WriteSummary(std::ostream& os,
                                      const std::vector<std::unique_ptr<VdfnGraph>>& vecGraphs,
                                      std::size_t nMaxNodes) const {
    const double dMean = m_nFrames == 0 ? 0.0 : m_dFrameSeconds / static_cast<double>(m_nFrames);
    os << "stats: " << m_nFrames << " frames in " << VistaNumberText::Fixed(m_dRunSeconds, 3)
       << " s, mean frame " << VistaNumberText::Fixed(dMean * 1e3, 3) << " ms, slowest frame "
       << VistaNumberText::Fixed(m_dSlowestFrame * 1e3, 3) << " ms\n";

    std::vector<NodeRow> vecRows = SortedRows(vecGraphs);
    // Only ever shortens: resizing upwards would append rows with a null graph, which the loop
    // below dereferences.
    if (vecRows.size() > nMaxNodes)
        vecRows.resize(nMaxNodes);
    // The header counts as a line when the widths are taken and fixes the number of columns; a
    // line with more cells would index past vecWidths.
    std::vector<std::vector<std::string>> vecTable = {
        {"graph", "node", "type", "evaluations", "total ms", "mean us"}};
    for (const NodeRow& oRow : vecRows)
        // Names come from graph files: a line end or tab in one would break the table's rows.
        vecTable.push_back(
            {VistaDiagnostic::Printable(oRow.pGraph->GetName()),
             VistaDiagnostic::Printable(oRow.pGraph->GetNode(oRow.nIndex)->GetNameForNameable()),
             VistaDiagnostic::Printable(oRow.pGraph->GetNodeType(oRow.nIndex)),
             std::to_string(oRow.nEvaluations),
             VistaNumberText::Fixed(Milliseconds(oRow.nNanoseconds), 3),
             VistaNumberText::Fixed(MeanMicroseconds(oRow.nNanoseconds, oRow.nEvaluations), 3)});
    std::vector<std::size_t> vecWidths(vecTable.front().size(), 0);
    for (const std::vector<std::string>& vecLine : vecTable)
        for (std::size_t n = 0; n < vecLine.size(); ++n)
            vecWidths[n] = std::max(vecWidths[n], vecLine[n].size());
    for (const std::vector<std::string>& vecLine : vecTable) {
        std::string strLine = "stats:";
        for (std::size_t n = 0; n < vecLine.size(); ++n) {
            strLine += "  " + vecLine[n];
            // The last column is not padded, so lines carry no trailing spaces. The width is the
            // column's maximum, so the unsigned subtraction cannot wrap.
            if (n + 1 < vecLine.size())
                strLine.append(vecWidths[n] - vecLine[n].size(), ' ');
        }
        os << strLine << '\n';
    }
    os << std::flush;
}

void VistaRunStatistics::WriteJson(std::ostream& os,
                                   const std::vector<std::unique_ptr<VdfnGraph>>& vecGraphs) const {
    nlohmann::ordered_json oNodes = nlohmann::ordered_json::array();
    // Each braced list consists of pairs that start with a string, so it becomes an object, and
    // ordered_json keeps the keys in the order written here.
    for (const NodeRow& oRow : SortedRows(vecGraphs))
        oNodes.push_back({
            {"graph", oRow.pGraph->GetName()},
            {"node", oRow.pGraph->GetNode(oRow.nIndex)->GetNameForNameable()},
            {"type", oRow.pGraph->GetNodeType(oRow.nIndex)},
            {"evaluations", oRow.nEvaluations},
            {"total_ms", Milliseconds(oRow.nNanoseconds)},
            {"mean_us", MeanMicroseconds(oRow.nNanoseconds, oRow.nEvaluations)},
            {"longest_us", static_cast<double>(oRow.nLongestNanoseconds) / 1e3},
            {"wait_ms", Milliseconds(oRow.nWaitNanoseconds)},
        });
    // Without the test for zero frames this would be NaN, which the JSON library writes as null
    // instead of a number.
    const double dMean = m_nFrames == 0 ? 0.0 : m_dFrameSeconds / static_cast<double>(m_nFrames);
    const nlohmann::ordered_json oStatistics = {
        {"frames", m_nFrames},
        {"seconds", m_dRunSeconds},
        {"mean_frame_ms", dMean * 1e3},
        {"slowest_frame_ms", m_dSlowestFrame * 1e3},
        {"nodes", oNodes},
    };
    // Graph files and node names need not be UTF-8; such bytes show as U+FFFD, as in the dot
    // output, rather than failing the run at its end.
    os << oStatistics.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n'
       << std::flush;
}
