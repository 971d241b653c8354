#include "connection/firewall_rules.h"

#include <QDir>

#include "connection/error_reporter.h"
#include "core/log.h"
#include "platform/dll.h"

namespace {
const QString ruleExists = QStringLiteral("true");
const QString errorMarker = QStringLiteral("Error");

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
    for (int round = 0; round < maxDeleteRounds && checkFirewallRule() == ruleExists; ++round) {
        _dll.deleteFirewallRule();
    }
    addFirewallRule();
    for (int round = 0; round < maxDeleteRounds && checkXrayFirewallRule() == ruleExists; ++round) {
        _dll.deleteXrayFirewallRule();
    }
    addXrayFirewallRule();
}

QString FirewallRules::checkFirewallRule() {
    return _check(false);
}
QString FirewallRules::checkXrayFirewallRule() {
    return _check(true);
}
void FirewallRules::addFirewallRule() {
    _add(false);
}
void FirewallRules::addXrayFirewallRule() {
    _add(true);
}

QString FirewallRules::_check(bool xray) {
    return _answerText(xray ? _dll.checkXrayFirewallRule() : _dll.checkFirewallRule(), xray);
}

QString FirewallRules::_answerText(const DllResult& answer, bool xray) {
    const QString text = answer.has_value() ? answer.value()
                                            : (xray ? QStringLiteral("Error xray rule check func: ")
                                                    : QStringLiteral("Error rule check func: ")) +
                                                  answer.error().text;
    if (text.contains(errorMarker)) {
        _errors.showError(text);
    }
    return text;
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

    _answerText(xray ? _dll.addXrayFirewallRule(path) : _dll.addFirewallRule(path), xray);
}
