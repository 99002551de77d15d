#pragma once
// Components in the process that answer at once: for passes run without a bus (the
// benchmark driver, hostile-input tests). The calls are counted and the report
// viewer's arguments kept; onBreakdown runs inside each breakdown call.
#include "scheduler/OutsideComponents.h"

#include <functional>
#include <vector>

namespace qm::testing {

struct ReportCall {
    std::string site;
    double start, end;
    int dummy;
};

class ImmediateComponents final : public OutsideComponents {
public:
    std::unique_ptr<IVornBrkServer> CreateVornBrkServer() override {
        struct Server final : IVornBrkServer {
            explicit Server(ImmediateComponents& owner) : owner(owner) {}
            void Breakdown(const std::string&, std::uint32_t, const std::string&, int, int, int,
                           bool, double, int) override {
                ++owner.breakdowns;
                if (owner.onBreakdown) owner.onBreakdown();
            }
            ImmediateComponents& owner;
        };
        return std::make_unique<Server>(*this);
    }
    std::unique_ptr<IVornViewer> CreateVornViewer() override {
        struct Viewer final : IVornViewer {
            explicit Viewer(ImmediateComponents& owner) : owner(owner) {}
            void CreateReport(const std::string&, std::uint32_t, const std::string& site,
                              double start, double end, int, int dummy) override {
                owner.reports.push_back({site, start, end, dummy});
            }
            ImmediateComponents& owner;
        };
        return std::make_unique<Viewer>(*this);
    }
    void NotifyMainProgram() override { ++notices; }

    std::function<void()> onBreakdown;
    int breakdowns = 0;
    int notices = 0;
    std::vector<ReportCall> reports;
};

} // namespace qm::testing
