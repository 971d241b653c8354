/*
 * Calls exports of a native library by name and turns the texts they give back into results. A
 * call gets its address from _resolve, which loads the library and fills a cache on demand, then
 * casts it to the export's signature and copies the answer. Methods that give a verdict chain a
 * reader onto that text with and_then, so a call that could not be made skips the reader and keeps
 * its own error. The library handle and the cache are shared without a lock, so calls on one
 * instance must not overlap.
 */
#include "platform/dll.h"

#include <QDir>
#include <cstdint>

namespace {
using TextOfVoid = const char* (*)();
using TextOfPort = const char* (*)(std::int32_t*);
using TextOfProcess = char* (*)(std::int32_t);
using TextOfText = const char* (*)(const char*);
using VoidOfVoid = void (*)();

// Copies the text and leaves the pointer alone, so this is for texts the library keeps; one that
// has to be released goes through withClean. Null gives an empty string, not a failure.
QString fromLibrary(const char* text) {
    return text ? QString::fromUtf8(text) : QString();
}
}  // namespace

#ifdef Q_OS_WIN
const QString Dll::defaultPath = QStringLiteral("lib_win/talvovpn.dll");
#else
const QString Dll::defaultPath = QStringLiteral("lib_win/libtalvovpn.so");
#endif

Dll::Dll(QString path) : _path(std::move(path)) {}

// The library stays loaded for the life of the process: its exports may have started work
// (the job of the cores) that outlives this object.
Dll::~Dll() = default;

Result<QFunctionPointer> Dll::_resolve(const char* name) {
    // Only addresses that were found are kept, and they stay valid because nothing here unloads
    // the library.
    if (auto known = _exports.constFind(QByteArray(name)); known != _exports.constEnd()) {
        return *known;
    }
    if (!_library || !_library->isLoaded()) {
        // Resolved against the working directory of this moment, as the relative path says.
        _library = std::make_unique<QLibrary>(QDir::current().absoluteFilePath(_path));
        if (!_library->load()) {
            // Taken before the reset, which destroys the object holding the text. With no handle
            // left, the next call builds the path again from the working directory of that moment.
            const QString reason = _library->errorString();
            _library.reset();
            return failure(
                QStringLiteral("Failed to load dynamic library '%1': %2").arg(_path, reason),
                ErrorKind::unavailable);
        }
    }
    QFunctionPointer function = _library->resolve(name);
    if (!function) {
        return failure(QStringLiteral("Failed to lookup symbol '%1': %2")
                           .arg(QString::fromLatin1(name), _library->errorString()),
                       ErrorKind::unavailable);
    }
    _exports.insert(QByteArray(name), function);
    return function;
}

namespace {
// The cast is unchecked: Function has to match the export's real signature, or the call is
// undefined behaviour.
template <typename Function>
Function as(QFunctionPointer f) {
    return reinterpret_cast<Function>(f);
}
}  // namespace

DllResult Dll::setSystemProxy(std::optional<int> port) {
    auto f = _resolve("SetSystemProxy");
    if (!f) {
        return failure(f.error());
    }
    // With no port the library gets a null pointer and never sees this 0; a port of 0 would arrive
    // as a pointer to 0.
    std::int32_t value = port.value_or(0);
    return fromLibrary(as<TextOfPort>(f.value())(port ? &value : nullptr));
}

DllResult Dll::assignToJobObject(qint64 processId) {
    auto f = _resolve("AssignToJobObject");
    if (!f) {
        return failure(f.error());
    }
    // Asked for before the call: a text that cannot be handed back would be lost for good.
    auto freeString = _resolve("FreeString");
    if (!freeString) {
        return failure(freeString.error());
    }
    // The export takes a 32-bit id, so processId has to fit in one.
    char* text = as<TextOfProcess>(f.value())(static_cast<std::int32_t>(processId));
    return withClean(text, as<FreeStringFunction>(freeString.value()));
}

QString Dll::withClean(char* text, FreeStringFunction freeString) {
    if (!text) {
        return {};
    }
    // Copied first, since the text must not be read once it has been released.
    QString copy = QString::fromUtf8(text);
    freeString(text);
    return copy;
}

namespace {
// The exports that take nothing and answer a text the library keeps.
DllResult callText(Result<QFunctionPointer> f) {
    if (!f) {
        return failure(f.error());
    }
    return fromLibrary(as<TextOfVoid>(f.value())());
}

DllResult callVoid(Result<QFunctionPointer> f) {
    if (!f) {
        return failure(f.error());
    }
    as<VoidOfVoid>(f.value())();
    // The empty text says that the export was found and ran, not that its work succeeded.
    return QString();
}

DllResult callWithText(Result<QFunctionPointer> f, const QString& argument) {
    if (!f) {
        return failure(f.error());
    }
    // These bytes live only until this function returns, so the library has to copy the argument
    // if it keeps it.
    const QByteArray utf8 = argument.toUtf8();
    return fromLibrary(as<TextOfText>(f.value())(utf8.constData()));
}
}  // namespace

DllResult Dll::stopSingBox() {
    return callVoid(_resolve("StopSingBox"));
}
DllResult Dll::checkFirewallRule() {
    return callText(_resolve("CheckFirewallRule"));
}
DllResult Dll::checkXrayFirewallRule() {
    return callText(_resolve("CheckXrayFirewallRule"));
}
DllResult Dll::addFirewallRule(const QString& executablePath) {
    return callWithText(_resolve("AddFirewallRule"), executablePath);
}
DllResult Dll::addXrayFirewallRule(const QString& executablePath) {
    return callWithText(_resolve("AddXrayFirewallRule"), executablePath);
}
// The text is handed on unjudged: an answer containing "Error" is still a value here, not a
// failure.
DllResult Dll::deleteFirewallRule() {
    return callText(_resolve("DeleteFirewallRule"));
}
DllResult Dll::deleteXrayFirewallRule() {
    return callText(_resolve("DeleteXrayFirewallRule"));
}
DllResult Dll::cleanProxy() {
    return callVoid(_resolve("CleanProxy"));
}
DllResult Dll::deleteAutorun() {
    return callVoid(_resolve("DeleteAutorun"));
}
DllResult Dll::truncateSingLog() {
    return callVoid(_resolve("TruncateSingLog"));
}
DllResult Dll::truncateDllLog() {
    return callVoid(_resolve("TruncateDllLog"));
}

namespace {
// The words of the library's verdicts.
const QString successAnswer = QStringLiteral("success");
const QString ruleExistsAnswer = QStringLiteral("true");
const QString errorMarker = QStringLiteral("Error");

// Compares the whole text, case included, so "Success" or an empty answer fails too, with the
// answer as the error text.
Result<void> exactlySuccess(const QString& answer) {
    if (answer != successAnswer) {
        return failure(answer);
    }
    return {};
}

// Whatever lacks the marker passes, even the empty text of a null answer: "Error: denied" fails,
// "" does not.
Result<void> withoutError(const QString& answer) {
    if (answer.contains(errorMarker)) {
        return failure(answer);
    }
    return {};
}

Result<bool> ruleExists(const QString& answer) {
    // Has to come before the comparison: an error text also differs from "true" and would read as
    // a missing rule.
    if (answer.contains(errorMarker)) {
        return failure(answer);
    }
    return answer == ruleExistsAnswer;
}
}  // namespace

Result<void> Dll::pointSystemProxyAt(int port) {
    // The int always becomes a filled optional, so this cannot clear the proxy; that takes
    // setSystemProxy with no port.
    return setSystemProxy(port).and_then(exactlySuccess);
}
Result<void> Dll::addToJob(qint64 processId) {
    return assignToJobObject(processId).and_then(withoutError);
}
Result<bool> Dll::firewallRuleExists() {
    return checkFirewallRule().and_then(ruleExists);
}
Result<bool> Dll::xrayFirewallRuleExists() {
    return checkXrayFirewallRule().and_then(ruleExists);
}
Result<void> Dll::placeFirewallRule(const QString& executablePath) {
    return addFirewallRule(executablePath).and_then(withoutError);
}
Result<void> Dll::placeXrayFirewallRule(const QString& executablePath) {
    return addXrayFirewallRule(executablePath).and_then(withoutError);
}
