// The poll's own work on a key of many servers beside its floor: decoding the observatory's
// answer that the poll reads, which gRPC does before the poll sees a byte of it. The poll is
// what the client does with the answers on its thread: the delays taken out of the message,
// each server's ping set, the balancer's servers looked up and the list sorted by ping.
//
// "poll" and "floorDecode" are the pair at 50,000 servers; "pollGrowth" and "decodeGrowth" run
// at 1,000, 10,000 and 50,000 and report how their time grows with the number of servers, as
// does "followGrowth", the connection taking over a key the store replaced.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QUuid>
#include <algorithm>
#include <array>
#include <map>
#include <string>

#include "connection/location_status.h"
#include "connection/observatory_delays.h"
#include "floor_ratio.h"

namespace {

namespace command = xray::core::app::observatory::command;

constexpr int pairServers = 50000;

// A key's servers with the tags Xray is given (UUIDs made at import), and two observatory
// answers for them as they come over the wire, with the members a real observatory fills in
// and delays that differ between the two, so that every poll has a list to reorder.
struct Setup {
    KeyLocations locations;
    std::array<std::string, 2> answers;
    BalancerInfo balancer;
};

const Setup& setupOf(int servers) {
    static std::map<int, Setup> made;
    auto found = made.find(servers);
    if (found != made.end()) {
        return found->second;
    }
    Setup setup;
    QRandomGenerator random(servers);
    std::array<command::GetOutboundStatusResponse, 2> responses;
    for (int i = 0; i < servers; ++i) {
        auto server = std::make_shared<VlessStaticNew>();
        server->tag = QUuid::createUuid().toString(QUuid::WithoutBraces);
        server->title = QStringLiteral("Germany %1 [Fast]").arg(i);
        setup.locations.servers.append(server);
        for (auto& response : responses) {
            auto* status = response.mutable_status()->add_status();
            const bool reachable = random.bounded(10) != 0;
            status->set_alive(reachable);
            status->set_delay(reachable ? random.bounded(20, 900)
                                        : VlessStaticNew::unreachablePing);
            status->set_outbound_tag(server->tag.toStdString());
            status->set_last_seen_time(1767225600 + i);
            status->set_last_try_time(1767225600 + i);
            if (!reachable) {
                status->set_last_error_reason("context deadline exceeded");
            }
        }
    }
    for (size_t i = 0; i < responses.size(); ++i) {
        setup.answers[i] = responses[i].SerializeAsString();
    }
    setup.balancer.principleTargetTags = {setup.locations.servers[servers / 2]->tag};
    setup.balancer.overrideTarget = setup.locations.servers[servers / 3]->tag;
    return made.emplace(servers, std::move(setup)).first->second;
}

void decodeOf(benchmark::State& state, int servers) {
    const Setup& setup = setupOf(servers);
    size_t turn = 0;
    for (auto _ : state) {
        command::GetOutboundStatusResponse response;
        if (!response.ParseFromString(setup.answers[turn++ % 2])) {
            state.SkipWithError("not decoded");
            break;
        }
        benchmark::DoNotOptimize(response);
    }
    state.SetComplexityN(servers);
    state.SetLabel(std::to_string(setup.answers[0].size() / 1024) + " KiB");
}

void pollOf(benchmark::State& state, int servers) {
    const Setup& setup = setupOf(servers);
    std::array<command::GetOutboundStatusResponse, 2> responses;
    for (size_t i = 0; i < responses.size(); ++i) {
        responses[i].ParseFromString(setup.answers[i]);
    }
    KeyLocations locations = setup.locations;
    size_t turn = 0;
    for (auto _ : state) {
        const QList<OutboundDelay> delays = delaysFrom(responses[turn++ % 2]);
        if (!LocationStatus::applyDelays(locations, delays) ||
            !LocationStatus::applyBalancerInfo(locations, setup.balancer)) {
            state.SkipWithError("an answer named no server");
            break;
        }
        LocationStatus::sortLocations(locations, VlessSortType::byPing);
        benchmark::DoNotOptimize(locations.servers.constData());
    }
    state.SetComplexityN(servers);
}

// A key the store replaced while it is connected (a refreshed subscription): new server
// objects under the same tags, taken over in the order shown.
void followOf(benchmark::State& state, int servers) {
    const Setup& setup = setupOf(servers);
    VpnKeyNew refreshed;
    for (const auto& server : setup.locations.servers) {
        refreshed.vlessStatics.append(std::make_shared<VlessStaticNew>(*server));
    }
    std::reverse(refreshed.vlessStatics.begin(), refreshed.vlessStatics.end());
    for (auto _ : state) {
        state.PauseTiming();
        KeyLocations locations = setup.locations;
        locations.active = locations.servers[servers / 2];
        state.ResumeTiming();
        locations.follow(refreshed);
        benchmark::DoNotOptimize(locations.servers.constData());
    }
    state.SetComplexityN(servers);
}

void floorDecode(benchmark::State& state) {
    decodeOf(state, pairServers);
}
void poll(benchmark::State& state) {
    pollOf(state, pairServers);
}
void decodeGrowth(benchmark::State& state) {
    decodeOf(state, static_cast<int>(state.range(0)));
}
void pollGrowth(benchmark::State& state) {
    pollOf(state, static_cast<int>(state.range(0)));
}
void followGrowth(benchmark::State& state) {
    followOf(state, static_cast<int>(state.range(0)));
}

BENCHMARK(floorDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(poll)->Unit(benchmark::kMillisecond);
BENCHMARK(decodeGrowth)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(pollGrowth)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(followGrowth)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return FloorRatio::runBesideFloors(argc, argv, {{"poll", "floorDecode", 5}});
}
