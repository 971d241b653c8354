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

    // Whether a rule exists; a failed check is shown and counts as none.
    bool checkFirewallRule();
    bool checkXrayFirewallRule();
    void addFirewallRule();
    void addXrayFirewallRule();

private:
    bool _check(bool xray);
    void _show(const Error& error, bool xray);
    void _add(bool xray);

    Dll& _dll;
    ErrorReporter& _errors;
};
