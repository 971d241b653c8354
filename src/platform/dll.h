#pragma once

#include <QByteArray>
#include <QHash>
#include <QLibrary>
#include <QString>
#include <memory>
#include <optional>

#include "platform/result.h"

// The answer of one export as the library gives it: its text (empty for exports that answer
// nothing), or, when the library or the export could not be found, the reason the call was not
// made (of the kind `unavailable`).
using DllResult = Result<QString>;

// Binding of the native helper library. The library is opened on the first call of any export
// and each export is looked up on its own first call; a library or export that cannot be found
// makes that call fail, the next call tries again. Calls are synchronous. Texts cross as
// NUL-terminated UTF-8.
//
// Not a singleton: one instance is made at start and handed to whoever needs it.
class Dll {
public:
    // Relative to the working directory at the time of the first call.
    static const QString defaultPath;

    explicit Dll(QString path = defaultPath);
    ~Dll();
    Dll(const Dll&) = delete;
    Dll& operator=(const Dll&) = delete;

    // SetSystemProxy: with a port, points the system proxy at 127.0.0.1 on it and answers
    // exactly "success" or the reason it could not; with none, clears it.
    DllResult setSystemProxy(std::optional<int> port);
    // StopSingBox: ends the cores of the connection.
    DllResult stopSingBox();
    // AssignToJobObject: ties a core's lifetime to the client's; an answer containing "Error"
    // is a failure. The text is released through FreeString (withClean).
    DllResult assignToJobObject(qint64 processId);
    DllResult checkFirewallRule();
    DllResult checkXrayFirewallRule();
    // The executable's path is passed as UTF-8.
    DllResult addFirewallRule(const QString& executablePath);
    DllResult addXrayFirewallRule(const QString& executablePath);
    DllResult deleteFirewallRule();
    DllResult deleteXrayFirewallRule();
    DllResult cleanProxy();
    DllResult deleteAutorun();
    DllResult truncateSingLog();
    DllResult truncateDllLog();

    using FreeStringFunction = void (*)(char*);
    // Copies a text that the library handed over, gives it back through `freeString` and
    // returns the copy. A null text gives the empty string.
    static QString withClean(char* text, FreeStringFunction freeString);

    // What the answers mean, read here so that no caller compares the library's texts. A call
    // that could not be made fails with the kind `unavailable`.
    // SetSystemProxy with a port: the answer is exactly "success", else it is the reason.
    [[nodiscard]] Result<void> pointSystemProxyAt(int port);
    // AssignToJobObject: an answer containing "Error" is the failure.
    [[nodiscard]] Result<void> addToJob(qint64 processId);
    // CheckFirewallRule, CheckXrayFirewallRule: "true" while a rule exists; an answer containing
    // "Error" is the failure.
    [[nodiscard]] Result<bool> firewallRuleExists();
    [[nodiscard]] Result<bool> xrayFirewallRuleExists();
    // AddFirewallRule, AddXrayFirewallRule: an answer containing "Error" is the failure.
    [[nodiscard]] Result<void> placeFirewallRule(const QString& executablePath);
    [[nodiscard]] Result<void> placeXrayFirewallRule(const QString& executablePath);

    QString path() const { return _path; }

private:
    // The export's address, or the reason it could not be found.
    Result<QFunctionPointer> _resolve(const char* name);

    QString _path;
    std::unique_ptr<QLibrary> _library;
    QHash<QByteArray, QFunctionPointer> _exports;
};
