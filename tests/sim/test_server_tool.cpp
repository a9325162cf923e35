// kvlsim, the program that plays modules by hand: starts the modules asked
// for, says where each listens, answers there, and ends cleanly on SIGTERM.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

namespace {

// The kvlsim built beside this test binary (build/tests -> build/sim).
std::string ToolPath() {
    // The buffer is zeroed and readlink may fill at most size minus one bytes, so the path stays
    // terminated; an empty string means the link could not be read.
    char self[PATH_MAX] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return {};
    std::string dir(self);
    // Two cuts at the last slash: /x/build/tests/binary becomes /x/build/tests, then /x/build, and
    // the result is /x/build/sim/kvlsim.
    dir = dir.substr(0, dir.rfind('/'));
    return dir.substr(0, dir.rfind('/')) + "/sim/kvlsim";
}

// Waits (bounded) for the child to end; kills it when it does not.  Returns
// its exit code, or -1 when it had to be killed or ended by a signal.
int WaitExit(pid_t pid, int timeoutMs) {
    int status = 0;
    // Polls every 10 ms, so a timeoutMs of 5000 allows about 500 checks before the SIGKILL.
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        // An exit by signal also returns -1, so callers cannot tell it from a child that had to be
        // killed.
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

// Kills the child if the test leaves early.
struct ChildGuard {
    // Set to -1 once the child has been reaped normally, so the destructor kills nothing.
    pid_t pid;
    ~ChildGuard() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

}  // namespace

TEST(Kvlsim, ServesTheModulesAskedForUntilTerminated) {
    const std::string tool = ToolPath();
    if (access(tool.c_str(), X_OK) != 0) GTEST_SKIP() << "kvlsim not built at " << tool;
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        // Each module is given port 0, and the ports actually used are read back from the
        // listening lines on stdout.
        execl(tool.c_str(), "kvlsim", "--model", "KVL-P7141S", "--port", "0", "--model", "KVL-P7199S", "--address",
              "127.0.0.3", "--port", "0", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    ChildGuard guard{pid};
    // Read both "listening" lines (bounded).
    std::string text;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The 100 ms poll rechecks the 10 s deadline; the loop ends at two newlines, end of output or
    // the deadline.
    while (std::count(text.begin(), text.end(), '\n') < 2 && std::chrono::steady_clock::now() < until) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[256];
        const ssize_t r = read(out[0], buf, sizeof buf);
        if (r <= 0) break;
        text.append(buf, size_t(r));
    }
    std::smatch m;
    std::vector<std::pair<std::string, int>> where;
    std::string rest = text;
    const std::regex line("(KVL-P7\\d\\d\\dS) listening on ([0-9.]+) port (\\d+)");
    while (std::regex_search(rest, m, line)) {
        where.emplace_back(m[2].str(), std::stoi(m[3].str()));
        rest = m.suffix();
    }
    ASSERT_EQ(where.size(), 2u) << text;
    // The first module, started without --address, must listen on 127.0.0.1.
    EXPECT_EQ(where[0].first, "127.0.0.1");
    EXPECT_EQ(where[1].first, "127.0.0.3");
    // Each module reports its own model in its version text.
    const char* models[] = {"KVL-P7141S", "KVL-P7199S"};
    for (size_t i = 0; i < 2; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(uint16_t(where[i].second));
        inet_pton(AF_INET, where[i].first.c_str(), &sa.sin_addr);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
        const uint8_t req[16] = {0, 0, 0, 0, 0, 10, 0, 0x14, 7, 6, 0, 0, 0, 0, 0, 14};
        ASSERT_EQ(send(fd, req, sizeof req, 0), 16);
        uint8_t reply[64];
        size_t got = 0;
        // Gathers the 39-byte version reply, giving up after 2 s without data or at end of stream;
        // the model text starts at offset 11.
        while (got < 39) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 2000) <= 0) break;
            const ssize_t r = recv(fd, reply + got, sizeof reply - got, 0);
            if (r <= 0) break;
            got += size_t(r);
        }
        ASSERT_EQ(got, 39u);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(reply) + 11, 10), models[i]);
        close(fd);
    }
    kill(pid, SIGTERM);
    // A hang or a signal-ended exit makes WaitExit return -1, which fails this check.
    EXPECT_EQ(WaitExit(pid, 5000), 0) << "kvlsim should end cleanly on SIGTERM";
    // The child is already reaped, so the guard is disarmed.
    guard.pid = -1;
    close(out[0]);
}

TEST(Kvlsim, RefusesUnknownModelsAndAddresses) {
    const std::string tool = ToolPath();
    if (access(tool.c_str(), X_OK) != 0) GTEST_SKIP() << "kvlsim not built at " << tool;
    // An unknown model, a non-loopback address, a port above 65535 and an unknown option.
    const std::vector<std::vector<const char*>> bad = {
        {"kvlsim", "--model", "KVL-P9999S"},
        {"kvlsim", "--address", "10.1.2.3", "--port", "0"},
        {"kvlsim", "--port", "70000"},
        {"kvlsim", "--bogus"},
    };
    for (const auto& args : bad) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child's output is discarded so that the refusals do not clutter the test log.
            freopen("/dev/null", "w", stderr);
            freopen("/dev/null", "w", stdout);
            std::vector<char*> argv;
            for (const char* a : args) argv.push_back(const_cast<char*>(a));
            argv.push_back(nullptr);
            execv(tool.c_str(), argv.data());
            _exit(127);
        }
        const int code = WaitExit(pid, 5000);
        // Each refusal must be an ordinary non-zero exit: not -1 (killed or ended by a signal) and
        // not 127 (exec failed).
        EXPECT_NE(code, 0) << args[1];
        EXPECT_NE(code, -1) << args[1];
        EXPECT_NE(code, 127) << args[1];
    }
}
