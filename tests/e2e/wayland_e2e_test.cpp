// The real window program on a Wayland desktop: Debian's weston, headless, with its own
// session bus and accessibility bus, and optionally a status-notifier service for the tray.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLibraryInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <optional>

#include "accessibility_client.h"
#include "fakes/fake_native/fake_native_files.h"
#include "support/test_env.h"

#include "test_processes.h"

namespace {

const QString program = QStringLiteral(TALVO_BIN_DIR "/talvovpn");
const QString watcherTool = QStringLiteral(TALVO_BIN_DIR "/sni_fake_watcher");
const QString socketName = QStringLiteral("talvo-wayland");
constexpr int screenWidth = 1280;
constexpr int screenHeight = 1024;

using TestProcesses::eventually;
using TestProcesses::nextLine;
using TestProcesses::stop;
using TestProcesses::terminate;

// A Wayland desktop for one case: weston with the headless back end and CPU rendering (so a
// screenshot shows what the programs drew), a session bus that starts the accessibility bus on
// demand, and, when asked, a status-notifier service.
class WaylandDesktop {
public:
    explicit WaylandDesktop(bool statusNotifier) {
        for (const QString& tool : {QStringLiteral("weston"), QStringLiteral("dbus-daemon")}) {
            if (QStandardPaths::findExecutable(tool).isEmpty()) {
                _why = tool + QStringLiteral(" is not installed");
                return;
            }
        }
        const QString plugin = QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                               QStringLiteral("/platforms/libqwayland-generic.so");
        if (!QFile::exists(plugin)) {
            _why = QStringLiteral("Qt's Wayland platform plugin (qt6-wayland) is not installed");
            return;
        }
        _runtime = TestEnv::dir() + QStringLiteral("/.runtime");
        _env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                                 "AT_SPI_BUS_ADDRESS", "XAUTHORITY"}) {
            _env.remove(QString::fromLatin1(name));
        }
        _env.insert(QStringLiteral("XDG_RUNTIME_DIR"), _runtime);
        if (!_startCompositor() || !_startBus() || (statusNotifier && !_startWatcher())) {
            return;
        }
        _env.insert(QStringLiteral("WAYLAND_DISPLAY"), socketName);
        _startProtocolLog();
        _env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        _env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        _env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    }
    ~WaylandDesktop() {
        for (QProcess* process : {&_protocol, &_watcher, &_bus, &_compositor}) {
            stop(*process);
        }
    }

    bool ok() const { return _why.isEmpty(); }
    QString why() const { return _why; }
    QProcessEnvironment env() const { return _env; }
    QString busAddress() const { return _busAddress; }

    // The bus names of the programs that registered a tray icon, in order.
    QStringList trayItems(int waitMs) {
        while (const std::optional<QByteArray> line = nextLine(_watcher, waitMs)) {
            if (line->startsWith("item ")) {
                _items.append(QString::fromUtf8(line->mid(5)));
            }
            waitMs = 0;
        }
        return _items;
    }

    // What the programs asked of their top-level windows so far, as the compositor saw it:
    // "set_app_id(\"...\")", "set_min_size(393, 752)" and the like, in order.
    QStringList toplevelRequests() {
        QStringList requests;
        const QStringList lines = QString::fromUtf8(TestEnv::readFile(_protocolFile))
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& line : lines) {
            const qsizetype at = line.indexOf(QLatin1String(" rq xdg_toplevel@"));
            if (at >= 0) {
                const QString request = line.mid(at + 4);
                requests.append(request.mid(request.indexOf(QLatin1Char('.')) + 1));
            }
        }
        return requests;
    }

    // The whole screen as the compositor shows it.
    QImage screenshot() {
        const QString folder = TestEnv::dir() + QStringLiteral("/screenshot");
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        QProcess shooter;
        shooter.setProcessEnvironment(_env);
        shooter.setWorkingDirectory(folder);
        shooter.start(QStringLiteral("weston-screenshooter"), {});
        if (!shooter.waitForFinished(20000)) {
            shooter.kill();
            shooter.waitForFinished();
        }
        const QStringList shots = QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files);
        return shots.isEmpty() ? QImage() : QImage(folder + QLatin1Char('/') + shots.first());
    }

private:
    bool _startCompositor() {
        QProcessEnvironment env = _env;
        _compositor.setProcessEnvironment(env);
        _compositor.setProcessChannelMode(QProcess::MergedChannels);
        // No fading in or out, no screen saver: a screenshot shows the windows as they are.
        const QString config =
            TestEnv::writeFile(QStringLiteral("weston.ini"),
                               "[core]\nidle-time=0\n"
                               "[shell]\nstartup-animation=none\nanimation=none\n"
                               "close-animation=none\nfocus-animation=none\n");
        // --debug: weston takes screenshots only for a debugging session.
        _compositor.start(
            QStringLiteral("weston"),
            {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--use-pixman"),
             QStringLiteral("--width=%1").arg(screenWidth),
             QStringLiteral("--height=%1").arg(screenHeight),
             QStringLiteral("--socket=") + socketName, QStringLiteral("--config=") + config,
             QStringLiteral("--debug")});
        const QString socket = _runtime + QLatin1Char('/') + socketName;
        if (!_compositor.waitForStarted() ||
            !eventually(
                [&] {
                    return QFile::exists(socket) || _compositor.state() == QProcess::NotRunning;
                },
                30000) ||
            _compositor.state() == QProcess::NotRunning) {
            _why = QStringLiteral("weston did not start: ") +
                   QString::fromLocal8Bit(_compositor.readAll());
            return false;
        }
        return true;
    }

    // weston's own record of every client's requests (it keeps one for a debugging session).
    void _startProtocolLog() {
        // Into a file: a pipe nobody reads would hold the compositor up once it is full.
        _protocolFile = TestEnv::dir() + QStringLiteral("/protocol.log");
        _protocol.setProcessEnvironment(_env);
        _protocol.start(QStringLiteral("weston-debug"),
                        {QStringLiteral("--output"), _protocolFile, QStringLiteral("proto")});
        _protocol.waitForStarted();
        // Bound before any program comes: the stream holds only what is asked after that.
        QThread::msleep(300);
    }

    bool _startBus() {
        const std::optional<QString> address = TestProcesses::startSessionBus(_bus, _env);
        if (!address) {
            _why = QStringLiteral("the session bus did not start");
            return false;
        }
        _busAddress = *address;
        return true;
    }

    bool _startWatcher() {
        _watcher.setProcessEnvironment(_env);
        _watcher.start(watcherTool, {});
        if (!_watcher.waitForStarted() || nextLine(_watcher, 30000) != QByteArray("ready")) {
            _why = QStringLiteral("the stand-in status-notifier service did not start");
            return false;
        }
        return true;
    }

    QString _why;
    QString _runtime;
    QProcessEnvironment _env;
    QString _busAddress;
    QProcess _compositor;
    QProcess _bus;
    QProcess _watcher;
    QProcess _protocol;
    QString _protocolFile;
    QStringList _items;
};

// The widest run of one plain blue across a row of the picture: the window's body, which
// nothing else on the screen (the compositor's grey panel, background and window decorations)
// shares.
int widestBlueRun(const QImage& image) {
    const auto blue = [](QRgb pixel) {
        return qBlue(pixel) > 2 * (qRed(pixel) + qGreen(pixel)) + 64;
    };
    int widest = 0;
    for (int y = 0; y < image.height(); ++y) {
        int start = 0;
        for (int x = 1; x <= image.width(); ++x) {
            if (x == image.width() || image.pixel(x, y) != image.pixel(start, y)) {
                if (blue(image.pixel(start, y))) {
                    widest = std::max(widest, x - start);
                }
                start = x;
            }
        }
    }
    return widest;
}

// The program's main window as a screen reader sees it; `seen` says what there was instead.
std::optional<AccessibilityClient::Node> mainWindow(AccessibilityClient& accessibility, qint64 pid,
                                                    QString& seen) {
    std::optional<AccessibilityClient::Ref> root;
    if (!eventually([&] { return (root = accessibility.application(pid)).has_value(); })) {
        seen = QStringLiteral("the program never joined the accessibility bus");
        return std::nullopt;
    }
    std::optional<AccessibilityClient::Node> window;
    eventually([&] {
        window = accessibility.find(*root, [](const AccessibilityClient::Node& node) {
            // The application's own top-level object: the one window.
            return node.depth == 1 && node.name == QLatin1String("Talvo VPN");
        });
        return window.has_value();
    });
    if (!window) {
        seen = accessibility.dump(*root);
    }
    return window;
}

class WaylandWindow : public testing::Test {
protected:
    void SetUp() override { FakeNative::install(); }

    // Starts the program on `desktop` and finds its window, at the fixed size, through the
    // accessibility bus.
    void startWithItsWindow(QProcess& app, const WaylandDesktop& desktop) {
        app.setProcessEnvironment(desktop.env());
        app.start(program, {});
        ASSERT_TRUE(app.waitForStarted());

        AccessibilityClient accessibility(desktop.busAddress());
        ASSERT_TRUE(accessibility.isConnected()) << accessibility.error().toStdString();
        QString seen;
        const std::optional<AccessibilityClient::Node> window =
            mainWindow(accessibility, app.processId(), seen);
        ASSERT_TRUE(window) << seen.toStdString() << app.readAllStandardError().toStdString();
        EXPECT_EQ(accessibility.extents(window->ref).size(), QSize(393, 752));
    }
};

TEST_F(WaylandWindow, ShowsTheFixedSizeWindowAndItsTrayIconThroughTheStatusNotifierService) {
    WaylandDesktop desktop(true);
    if (!desktop.ok()) {
        GTEST_SKIP() << qPrintable(desktop.why());
    }
    QProcess app;
    ASSERT_NO_FATAL_FAILURE(startWithItsWindow(app, desktop));
    // The compositor is asked for that size and no other, and learns which desktop file (its
    // icon, its name in the task switcher) the window belongs to.
    QStringList requests;
    EXPECT_TRUE(eventually(
        [&] {
            requests = desktop.toplevelRequests();
            return requests.contains(QStringLiteral("set_app_id(\"app.talvo.TalvoVPN\")"));
        },
        10000))
        << requests.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(requests.contains(QStringLiteral("set_min_size(393, 752)")));
    EXPECT_TRUE(requests.contains(QStringLiteral("set_max_size(393, 752)")));
    EXPECT_TRUE(requests.contains(QStringLiteral("set_title(\"Talvo VPN\")")));

    // The icon is registered by the program itself, with its tool tip.
    const QStringList items = desktop.trayItems(30000);
    ASSERT_EQ(items.size(), 1) << app.readAllStandardError().toStdString();
    QProcess property;
    property.setProcessEnvironment(desktop.env());
    property.start(
        QStringLiteral("gdbus"),
        {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
         items.first(), QStringLiteral("--object-path"), QStringLiteral("/StatusNotifierItem"),
         QStringLiteral("--method"), QStringLiteral("org.freedesktop.DBus.Properties.Get"),
         QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("ToolTip")});
    ASSERT_TRUE(property.waitForFinished(20000));
    EXPECT_TRUE(property.readAllStandardOutput().contains("'Talvo VPN'"));

    // What the compositor shows: the window's blue body, as wide as the window.
    const QImage shot = desktop.screenshot();
    ASSERT_EQ(shot.size(), QSize(screenWidth, screenHeight)) << "no screenshot";
    if (const QByteArray keep = qgetenv("TALVO_WAYLAND_SCREENSHOT"); !keep.isEmpty()) {
        shot.save(QString::fromLocal8Bit(keep));
    }
    EXPECT_EQ(widestBlueRun(shot), 393);

    EXPECT_EQ(terminate(app), 0);
}

TEST_F(WaylandWindow, WithoutAStatusNotifierServiceTheWindowStillShows) {
    WaylandDesktop desktop(false);
    if (!desktop.ok()) {
        GTEST_SKIP() << qPrintable(desktop.why());
    }
    QProcess app;
    ASSERT_NO_FATAL_FAILURE(startWithItsWindow(app, desktop));
    EXPECT_EQ(desktop.screenshot().size(), QSize(screenWidth, screenHeight));
    EXPECT_EQ(app.state(), QProcess::Running);
    EXPECT_EQ(terminate(app), 0);
}

}  // namespace
