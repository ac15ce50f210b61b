// Pieces shared by the relay benchmarks: a child process run and timed from spawn to exit with its
// peak memory, the process's own high-water mark, medians, and the loopback TLS server.
#pragma once

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace relay_bench {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The high-water mark of this process's own memory in KiB (ru_maxrss would carry the spawning
// parent's over the exec).
inline long peak_kib() {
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

inline std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A fresh folder of the benchmark's own for its scratch files, removed when it goes: a fixed
// name under /tmp could be another user's, or a file planted there.
class ScratchFolder {
  public:
    explicit ScratchFolder(const char* name)
        : path_(
              (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string()) {
        if (!mkdtemp(path_.data())) {
            std::perror("no scratch folder");
            std::exit(1);
        }
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string file(const char* name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

struct Run {
    double ms = 0;      // spawn to exit
    double cpu_ms = 0;  // user and system time of the child
    long peak_kib = 0;  // the child's peak resident memory
    std::string out;    // its standard output
};

inline Run spawn(const std::vector<std::string>& args) {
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
    run.ms = ms_since(start);
    run.peak_kib = usage.ru_maxrss;
    auto ms_of = [](timeval t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    run.cpu_ms = ms_of(usage.ru_utime) + ms_of(usage.ru_stime);
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
        std::exit(1);
    }
    return run;
}

// A process of our own that serves until its standard input closes; its first line of output
// (a port) is read. Timed children are spawned by a small parent, so that the high-water mark
// they report carries nothing of the bodies a server holds.
struct Server {
    pid_t pid = 0;
    int stdin_fd = -1;
    std::string first_line;
    ~Server() {
        if (stdin_fd >= 0) {
            close(stdin_fd);
        }
        if (pid > 0) {
            waitpid(pid, nullptr, 0);
        }
    }
};

inline std::unique_ptr<Server> start_server(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    int out[2], in[2];
    if (pipe(out) != 0 || pipe(in) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    auto server = std::make_unique<Server>();
    if (posix_spawnp(&server->pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::perror(argv[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(in[0]);
    server->stdin_fd = in[1];
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') {
        server->first_line.push_back(c);
    }
    close(out[0]);
    if (server->first_line.empty()) {
        std::fprintf(stderr, "the server did not start\n");
        std::exit(1);
    }
    return server;
}

// In the server process: announces the port, then serves until the parent closes our input.
inline void serve_until_parent_goes(int port) {
    std::printf("%d\n", port);
    std::fflush(stdout);
    char c;
    while (read(STDIN_FILENO, &c, 1) > 0) {
    }
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline double spread(const std::vector<double>& v) {
    auto [low, high] = std::minmax_element(v.begin(), v.end());
    return *high - *low;
}

// Incompressible bytes, the same in every run.
inline std::string random_bytes(std::size_t size) {
    std::string body(size, '\0');
    std::mt19937_64 random(3);
    for (std::size_t i = 0; i + 8 <= body.size(); i += 8) {
        std::uint64_t v = random();
        std::memcpy(body.data() + i, &v, 8);
    }
    return body;
}

}  // namespace relay_bench
