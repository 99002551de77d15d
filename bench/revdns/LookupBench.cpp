// Drives the look-up run for lookup-bench.py:
//   lookup_bench run PROGRAM SITE THREADS RECEIVER_BUS RECEIVER_HANDLE
//       one run over the site's unresolved addresses, progress to the receiver;
//       prints "<seconds> <results stored>"
//   lookup_bench store PROGRAM SITE RESULTS
//       stores the lines "address<TAB>host name" of the file RESULTS into the site's
//       IPMain as the run stores its results; prints "<seconds>"
#include "revdns/lookup/VornLook.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

using namespace qm;

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int Run(const std::filesystem::path& program, const std::string& site, int threads,
        const QString& receiverBus, std::uint32_t receiver) {
    TMDM mdm;
    TfrmVornLook run(mdm, program);
    run.Site = site;
    run.Prepare(threads);
    run.SetIPsToDo(999999);
    run.SetTargetWindow(receiverBus, receiver);
    const auto start = std::chrono::steady_clock::now();
    run.ShowModal();
    std::printf("%.3f %lld\n", SecondsSince(start), static_cast<long long>(run.DoneCount()));
    return 0;
}

int Store(const std::filesystem::path& program, const std::string& site,
          const std::filesystem::path& resultsFile) {
    std::vector<std::pair<std::string, std::string>> results;
    std::ifstream in(resultsFile);
    for (std::string line; std::getline(in, line);) {
        const auto tab = line.find('\t');
        results.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    TMDM mdm;
    mdm.BasePath = program;
    mdm.LoadCountryTable();

    const auto start = std::chrono::steady_clock::now();
    IPMainWriter writer(program / "Sites" / site / "Data", platform::Database::kDefaultBusyTimeout);
    for (const auto& [ip, name] : results) {
        const std::string code = CountryCodeOf(name);
        writer.Store(ip, name, code, LookupRegion(mdm, code));
        if (writer.Pending() >= kCommitEvery) writer.Commit();
    }
    writer.Commit();
    std::printf("%.3f\n", SecondsSince(start));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "run" && argc == 7)
            return Run(argv[2], argv[3], std::stoi(argv[4]), QString::fromLocal8Bit(argv[5]),
                       static_cast<std::uint32_t>(std::stoul(argv[6])));
        if (mode == "store" && argc == 5) return Store(argv[2], argv[3], argv[4]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lookup_bench: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: lookup_bench run PROGRAM SITE THREADS RECEIVER_BUS HANDLE\n"
                         "       lookup_bench store PROGRAM SITE RESULTS\n");
    return 2;
}
