#include "connection/xray_api_module.h"

#include "core/log.h"

XrayApiModule::XrayApiModule() : _loader(QString::fromLatin1(moduleName)) {}

XrayApiModule::XrayApiModule(QStringList searchDirs)
    : _loader(QString::fromLatin1(moduleName), std::move(searchDirs)) {}

Result<std::shared_ptr<XrayApiClient>> XrayApiModule::create(const QString& host, int port) {
    const Result<QFunctionPointer> factory = _loader.resolve(createXrayApiClientSymbol);
    if (!factory) {
        Log::log(QStringLiteral("Xray API: ") + factory.error());
        return Result<std::shared_ptr<XrayApiClient>>::failure(factory.error());
    }
    const auto create = reinterpret_cast<CreateXrayApiClientFunction>(factory.value());
    return Result<std::shared_ptr<XrayApiClient>>::success(
        std::shared_ptr<XrayApiClient>(create(host, port)));
}
