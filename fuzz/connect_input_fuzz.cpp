// What `talvovpn-cli connect` reads on standard input while it runs: the bytes go through a
// pipe into the line reader, and each line to the session's command handling, as in the tool.
#include <unistd.h>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdlib>
#include <memory>

#include "cli/headless_session.h"
#include "connection/connection_provider.h"
#include "connection/net_adapters.h"
#include "core/deployment_settings.h"
#include "core/preferences.h"
#include "fuzz_support.h"
#include "keys/vpn_key_import.h"
#include "platform/dll.h"
#include "platform/standard_input_lines.h"

namespace {

// The controller and what it needs, made once: the commands under test only read and change
// its state, and a disconnect ends on the next turns of the loop.
struct World {
    QTemporaryDir dir;
    Preferences preferences{dir.filePath(QStringLiteral("shared_preferences.json"))};
    Dll dll{dir.filePath(QStringLiteral("no-such-library.so"))};
    NetAdapters netAdapters{std::nullopt};
    DeploymentSettings settings;
    ConnectionProvider provider{preferences, dll, netAdapters, settings, noPause()};
    VpnKeyPtr key = VpnKeyImport::keyFromContent(
        QStringLiteral("vless://0b5f0c8e-7c1e-4f5a-9d35-1f2e3a4b5c6d@192.0.2.1:443?security=reality"
                       "&sni=a.example&pbk=k&sid=1&type=tcp#first\n"
                       "vless://0b5f0c8e-7c1e-4f5a-9d35-1f2e3a4b5c6d@192.0.2.2:443?security=reality"
                       "&sni=a.example&pbk=k&sid=1&type=tcp#second"),
        std::nullopt, QString());

    static ConnectionProvider::Config noPause() {
        ConnectionProvider::Config config;
        config.timings.pause = std::chrono::milliseconds(0);
        return config;
    }
};

World& world() {
    static World* made = new World;
    return *made;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::silenceQtMessages();
    FuzzSupport::ensureApplication();
    world();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Inputs stay far below a pipe's buffer, so the whole input is written before reading.
    if (size > 32 * 1024) {
        return 0;
    }
    int fds[2];
    if (::pipe(fds) != 0) {
        std::abort();
    }
    if (size > 0 && ::write(fds[1], data, size) != static_cast<ssize_t>(size)) {
        std::abort();
    }
    ::close(fds[1]);
    if (::dup2(fds[0], STDIN_FILENO) < 0) {
        std::abort();
    }
    ::close(fds[0]);

    World& w = world();
    QString written;
    QTextStream out(&written);
    auto session = std::make_unique<HeadlessSession>(w.provider, w.key, out);
    StandardInputLines input;
    QObject::connect(&input, &StandardInputLines::lineReceived, session.get(),
                     &HeadlessSession::handleCommand);
    QEventLoop loop;
    QObject::connect(&input, &StandardInputLines::ended, &loop, &QEventLoop::quit);
    input.start();
    loop.exec();
    // A "quit" started a disconnect: let it settle before the next input.
    while (w.provider.sequencesInFlight() > 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return 0;
}
