/*
 * Runs the program on a private desktop and lets a test find, press and await its controls as a
 * user would. start() launches it, joins the accessibility bus and stores the application object
 * in `_root`, from which all searches begin; trustOnly() has to come before it, because the way of
 * launching depends on `_trustedFolder`. start() reports trouble through its result and
 * `_failure`, whereas the waiting and pressing helpers record test failures themselves, and a
 * failed wait adds a listing of the screen. quitFromTray() ends the program through its tray menu,
 * and the destructor kills it if it still runs.
 */
#include "talvo_walk.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <iostream>

#include <gtest/gtest.h>

#include "support/fake_cores.h"
#include "support/test_env.h"
#include "test_processes.h"

namespace {

const QString program = QStringLiteral(TALVO_BIN_DIR "/talvovpn");
const QString certificateFolder = QStringLiteral("/etc/ssl/certs");

// A tool that is not installed counts as a failure like any other, since waitForFinished() returns
// false when nothing was started.
bool runs(const QString& tool, const QStringList& arguments) {
    QProcess process;
    process.start(tool, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Whether this process may give a child a mount namespace of its own.
bool privateMountsWork() {
    // Tries it out by running `true` in a new mount namespace. The static keeps the answer, so the
    // attempt is made once per test process.
    static const bool work =
        runs(QStringLiteral("unshare"), {QStringLiteral("--mount"), QStringLiteral("--propagation"),
                                         QStringLiteral("private"), QStringLiteral("true")});
    return work;
}

}  // namespace

TalvoWalk::TalvoWalk() = default;

// An empty string means that the walk can run. Mount rights are checked only once a trusted folder
// is set, so ask after trustOnly().
QString TalvoWalk::unavailable() const {
    if (!_desktop.ok()) {
        return _desktop.why();
    }
    if (!_trustedFolder.isEmpty() && !privateMountsWork()) {
        return QStringLiteral("no private mount namespace for the program (needs root)");
    }
    return {};
}

void TalvoWalk::trustOnly(const QSslCertificate& certificate) {
    _trustedFolder = TestEnv::dir() + QStringLiteral("/trusted-certificates");
    QDir().mkpath(_trustedFolder);
    QFile file(_trustedFolder + QStringLiteral("/walk.pem"));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(certificate.toPem());
    }
    // Closing writes out the buffered bytes, so that openssl reads a complete certificate below.
    file.close();
    // TLS looks certificates up by the hash of their subject.
    runs(QStringLiteral("openssl"), {QStringLiteral("rehash"), _trustedFolder});
}

// The output is printed before the program is killed, and only its last 6000 characters, to keep
// the failure report readable.
TalvoWalk::~TalvoWalk() {
    // A failed walk shows what the program itself wrote down.
    if (testing::Test::HasFailure()) {
        const QString log = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                            QStringLiteral("/talvovpn.log");
        std::cerr << "The program's log:\n"
                  << TestEnv::readFile(log).right(6000).toStdString() << "\nIts error output:\n"
                  << _app.readAllStandardError().right(6000).toStdString() << std::endl;
    }
    _accessibility.reset();
    if (_app.state() != QProcess::NotRunning) {
        // The wait gives the killed program time to end before the desktop beneath it, a member,
        // is destroyed.
        _app.kill();
        _app.waitForFinished();
    }
}

bool TalvoWalk::eventually(const std::function<bool()>& probe, int ms) {
    return TestProcesses::eventually(probe, ms);
}

bool TalvoWalk::start(const QProcessEnvironment& extraEnv) {
    FakeCores::install();
    QProcessEnvironment env = _desktop.env();
    // Extra variables are put in last, so they win over the desktop's own.
    for (const QString& name : extraEnv.keys()) {
        env.insert(name, extraEnv.value(name));
    }
    _app.setProcessEnvironment(env);
    _app.setWorkingDirectory(TestEnv::dir());
    // With a trusted folder, the program runs in a mount namespace where that folder covers the
    // system's certificates; the rest of the machine keeps its own. `sh -c` numbers its arguments
    // from 0, so $0 is the trusted folder, $1 the system folder and $2 the program. unshare and
    // the shell's exec each replace the process instead of adding a child, so processId() is the
    // program's own id, which application() compares below.
    if (_trustedFolder.isEmpty()) {
        _app.start(program, {});
    } else {
        // The folder and the program are the shell's positional arguments, never parsed as
        // part of its command.
        _app.start(QStringLiteral("unshare"),
                   {QStringLiteral("--mount"), QStringLiteral("--propagation"),
                    QStringLiteral("private"), QStringLiteral("sh"), QStringLiteral("-c"),
                    QStringLiteral("mount --bind \"$0\" \"$1\" && exec \"$2\""), _trustedFolder,
                    certificateFolder, program});
    }
    if (!_app.waitForStarted()) {
        _failure = QStringLiteral("the program did not start");
        return false;
    }
    _accessibility = std::make_unique<AccessibilityClient>(_desktop.busAddress());
    if (!_accessibility->isConnected()) {
        _failure = _accessibility->error();
        return false;
    }
    // The probe also stops when the program has ended, so a crash at startup does not use up the
    // whole timeout. The test of `_root` afterwards tells the two outcomes apart.
    if (!eventually([&] {
            _root = _accessibility->application(_app.processId());
            return _root.has_value() || _app.state() == QProcess::NotRunning;
        }) ||
        !_root) {
        _failure = QStringLiteral("the program did not join the accessibility bus; it said: ") +
                   QString::fromLocal8Bit(_app.readAllStandardError());
        return false;
    }
    return true;
}

// Without a successful start() there is no `_root`, and the list is empty.
QList<AccessibilityClient::Node> TalvoWalk::onScreen() {
    return _root ? _accessibility->showing(*_root) : QList<AccessibilityClient::Node>{};
}

QString TalvoWalk::screen() {
    return _root ? _accessibility->dump(*_root) : QString();
}

// Polls until `match` accepts an object, and gives up early if the program ends. A miss is
// recorded as a test failure, so callers need only test the result.
std::optional<AccessibilityClient::Node> TalvoWalk::waitFor(const Match& match, const QString& what,
                                                            int ms) {
    std::optional<AccessibilityClient::Node> found;
    if (_root) {
        eventually(
            [&] {
                found = _accessibility->find(*_root, match);
                return found.has_value() || _app.state() == QProcess::NotRunning;
            },
            ms);
    }
    // The listing is read anew after the last probe, so it can differ slightly from what that
    // probe saw.
    if (!found) {
        ADD_FAILURE() << "not on screen: " << what.toStdString() << "\nscreen:\n"
                      << screen().toStdString();
    }
    return found;
}

// The name must match exactly; an empty role accepts any role.
std::optional<AccessibilityClient::Node> TalvoWalk::waitForNamed(const QString& role,
                                                                 const QString& name, int ms) {
    return waitFor(
        [&](const AccessibilityClient::Node& node) {
            return node.name == name && (role.isEmpty() || node.role == role);
        },
        role + QStringLiteral(" \"") + name + QLatin1Char('"'), ms);
}

// A walk that never started counts as a failure, not as gone. A program that has ended answers no
// searches, so its objects do count as gone.
bool TalvoWalk::waitUntilGone(const Match& match, const QString& what, int ms) {
    const bool gone =
        _root && eventually([&] { return !_accessibility->find(*_root, match).has_value(); }, ms);
    if (!gone) {
        ADD_FAILURE() << "still on screen: " << what.toStdString() << "\nscreen:\n"
                      << screen().toStdString();
    }
    return gone;
}

// Prefers the object's own "Press" action; a click at its centre is used only when it offers none.
// If the action exists but fails, no click follows, and an object without a valid rectangle cannot
// be pressed.
bool TalvoWalk::press(const AccessibilityClient::Node& node) {
    if (_accessibility->actions(node.ref).contains(QStringLiteral("Press"))) {
        return _accessibility->doAction(node.ref, QStringLiteral("Press"));
    }
    const QRect where = _accessibility->extents(node.ref);
    return where.isValid() && _desktop.click(where.center());
}

// Waits for the control to be enabled as well as shown, since a press on a disabled one would have
// no effect.
bool TalvoWalk::press(const QString& role, const QString& name, int ms) {
    const std::optional<AccessibilityClient::Node> node = waitFor(
        [&](const AccessibilityClient::Node& candidate) {
            return candidate.name == name && (role.isEmpty() || candidate.role == role) &&
                   candidate.enabled();
        },
        QStringLiteral("enabled ") + role + QStringLiteral(" \"") + name + QLatin1Char('"'), ms);
    const bool pressed = node && press(*node);
    // When no control was found, waitFor() has already recorded the failure; this adds one only
    // for a control that was found but not pressed.
    EXPECT_TRUE(!node || pressed) << "could not press " << name.toStdString();
    return pressed;
}

// Returns the program's exit code, or -1 if a step failed or it crashed.
int TalvoWalk::quitFromTray() {
    const std::optional<QPoint> icon = _desktop.trayIcon();
    if (!icon) {
        ADD_FAILURE() << "the program docked no tray icon";
        return -1;
    }
    // Button 3 is the right mouse button, which opens the icon's menu.
    _desktop.click(*icon, 3);
    const std::optional<QRect> menu = _desktop.popup();
    if (!menu) {
        ADD_FAILURE() << "no menu opened on the tray icon";
        return -1;
    }
    // Its only entry is "Quit".
    _desktop.click(menu->center());
    // Waits in slices of 100 ms, for up to 30 seconds in total.
    if (!eventually([&] { return _app.waitForFinished(100); }, 30000)) {
        ADD_FAILURE() << "the program did not end after Quit";
        return -1;
    }
    return _app.exitStatus() == QProcess::NormalExit ? _app.exitCode() : -1;
}
