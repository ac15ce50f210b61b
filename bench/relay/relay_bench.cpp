// relay_bench [rounds]: a 1 MiB and a 64 MiB body served over TLS on 127.0.0.1. In each round and
// for each size, a fresh process makes its first relay (fetch_exchange, to the RelayResponse text)
// and the curl program fetches the same body, both trusting the full built-in root bundle plus
// the benchmark's own root; which of the two goes first alternates. Prints the medians from spawn
// to exit, their ratio, and the peak resident memory of both processes.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base64.hpp"
#include "bench_process.hpp"
#include "exchange.hpp"
#include "relay_config.hpp"
#include "test_ca.hpp"
#include "test_server.hpp"

namespace {

using namespace relay_bench;

constexpr const char* kHost = "portal.bench";

// One body: its label, the path the server answers it on, its length, and the highest relay/curl
// ratio, printed only as the target column.
struct Size {
    const char* name;
    const char* path;
    std::size_t bytes;
    double target;
};
constexpr Size kSizes[] = {
    {"1 MiB", "/small", std::size_t{1} << 20, 1.1},
    {"64 MiB", "/big", std::size_t{64} << 20, 1.3},
};

// The child: one relay, then "<call ms> <json bytes>" on stdout.
int child(const std::string& root_file, int port, const std::string& path) {
    // The program's roots and the benchmark's own.
    zorvel::RelayConfig config = zorvel::program_relay_config();
    // The newline keeps the last certificate of the program's roots apart from the BEGIN line of
    // the benchmark's root.
    config.roots_pem.append("\n").append(read_file(root_file));
    config.connect_to = {std::string(kHost) + ":443:127.0.0.1:" + std::to_string(port)};
    // The clock starts after the config is built, so "its call" is fetch_exchange alone, without
    // reading the root file.
    auto start = Clock::now();
    auto answer = zorvel::fetch_exchange("GET", std::string("https://") + kHost + path,
                                         std::nullopt, {}, config);
    if (answer.is_error()) {
        std::fprintf(stderr, "%s\n", answer.error().text().c_str());
        return 1;
    }
    // The parent reads both numbers back with sscanf; the length lets it check that the whole body
    // came through.
    std::printf("%.2f %zu\n", ms_since(start), answer.value().json.size());
    return 0;
}

// Counts certificates by their BEGIN markers; searching again from at + 1 steps past each hit, so
// a bundle with two markers gives 2.
std::size_t certificates_in(const std::string& pem) {
    std::size_t count = 0;
    for (std::size_t at = pem.find("BEGIN CERTIFICATE"); at != std::string::npos;
         at = pem.find("BEGIN CERTIFICATE", at + 1)) {
        ++count;
    }
    return count;
}

// The server process: the bodies behind the benchmark's own root, written to `root_file`.
int serve(const std::string& root_file) {
    auto ca = relay_fixture::TestCa::create("Relay Bench Root");
    // The temporary stream is closed at the end of this statement, before the port is announced,
    // so the parent, which waits for the port, finds the root file complete.
    std::ofstream(root_file) << ca.root_pem();
    std::vector<std::string> answers;
    for (const Size& size : kSizes) {
        answers.push_back(
            relay_fixture::answer(200, {{"Content-Type", "audio/mpeg"}}, random_bytes(size.bytes)));
    }
    relay_fixture::TestServer server(
        [&](const relay_fixture::Request& request, relay_fixture::Reply& reply) {
            // Any target other than the first size's path gets the 64 MiB body.
            reply.send(answers[request.target == kSizes[0].path ? 0 : 1]);
        },
        ca.issue({kHost}));
    serve_until_parent_goes(server.port());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // One executable plays three parts: the timed child, the server, and the parent when neither
    // flag matches.
    if (argc == 5 && std::string(argv[1]) == "--child") {
        return child(argv[2], std::atoi(argv[3]), argv[4]);
    }
    if (argc == 3 && std::string(argv[1]) == "--serve") {
        return serve(argv[2]);
    }
    // At least one round, since atoi gives 0 on text that is not a number and median needs a
    // non-empty vector.
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;

    const ScratchFolder scratch("relay-bench");
    const std::string root_file = scratch.file("root.pem");
    const std::string curl_roots = scratch.file("roots.pem");
    // start_server returns only after the port line, so root_file is written by the time it is
    // read below.
    auto server = start_server({"/proc/self/exe", "--serve", root_file});
    const std::string port = server->first_line;
    const std::string bundle = read_file(ZORVEL_BENCH_CA_BUNDLE);
    // curl trusts the same set as the child: the built-in bundle plus the benchmark's root.
    std::ofstream(curl_roots) << bundle << "\n" << read_file(root_file);

    std::printf(
        "first relay in a fresh process against curl, over TLS on 127.0.0.1, trusting\n"
        "%zu built-in roots and the benchmark's own; %d rounds, relay and curl alternate\n",
        certificates_in(bundle), rounds);
    std::printf("%-7s %15s %13s %15s | %6s %6s %7s | %9s %9s | %11s %10s\n", "size",
                "relay ms (+-)", "its call", "curl ms (+-)", "ratio", "call", "target", "relay cpu",
                "curl cpu", "relay peak", "curl peak");
    for (const Size& size : kSizes) {
        std::vector<double> relay_ms, curl_ms, relay_cpu, curl_cpu, call_ms, relay_peak, curl_peak;
        for (int i = 0; i < rounds; ++i) {
            auto relay = [&] {
                Run r = spawn({"/proc/self/exe", "--child", root_file, port, size.path});
                double call = 0;
                std::size_t json = 0;
                std::sscanf(r.out.c_str(), "%lf %zu", &call, &json);
                // A RelayResponse carrying the body as base64 is at least base64_encoded_size of
                // it; a shorter text, or a failed sscanf leaving 0, means the body did not arrive
                // whole.
                if (json < zorvel::base64_encoded_size(size.bytes)) {
                    std::fprintf(stderr, "unexpected RelayResponse of %zu bytes\n", json);
                    std::exit(1);
                }
                relay_ms.push_back(r.ms);
                relay_cpu.push_back(r.cpu_ms);
                call_ms.push_back(call);
                // On Linux ru_maxrss is in KiB, so dividing by 1024 gives MiB.
                relay_peak.push_back(static_cast<double>(r.peak_kib) / 1024.0);
            };
            auto curl = [&] {
                Run c = spawn({"curl", "-s", "-o", "/dev/null", "--cacert", curl_roots,
                               "--connect-to", std::string(kHost) + ":443:127.0.0.1:" + port,
                               std::string("https://") + kHost + size.path});
                curl_ms.push_back(c.ms);
                curl_cpu.push_back(c.cpu_ms);
                curl_peak.push_back(static_cast<double>(c.peak_kib) / 1024.0);
            };
            // Even rounds run the relay first, odd rounds curl first, so neither side always meets
            // the state the other leaves behind.
            if (i % 2 == 0) {
                relay();
                curl();
            } else {
                curl();
                relay();
            }
        }
        // Both ratios divide by curl's median: a relay at 120 ms against curl at 100 ms prints
        // 1.20, shown next to the target of 1.1 for 1 MiB.
        double curl = median(curl_ms);
        std::printf(
            "%-7s %8.1f (%4.0f) %10.1f ms %8.1f (%4.0f) | %6.2f %6.2f %4s%.1f | %9.1f "
            "%9.1f | %7.0f MiB %6.0f MiB\n",
            size.name, median(relay_ms), spread(relay_ms), median(call_ms), curl, spread(curl_ms),
            median(relay_ms) / curl, median(call_ms) / curl, "<= ", size.target, median(relay_cpu),
            median(curl_cpu), median(relay_peak), median(curl_peak));
    }
    // Printed once after the table, as the legend of its columns.
    std::printf(
        "ms: spawn to exit, median (spread); its call: fetch_exchange inside the relay's\n"
        "process, what a first call in the running program pays; ratio: relay process / curl;\n"
        "call: its call / curl; cpu: user + system ms; peak: resident memory of each process\n");
    return 0;
}
