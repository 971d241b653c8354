#pragma once

#include <QString>
#include <memory>

#include "connection/xray_api_client.h"
#include "platform/module_loader.h"
#include "platform/result.h"

// Makes API clients through the module talvo_xray_api, which it opens on the first client (the
// first connect). A module that is missing or broken makes that client's creation fail with
// the reason, which is also logged.
class XrayApiModule {
public:
    static constexpr char moduleName[] = "talvo_xray_api";

    XrayApiModule();
    // Tests look for the module elsewhere.
    explicit XrayApiModule(QStringList searchDirs);

    [[nodiscard]] Result<std::shared_ptr<XrayApiClient>> create(const QString& host, int port);

private:
    ModuleLoader _loader;
};
