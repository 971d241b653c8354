#pragma once

#include <QString>

#include "platform/dll.h"

class ErrorReporter;

// Renews the firewall rules of the two cores on every start: every existing rule of each core
// is removed and one fresh rule for the executable at the present install path is added.
// Failures are shown to the user, once per failing call, and never stop the start.
class FirewallRules {
public:
    // A rule that will not go away must not hang the start: after this many deletions the
    // check loop gives up and the fresh rule is added anyway.
    static constexpr int maxDeleteRounds = 16;

    FirewallRules(Dll& dll, ErrorReporter& errors);

    // Synchronous, in this order: sing-box's rules, then Xray's.
    void handleFirewallRules();

    // The library's answer ("true" while a rule exists); an answer containing "Error" is shown.
    QString checkFirewallRule();
    QString checkXrayFirewallRule();
    void addFirewallRule();
    void addXrayFirewallRule();

private:
    QString _check(bool xray);
    // The answer's text, or the failure as a text; shows it when it reports an error.
    QString _answerText(const DllResult& answer, bool xray);
    void _add(bool xray);

    Dll& _dll;
    ErrorReporter& _errors;
};
