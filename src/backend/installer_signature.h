#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "platform/module_loader.h"
#include "platform/result.h"

// Checks that a downloaded installer carries a valid code signature by the service's publisher
// before it is run. On Windows the system's trust provider decides; elsewhere the Authenticode
// signature of the PE file is verified with OpenSSL against the system's trusted roots.
class InstallerSignature {
public:
    // Success when the file may be run; otherwise a failure saying why not. Reads and hashes the
    // whole file, so it belongs on a worker thread.
    using Verifier = std::function<Result<void>(const QString& path)>;

    // `extraCaFile` adds certificate authorities (PEM) to the system's roots; tests use it to
    // trust their own authority. An empty publisher accepts nobody.
    explicit InstallerSignature(std::optional<QString> publisher, QString extraCaFile = {});

    [[nodiscard]] Result<void> verify(const QString& path) const;

    // The check as a verifier for the update download.
    Verifier verifier() const;

private:
    std::optional<QString> _publisher;
    QString _extraCaFile;
    // Off Windows the check comes from a module (shared by the copies of this object).
    std::shared_ptr<ModuleLoader> _module;
};
