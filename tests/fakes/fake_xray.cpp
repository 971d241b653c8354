// A stand-in for the Xray core in tests: started as "xray run -c FILE", it reads the
// configuration it is given, serves ObservatoryService.GetOutboundStatus,
// RoutingService.GetBalancerInfo and RoutingService.OverrideBalancerTarget on the port of the
// "api-in" inbound, and answers as a script tells it.
//
// The script is a JSON file named by FAKE_XRAY_SCRIPT, else "fake_xray.json" beside the
// configuration; it is read again for every call, so a test can change the answers while the
// fake runs. Every member is optional:
//   "delays":          [{"tag": T, "delay": N}, ...]  GetOutboundStatus's entries, in order;
//                      without it every outbound of the configuration answers 100
//   "principleTarget": [T, ...]   the balancer's principal target; without it the override
//                                 if one is set, else the first tag of the balancer's selector
//   "replyDelayMs":    N          hold every answer this long
//   "methodDelayMs":   {method: N}  hold this method's answers this long (before it acts)
//   "hang":            [method]   these methods never answer
//   "fatal":           text       what to print on standard error when told (default below)
//   "fatalAfterMs":    N          print it this long after starting
//   "fatalSplitAt":    N          print the fatal text in two writes, the first of N bytes
//   "exitCode":        N          end with this code right after printing the fatal text
//   "stdoutBytes":     N          write this much to standard output before serving
// SIGUSR1 prints the fatal text at any time.
//
// Beside the configuration it writes "fake_xray_started.json" (process id, working directory,
// arguments, FAKE_CORE_MARK) once it serves, and appends one line per call to
// "fake_xray_calls.log".
#include <grpcpp/grpcpp.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/observatory/command/command.grpc.pb.h"
#include "app/router/command/command.grpc.pb.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const std::string defaultFatal = "FATAL: fake xray was told to fail";

struct Setup {
    fs::path configDir;
    int apiPort = 0;
    std::vector<std::string> outboundTags;
    std::vector<std::string> selector;
};

Setup setup;
std::mutex overrideMutex;
std::string overrideTarget;
std::mutex logMutex;

json readScript() {
    fs::path path = setup.configDir / "fake_xray.json";
    if (const char* named = std::getenv("FAKE_XRAY_SCRIPT"); named && *named) {
        path = named;
    }
    std::ifstream in(path);
    if (!in) {
        return json::object();
    }
    json script = json::parse(in, nullptr, false);
    return script.is_object() ? script : json::object();
}

void logCall(const std::string& line) {
    std::lock_guard lock(logMutex);
    std::ofstream out(setup.configDir / "fake_xray_calls.log", std::ios::app);
    out << line << '\n';
}

// Applies the script's "hang" and "replyDelayMs" to one call; false when it must not answer.
bool holdAnswer(const json& script, const std::string& method, grpc::ServerContext* context) {
    if (script.contains("hang") && script["hang"].is_array()) {
        for (const auto& name : script["hang"]) {
            if (name == method) {
                while (!context->IsCancelled()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                return false;
            }
        }
    }
    int delayMs = script.value("replyDelayMs", 0);
    if (script.contains("methodDelayMs") && script["methodDelayMs"].is_object()) {
        delayMs += script["methodDelayMs"].value(method, 0);
    }
    if (delayMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    }
    return true;
}

void printFatal() {
    const json script = readScript();
    const std::string text = script.value("fatal", defaultFatal) + "\n";
    const size_t split = std::min<size_t>(script.value("fatalSplitAt", text.size()), text.size());
    [[maybe_unused]] auto first = ::write(STDERR_FILENO, text.data(), split);
    if (split < text.size()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        [[maybe_unused]] auto rest =
            ::write(STDERR_FILENO, text.data() + split, text.size() - split);
    }
    if (script.contains("exitCode")) {
        std::_Exit(script.value("exitCode", 1));
    }
}

namespace observatory = xray::core::app::observatory;
namespace router = xray::app::router::command;

class Observatory final : public observatory::command::ObservatoryService::Service {
    grpc::Status GetOutboundStatus(
        grpc::ServerContext* context, const observatory::command::GetOutboundStatusRequest*,
        observatory::command::GetOutboundStatusResponse* reply) override {
        logCall("GetOutboundStatus");
        const json script = readScript();
        if (!holdAnswer(script, "GetOutboundStatus", context)) {
            return grpc::Status::CANCELLED;
        }
        auto* result = reply->mutable_status();
        if (script.contains("delays") && script["delays"].is_array()) {
            for (const auto& entry : script["delays"]) {
                auto* status = result->add_status();
                status->set_outbound_tag(entry.value("tag", ""));
                status->set_delay(entry.value("delay", 0LL));
                status->set_alive(entry.value("delay", 0LL) != 99999999);
            }
        } else {
            for (const auto& tag : setup.outboundTags) {
                auto* status = result->add_status();
                status->set_outbound_tag(tag);
                status->set_delay(100);
                status->set_alive(true);
            }
        }
        return grpc::Status::OK;
    }
};

class Routing final : public router::RoutingService::Service {
    grpc::Status GetBalancerInfo(grpc::ServerContext* context,
                                 const router::GetBalancerInfoRequest* request,
                                 router::GetBalancerInfoResponse* reply) override {
        logCall("GetBalancerInfo " + request->tag());
        const json script = readScript();
        if (!holdAnswer(script, "GetBalancerInfo", context)) {
            return grpc::Status::CANCELLED;
        }
        if (request->tag() != "auto-leastping") {
            return {grpc::StatusCode::NOT_FOUND, "balancer not found: " + request->tag()};
        }
        std::string pinned;
        {
            std::lock_guard lock(overrideMutex);
            pinned = overrideTarget;
        }
        auto* balancer = reply->mutable_balancer();
        balancer->mutable_override()->set_target(pinned);
        auto* principal = balancer->mutable_principle_target();
        if (script.contains("principleTarget") && script["principleTarget"].is_array()) {
            for (const auto& tag : script["principleTarget"]) {
                principal->add_tag(tag.get<std::string>());
            }
        } else if (!pinned.empty()) {
            principal->add_tag(pinned);
        } else if (!setup.selector.empty()) {
            principal->add_tag(setup.selector.front());
        }
        return grpc::Status::OK;
    }

    grpc::Status OverrideBalancerTarget(grpc::ServerContext* context,
                                        const router::OverrideBalancerTargetRequest* request,
                                        router::OverrideBalancerTargetResponse*) override {
        logCall("OverrideBalancerTarget " + request->balancer_tag() + " " + request->target());
        const json script = readScript();
        if (!holdAnswer(script, "OverrideBalancerTarget", context)) {
            return grpc::Status::CANCELLED;
        }
        if (request->balancer_tag() != "auto-leastping") {
            return {grpc::StatusCode::NOT_FOUND, "balancer not found: " + request->balancer_tag()};
        }
        std::lock_guard lock(overrideMutex);
        overrideTarget = request->target();
        return grpc::Status::OK;
    }
};

bool readConfig(const fs::path& configPath) {
    std::ifstream in(configPath);
    if (!in) {
        std::cerr << "Failed to start: cannot read " << configPath << std::endl;
        return false;
    }
    const json config = json::parse(in, nullptr, false);
    if (!config.is_object()) {
        std::cerr << "Failed to start: configuration is not JSON" << std::endl;
        return false;
    }
    setup.configDir = fs::absolute(configPath).parent_path();
    for (const auto& inbound : config.value("inbounds", json::array())) {
        if (inbound.value("tag", "") == "api-in") {
            setup.apiPort = inbound.value("port", 0);
        }
    }
    for (const auto& outbound : config.value("outbounds", json::array())) {
        if (outbound.value("protocol", "") == "vless") {
            setup.outboundTags.push_back(outbound.value("tag", ""));
        }
    }
    const json routing = config.value("routing", json::object());
    for (const auto& balancer : routing.value("balancers", json::array())) {
        if (balancer.value("tag", "") == "auto-leastping") {
            for (const auto& tag : balancer.value("selector", json::array())) {
                setup.selector.push_back(tag.get<std::string>());
            }
        }
    }
    if (setup.apiPort <= 0) {
        std::cerr << "Failed to start: no api-in inbound" << std::endl;
        return false;
    }
    return true;
}

void writeStarted(int argc, char** argv) {
    json started = {{"pid", ::getpid()}, {"cwd", fs::current_path().string()}};
    json args = json::array();
    for (int i = 1; i < argc; ++i) {
        args.push_back(argv[i]);
    }
    started["args"] = args;
    const char* mark = std::getenv("FAKE_CORE_MARK");
    started["mark"] = mark ? mark : "";
    const fs::path path = setup.configDir / "fake_xray_started.json";
    std::ofstream(path.string() + ".tmp") << started.dump();
    fs::rename(path.string() + ".tmp", path);
}

}  // namespace

int main(int argc, char** argv) {
    // A test that dies must not leave its cores behind.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (argc != 4 || std::string(argv[1]) != "run" || std::string(argv[2]) != "-c") {
        std::cerr << "usage: xray run -c FILE" << std::endl;
        return 2;
    }
    // Blocked before gRPC starts its threads, so only the waiting thread below takes SIGUSR1.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    if (!readConfig(argv[3])) {
        return 1;
    }
    const json script = readScript();
    if (const long long bytes = script.value("stdoutBytes", 0LL); bytes > 0) {
        const std::string chunk(4096, 'x');
        for (long long done = 0; done < bytes; done += static_cast<long long>(chunk.size())) {
            std::fwrite(chunk.data(), 1, chunk.size(), stdout);
        }
        std::fflush(stdout);
    }

    Observatory observatoryService;
    Routing routingService;
    grpc::ServerBuilder builder;
    int boundPort = 0;
    builder.AddListeningPort("127.0.0.1:" + std::to_string(setup.apiPort),
                             grpc::InsecureServerCredentials(), &boundPort);
    builder.RegisterService(&observatoryService);
    builder.RegisterService(&routingService);
    std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
    if (!server || boundPort == 0) {
        std::cerr << "Failed to start: cannot listen on 127.0.0.1:" << setup.apiPort << std::endl;
        return 1;
    }
    writeStarted(argc, argv);

    if (script.contains("fatalAfterMs")) {
        const int afterMs = script.value("fatalAfterMs", 0);
        std::thread([afterMs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
            printFatal();
        }).detach();
    }
    for (;;) {
        int received = 0;
        if (sigwait(&signals, &received) == 0 && received == SIGUSR1) {
            printFatal();
        }
    }
}
