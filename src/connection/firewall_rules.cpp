#include "connection/firewall_rules.h"

#include <QDir>

#include "connection/error_reporter.h"
#include "core/log.h"
#include "platform/dll.h"

namespace {
#ifdef Q_OS_WIN
const QString singBoxExecutable = QStringLiteral("\\lib_win\\sing-box.exe");
const QString xrayExecutable = QStringLiteral("\\lib_win\\xray.exe");
#else
const QString singBoxExecutable = QStringLiteral("/lib_win/sing-box");
const QString xrayExecutable = QStringLiteral("/lib_win/xray");
#endif
}  // namespace

FirewallRules::FirewallRules(Dll& dll, ErrorReporter& errors) : _dll(dll), _errors(errors) {}

void FirewallRules::handleFirewallRules() {
    for (int round = 0; round < maxDeleteRounds && checkFirewallRule(); ++round) {
        _dll.deleteFirewallRule();
    }
    addFirewallRule();
    for (int round = 0; round < maxDeleteRounds && checkXrayFirewallRule(); ++round) {
        _dll.deleteXrayFirewallRule();
    }
    addXrayFirewallRule();
}

bool FirewallRules::checkFirewallRule() {
    return _check(false);
}
bool FirewallRules::checkXrayFirewallRule() {
    return _check(true);
}
void FirewallRules::addFirewallRule() {
    _add(false);
}
void FirewallRules::addXrayFirewallRule() {
    _add(true);
}

bool FirewallRules::_check(bool xray) {
    const Result<bool> exists = xray ? _dll.xrayFirewallRuleExists() : _dll.firewallRuleExists();
    if (!exists) {
        _show(exists.error(), xray);
    }
    return exists.value_or(false);
}

// The library's own failures are shown as it words them; a call that could not be made says
// which one.
void FirewallRules::_show(const Error& error, bool xray) {
    if (error.kind != ErrorKind::unavailable) {
        _errors.showError(error.text);
        return;
    }
    _errors.showError((xray ? QStringLiteral("Error xray rule check func: ")
                            : QStringLiteral("Error rule check func: ")) +
                      error.text);
}

void FirewallRules::_add(bool xray) {
    const QString directory = QDir::currentPath();
    if (directory.isEmpty()) {
        _errors.showError(
            QStringLiteral("Error get current directory (): the working directory cannot be read"));
        return;
    }
    const QString path =
        QDir::toNativeSeparators(directory) + (xray ? xrayExecutable : singBoxExecutable);
    Log::log(QStringLiteral("CURRENT DIRECTORY: ") + path);

    const Result<void> placed =
        xray ? _dll.placeXrayFirewallRule(path) : _dll.placeFirewallRule(path);
    if (!placed) {
        _show(placed.error(), xray);
    }
}
