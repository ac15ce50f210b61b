// relay_bench [runs]: serves a 64 MiB body over TLS on 127.0.0.1 and fetches it, each run in a
// fresh process, once through fetch_exchange + write_relay_response and once with the curl
// program. Prints the median time and the peak resident memory added by the fetch.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base64.hpp"
#include "exchange.hpp"
#include "relay_response.hpp"
#include "relay_testing.hpp"
#include "test_ca.hpp"
#include "test_server.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kBody = 64u << 20;
constexpr const char* kHost = "portal.bench";

// The high-water mark of this process's own memory (ru_maxrss would carry the spawning
// parent's over the exec).
long peak_kib() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
    }
    return 0;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The child: one relay, then "<ms> <fetch ms> <baseline KiB> <peak KiB> <json bytes>" on stdout.
int child(const std::string& ca_file, int port) {
    zorvel::relay_testing::set_ca_pem(read_file(ca_file));
    zorvel::relay_testing::set_connect_to(
        {std::string(kHost) + ":443:127.0.0.1:" + std::to_string(port)});
    long baseline = peak_kib();
    auto start = Clock::now();
    auto exchanged =
        zorvel::fetch_exchange("GET", std::string("https://") + kHost + "/big", std::nullopt, {});
    if (exchanged.is_error()) {
        std::fprintf(stderr, "%s\n", exchanged.error().text().c_str());
        return 1;
    }
    double fetch_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::string json = zorvel::write_relay_response(exchanged.release_value());
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::printf("%.1f %.1f %ld %ld %zu\n", ms, fetch_ms, baseline, peak_kib(), json.size());
    return 0;
}

struct Run {
    double ms = 0;
    long peak_kib = 0;
    std::string out;
};

Run spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    pid_t pid = 0;
    auto start = Clock::now();
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::perror(argv[0]);
        std::exit(1);
    }
    close(pipe_fds[1]);
    Run run;
    char buffer[256];
    ssize_t n;
    while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) {
        run.out.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipe_fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    run.peak_kib = usage.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--child") {
        return child(argv[2], std::atoi(argv[3]));
    }
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    std::string body(kBody, '\0');
    std::mt19937_64 random(3);
    for (std::size_t i = 0; i + 8 <= body.size(); i += 8) {
        std::uint64_t v = random();
        std::memcpy(body.data() + i, &v, 8);
    }
    const std::string response = relay_fixture::answer(200, {{"Content-Type", "audio/mpeg"}}, body);
    auto ca = relay_fixture::TestCa::create("Relay Bench Root");
    relay_fixture::TestServer server(
        [&](const relay_fixture::Request&, relay_fixture::Reply& reply) { reply.send(response); },
        ca.issue({kHost}));
    std::string ca_file = "/tmp/relay-bench-ca-" + std::to_string(getpid()) + ".pem";
    std::ofstream(ca_file) << ca.root_pem();
    std::string port = std::to_string(server.port());

    std::vector<double> relay_ms, relay_added_mib, curl_ms, relay_child_ms, fetch_only_ms;
    for (int i = 0; i < runs; ++i) {
        Run r = spawn({"/proc/self/exe", "--child", ca_file, port});
        double ms = 0, fetch_ms = 0;
        long baseline = 0, peak = 0;
        std::size_t json = 0;
        std::sscanf(r.out.c_str(), "%lf %lf %ld %ld %zu", &ms, &fetch_ms, &baseline, &peak, &json);
        if (json < zorvel::base64_encoded_size(kBody)) {
            std::fprintf(stderr, "unexpected RelayResponse of %zu bytes\n", json);
        }
        relay_child_ms.push_back(ms);
        fetch_only_ms.push_back(fetch_ms);
        relay_ms.push_back(r.ms);
        relay_added_mib.push_back(static_cast<double>(peak - baseline) / 1024.0);

        Run c = spawn({"curl", "-s", "-o", "/dev/null", "--cacert", ca_file, "--connect-to",
                       std::string(kHost) + ":443:127.0.0.1:" + port,
                       std::string("https://") + kHost + "/big"});
        curl_ms.push_back(c.ms);
    }
    std::remove(ca_file.c_str());
    double relay_process = median(relay_ms);
    double curl_process = median(curl_ms);
    double added = median(relay_added_mib);
    std::printf("64 MiB over TLS on 127.0.0.1, median of %d runs\n", runs);
    std::printf(
        "fetch_exchange + RelayResponse: %.0f ms in the call (%.0f ms the fetch), "
        "%.0f ms as a process\n",
        median(relay_child_ms), median(fetch_only_ms), relay_process);
    std::printf("curl -o /dev/null:              %.0f ms as a process\n", curl_process);
    std::printf("time ratio (process/process):   %.2f (target <= 1.5)\n",
                relay_process / curl_process);
    std::printf("peak memory added by the relay: %.0f MiB = %.2f x the body (target <= 2.5)\n",
                added, added / 64.0);
    return 0;
}
