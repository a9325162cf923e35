// The simulators that scripts/run.sh starts (scripts/sim.sh): one module of
// every model, each reachable at the address and port the table names, and
// no simulator left running however the script ends.  And the live inputs
// they play: values that move, within their band, with the module's own
// average, history and counters following them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "KVLP7000S.h"
#include "live.h"
#include "models.h"
#include "server.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Polls cond every 20 ms until it holds or timeoutMs pass.
template <class Cond>
bool WaitFor(Cond cond, int timeoutMs) {
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cond()) {
        if (Clock::now() >= until) return cond();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

struct TableRow {
    std::string model, address;
    int port;
};

// scripts/sim.sh run as a child, its output read through a pipe.
class FamilyScript {
public:
    FamilyScript() {
        char dir[] = "/tmp/zavix-simsh-XXXXXX";
        if (mkdtemp(dir)) tmp_ = dir;
        const std::string script = std::string(ZAVIX_SOURCE_DIR) + "/scripts/sim.sh";
        std::vector<std::string> args = {"bash", script, "--kvlsim", KVLSIM_PATH, "--port", "0"};
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            // The family, not a single module chosen from outside.
            if (v.rfind("KVLSIM_", 0) == 0 || v.rfind("TMPDIR=", 0) == 0) continue;
            env.push_back(v);
        }
        env.push_back("TMPDIR=" + tmp_);
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            dup2(out[1], 2);
            execve("/bin/bash", argv.data(), envp.data());
            _exit(127);
        }
        close(out[1]);
        out_ = out[0];
    }
    ~FamilyScript() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            // Its simulator follows it (it watches the script's process).
            WaitFor([&] { return SimulatorsOf(pid_).empty(); }, 5000);
        }
        if (out_ >= 0) close(out_);
        if (!tmp_.empty()) fs::remove_all(tmp_);
    }

    pid_t pid() const { return pid_; }
    const std::string& output() const { return text_; }
    const std::string& tmpDir() const { return tmp_; }

    // Reads the output until `marker` shows (bounded); false at end of
    // output or time-out.
    bool readUntil(const std::string& marker, int timeoutMs) {
        const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (text_.find(marker) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0 || out_ < 0) return false;
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, int(left)) <= 0) continue;
            char buf[4096];
            const ssize_t r = read(out_, buf, sizeof buf);
            if (r <= 0) return false;
            text_.append(buf, size_t(r));
        }
        return true;
    }

    std::vector<TableRow> table() const {
        std::vector<TableRow> rows;
        const std::regex row(R"(^ +(KVL-P7\d\d\d[SR]) +(\S+) +(\d+)$)");
        std::istringstream in(text_);
        std::string line;
        std::smatch m;
        while (std::getline(in, line))
            if (std::regex_match(line, m, row)) rows.push_back({m[1], m[2], std::stoi(m[3])});
        return rows;
    }

    // Sends sig and waits (bounded) for the script to end; its exit status.
    int stop(int sig) {
        kill(pid_, sig);
        int status = 0;
        if (!WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, 10000)) return -1;
        const pid_t was = pid_;
        pid_ = -1;
        stopped_ = was;
        return status;
    }
    pid_t stoppedPid() const { return stopped_; }

    // Running simulators (not zombies) that watch the process `watched`.
    static std::vector<pid_t> SimulatorsOf(pid_t watched) {
        std::vector<pid_t> found;
        const std::string mark = std::string("--watch-pid") + '\0' + std::to_string(watched) + '\0';
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator("/proc", ec)) {
            const std::string name = entry.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            const std::string args = ReadProcFile(entry.path() / "cmdline");
            if (args.find("kvlsim") == std::string::npos || args.find(mark) == std::string::npos) continue;
            const std::string statText = ReadProcFile(entry.path() / "stat");
            const size_t paren = statText.rfind(')');
            if (paren != std::string::npos && paren + 2 < statText.size() && statText[paren + 2] == 'Z') continue;
            found.push_back(pid_t(std::stoi(name)));
        }
        return found;
    }

private:
    // A /proc file read whole; empty when the process has gone meanwhile
    // (reading the entry of an ending process fails with ESRCH, which a
    // C++ stream would throw).
    static std::string ReadProcFile(const fs::path& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return {};
        std::string text;
        char buf[4096];
        for (;;) {
            const ssize_t r = ::read(fd, buf, sizeof buf);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) {
                text.clear();
                break;
            }
            if (r == 0) break;
            text.append(buf, size_t(r));
        }
        ::close(fd);
        return text;
    }

    pid_t pid_ = -1, stopped_ = -1;
    int out_ = -1;
    std::string text_;
    std::string tmp_;
};

constexpr const char* kReady = "The simulators run until Ctrl+C.";

}  // namespace

TEST(FamilyScript, StartsEveryModelOnItsOwnAddressAndStopsWithTheScript) {
    FamilyScript script;
    ASSERT_GT(script.pid(), 0);
    ASSERT_TRUE(script.readUntil(kReady, 30000)) << script.output();
    EXPECT_NE(script.output().find("password 000000"), std::string::npos) << script.output();

    const std::vector<TableRow> rows = script.table();
    const auto& family = sim::allModels();
    ASSERT_EQ(rows.size(), family.size()) << script.output();
    std::set<std::string> addresses;
    for (size_t i = 0; i < rows.size(); ++i) {
        const TableRow& r = rows[i];
        EXPECT_EQ(r.model, family[i].name);
        EXPECT_TRUE(std::regex_match(r.address, std::regex(R"(127\.0\.0\.\d{1,3})"))) << r.address;
        addresses.insert(r.address);
        // Connects as the program does, and meets the model the table names.
        const hDevice h = KVLP7000S_CreateDevice(r.address.c_str(), r.port, 2000, 2000);
        ASSERT_NE(h, KVL_NO_DEVICE) << r.model << " at " << r.address << ":" << r.port;
        char version[29] = {};
        EXPECT_EQ(KVLP7000S_GetDeviceVersion(h, version), 1) << r.model;
        EXPECT_EQ(std::string(version, 10), r.model);
        KVLP7000S_ReleaseDevice(h);
    }
    EXPECT_EQ(addresses.size(), rows.size()) << "every module has an address of its own";
    ASSERT_EQ(FamilyScript::SimulatorsOf(script.pid()).size(), 1u) << "one simulator process plays them all";

    const int status = script.stop(SIGTERM);
    ASSERT_NE(status, -1) << "the script did not end on SIGTERM";
    EXPECT_TRUE(FamilyScript::SimulatorsOf(script.stoppedPid()).empty()) << "the script stops its simulator";
}

// Interrupted, or killed without a chance to clean up: the simulator ends
// anyway (it watches the script's process).
TEST(FamilyScript, NoSimulatorOutlivesTheScript) {
    for (const int sig : {SIGINT, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(strsignal(sig));
        FamilyScript script;
        ASSERT_GT(script.pid(), 0);
        ASSERT_TRUE(script.readUntil(kReady, 30000)) << script.output();
        ASSERT_EQ(FamilyScript::SimulatorsOf(script.pid()).size(), 1u);
        ASSERT_NE(script.stop(sig), -1);
        EXPECT_TRUE(WaitFor([&] { return FamilyScript::SimulatorsOf(script.stoppedPid()).empty(); }, 5000));
        EXPECT_TRUE(fs::is_empty(script.tmpDir())) << "no file left behind";
    }
}

// Live inputs through the device library: analog values move within their
// band, the average channel and the history follow them; a counter counts and
// the frequency mode reads the square wave's frequency.
TEST(LiveInputs, MoveAsOnABench) {
    sim::Module analog("KVL-P7178S", "127.0.0.1", 0), digital("KVL-P7132S", "127.0.0.1", 0);
    ASSERT_TRUE(analog.start()) << analog.error();
    ASSERT_TRUE(digital.start()) << digital.error();
    // The digital module is module 0 of the bench, the analog one module 1.
    sim::live::Bench bench({digital.sharedDevice(), analog.sharedDevice()}, 20);

    const hDevice a = KVLP7000S_CreateDevice("127.0.0.1", analog.port(), 2000, 2000);
    const hDevice d = KVLP7000S_CreateDevice("127.0.0.1", digital.port(), 2000, 2000);
    ASSERT_NE(a, KVL_NO_DEVICE);
    ASSERT_NE(d, KVL_NO_DEVICE);

    auto inBand = [](short v) {
        const int code = uint16_t(v);
        return code >= sim::live::kAnalogLow && code <= sim::live::kAnalogHigh;
    };
    short first[9] = {}, now[9] = {};
    ASSERT_EQ(KVLP7000S_AIReadData_Ex(a, first, 0, 7), 1);
    for (int i = 0; i < 9; ++i) EXPECT_TRUE(inBand(first[i])) << "entry " << i << ": " << uint16_t(first[i]);
    // The average channel is the mean of the eight codes the host reads.
    int sum = 0;
    for (int ch = 1; ch <= 8; ++ch) sum += uint16_t(first[ch]);
    EXPECT_NEAR(uint16_t(first[0]), sum / 8, 1);

    EXPECT_TRUE(WaitFor([&] {
        return KVLP7000S_AIReadData_Ex(a, now, 0, 7) == 1 && std::memcmp(now, first, sizeof now) != 0;
    }, 3000)) << "the analog inputs should move within 3 s";
    for (int i = 0; i < 9; ++i) EXPECT_TRUE(inBand(now[i])) << "entry " << i << ": " << uint16_t(now[i]);
    short histMax[9] = {}, histMin[9] = {};
    ASSERT_EQ(KVLP7000S_AIReadHistData_Ex(a, histMax, 1, 0, 7), 1);
    ASSERT_EQ(KVLP7000S_AIReadHistData_Ex(a, histMin, 2, 0, 7), 1);
    for (int i = 0; i < 9; ++i) {
        EXPECT_TRUE(inBand(histMax[i]) && inBand(histMin[i])) << "entry " << i;
        EXPECT_LE(uint16_t(histMin[i]), uint16_t(histMax[i])) << "entry " << i;
    }

    // Channel 0 of module 0 carries the fastest square wave, channel 1 the
    // next: a counter on the one, the frequency of the other.
    int modes[2] = {4, 5};
    ASSERT_EQ(KVLP7000S_DISetMode(d, modes, 0, 1), 1);
    int values[2] = {};
    ASSERT_EQ(KVLP7000S_DIGetCNTorFreqValue(d, values, 0, 1), 1);
    const int start = values[0];
    EXPECT_EQ(values[1], int(sim::live::digitalFrequency(0, 1) * 10 + 0.5)) << "tenths of a hertz";
    EXPECT_TRUE(WaitFor([&] {
        return KVLP7000S_DIGetCNTorFreqValue(d, values, 0, 1) == 1 && values[0] >= start + 2;
    }, 5000)) << "the counter should count the square wave's edges";

    KVLP7000S_ReleaseDevice(a);
    KVLP7000S_ReleaseDevice(d);
}
