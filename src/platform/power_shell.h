#pragma once

#include <QString>
#include <optional>

// The program that lists and removes the network adapters sing-box's TUN driver leaves
// behind. Only Windows keeps such adapters; elsewhere the TUN device goes with its process,
// so there is no program and nothing to remove.
namespace PowerShell {

std::optional<QString> program();

}  // namespace PowerShell
