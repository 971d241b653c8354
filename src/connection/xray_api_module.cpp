/*
 * Resolves the module's factory symbol through the loader, calls it with host and port, and hands
 * back either the client or the loader's error.
 */
#include "connection/xray_api_module.h"

#include "core/log.h"

XrayApiModule::XrayApiModule() : _loader(QString::fromLatin1(moduleName)) {}

XrayApiModule::XrayApiModule(QStringList searchDirs)
    : _loader(QString::fromLatin1(moduleName), std::move(searchDirs)) {}

Result<std::shared_ptr<XrayApiClient>> XrayApiModule::create(const QString& host, int port) {
    const auto create = _loader.resolveAs<CreateXrayApiClientFunction>(createXrayApiClientSymbol);
    if (!create) {
        Log::log(QStringLiteral("Xray API: ") + create.error().text);
        return failure(create.error());
    }
    // The shared_ptr takes over the raw pointer that the factory hands out, so the last holder
    // deletes the client.
    return std::shared_ptr<XrayApiClient>(create.value()(host, port));
}
