#pragma once

#include <string>

// The Windows Firewall rules of the two cores, through the firewall's COM interface
// (INetFwPolicy2): one inbound allow rule per core program, named after the product and the
// core. Every failure, a missing COM interface included, is a text starting with "Error: ".
namespace FirewallRules {

enum class Core { singBox, xray };

// "true" while a rule of that core exists, "false" when none does.
std::string check(Core core);
// Adds one rule for the program at `utf8Path`; "success".
std::string add(Core core, const char* utf8Path);
// Removes one rule of that core; "success" (also when there was none).
std::string remove(Core core);

}  // namespace FirewallRules
