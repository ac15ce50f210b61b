// relay_many_bench [rounds] [count]: `count` (40) relays of a 64 MiB body through qd_fetch, from
// a loopback TLS portal, in a fresh process: all of them started at once, and as the anchor the
// same relays eight at a time (each eight started once the eight before have answered); the two
// alternate. An answer is let go as soon as it arrives, as the bridge does once the page has it.
// Prints the medians of the total time and of the process's peak resident memory.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "answer_budget.hpp"
#include "app_origin.hpp"
#include "base64.hpp"
#include "bench_process.hpp"
#include "dispatch.hpp"
#include "relay_config.hpp"
#include "shell/invocation.hpp"
#include "test_ca.hpp"
#include "test_server.hpp"

namespace {

using namespace relay_bench;

constexpr std::size_t kBody = std::size_t{64} << 20;

// The program's portal, which the benchmark keeps.
std::string portal_host() {
    std::string origin = zorvel::program_relay_config().portal_origin;
    return origin.substr(origin.find("://") + 3);
}

// The answers of one wave of relays.
struct Wave {
    explicit Wave(int size) : left(size) {}
    std::mutex mutex;
    int left;
    bool failed = false;
    std::promise<bool> done;
};

// Checks an answer and drops it, and the room it held, at once.
class Countdown final : public shell::Responder {
  public:
    explicit Countdown(std::shared_ptr<Wave> wave) : wave_(std::move(wave)) {}
    void resolve_json(std::string json_text) override {
        finish(json_text.size() >= zorvel::base64_encoded_size(kBody));
    }
    void reject(std::string text) override {
        std::fprintf(stderr, "relay failed: %s\n", text.c_str());
        finish(false);
    }

  private:
    void finish(bool ok) {
        std::lock_guard lock(wave_->mutex);
        wave_->failed = wave_->failed || !ok;
        if (--wave_->left == 0) {
            wave_->done.set_value(!wave_->failed);
        }
    }
    std::shared_ptr<Wave> wave_;
};

// The child: `count` relays, `at_once` at a time; then "<ms> <peak KiB> <room peak MiB>".
int child(const std::string& root_file, int port, int count, int at_once) {
    // The program's roots and the benchmark's own.
    zorvel::RelayConfig config = zorvel::program_relay_config();
    config.roots_pem.append("\n").append(read_file(root_file));
    config.connect_to = {portal_host() + ":443:127.0.0.1:" + std::to_string(port)};
    const std::string url = config.portal_origin + "/api/big";
    zorvel::configure_relay(std::move(config));
    auto start = Clock::now();
    for (int first = 0; first < count; first += at_once) {
        int size = std::min(at_once, count - first);
        auto wave = std::make_shared<Wave>(size);
        auto finished = wave->done.get_future();
        for (int i = 0; i < size; ++i) {
            shell::Invocation invocation(
                "qd_fetch", nlohmann::json{{"url", url}, {"method", "GET"}},
                shell::Sender{std::string(zorvel::kAppOrigin), true, "main", "main"},
                std::make_shared<Countdown>(wave));
            zorvel::dispatch_command(invocation);
        }
        if (!finished.get()) {
            return 1;
        }
    }
    std::printf("%.1f %ld %.0f\n", ms_since(start), peak_kib(),
                static_cast<double>(zorvel::answer_budget().peak()) / (1 << 20));
    return 0;
}

// The server process: the body behind the benchmark's own root, written to `root_file`.
int serve(const std::string& root_file) {
    auto ca = relay_fixture::TestCa::create("Relay Bench Root");
    std::ofstream(root_file) << ca.root_pem();
    const std::string response =
        relay_fixture::answer(200, {{"Content-Type", "audio/mpeg"}}, random_bytes(kBody));
    relay_fixture::TestServer server(
        [&](const relay_fixture::Request&, relay_fixture::Reply& reply) { reply.send(response); },
        ca.issue({portal_host()}));
    serve_until_parent_goes(server.port());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == "--child") {
        return child(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    }
    if (argc == 3 && std::string(argv[1]) == "--serve") {
        return serve(argv[2]);
    }
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    int count = argc > 2 ? std::max(1, std::atoi(argv[2])) : 40;
    constexpr int kAnchor = 8;

    const ScratchFolder scratch("relay-many-bench");
    const std::string root_file = scratch.file("root.pem");
    auto server = start_server({"/proc/self/exe", "--serve", root_file});
    const std::string port = server->first_line;

    struct Side {
        int at_once;
        std::vector<double> ms, peak_mib, room_mib;
    };
    Side all{count, {}, {}, {}};
    Side anchor{kAnchor, {}, {}, {}};
    auto run = [&](Side& side) {
        Run r = spawn({"/proc/self/exe", "--child", root_file, port, std::to_string(count),
                       std::to_string(side.at_once)});
        double ms = 0, room = 0;
        long peak = 0;
        std::sscanf(r.out.c_str(), "%lf %ld %lf", &ms, &peak, &room);
        side.ms.push_back(ms);
        side.peak_mib.push_back(static_cast<double>(peak) / 1024.0);
        side.room_mib.push_back(room);
    };
    for (int i = 0; i < rounds; ++i) {
        if (i % 2 == 0) {
            run(all);
            run(anchor);
        } else {
            run(anchor);
            run(all);
        }
    }

    std::printf("%d relays of 64 MiB through qd_fetch over TLS on 127.0.0.1, %d rounds\n", count,
                rounds);
    std::printf("%-16s %18s %15s %18s\n", "", "total ms (+-)", "peak RSS MiB", "room held MiB");
    for (const Side* side : {&all, &anchor}) {
        std::string name = side == &all ? "all at once" : std::to_string(kAnchor) + " at a time";
        std::printf("%-16s %10.0f (%5.0f) %15.0f %18.0f\n", name.c_str(), median(side->ms),
                    spread(side->ms), median(side->peak_mib), median(side->room_mib));
    }
    std::printf("time ratio, all at once / %d at a time: %.2f (target <= 1.2)\n", kAnchor,
                median(all.ms) / median(anchor.ms));
    std::printf("peak RSS all at once: %.0f MiB (target <= 1024)\n", median(all.peak_mib));
    return 0;
}
