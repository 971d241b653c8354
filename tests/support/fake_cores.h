#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// The fake Xray and sing-box of tests/fakes, and what tests need around them.
namespace FakeCores {

QString fakeXrayProgram();
QString fakeSingBoxProgram();

// Copies the fakes to lib_win/xray and lib_win/sing-box (".exe" on Windows) in the case's
// folder, where the client starts its cores.
void install();

// A port on 127.0.0.1 that was free a moment ago.
int freeLoopbackPort();

// What a fake wrote once it served ("fake_xray" or "fake_sing_box" beside its configuration);
// none before that.
std::optional<QJsonObject> started(const QString& configDir, const QString& fake);

// Whether a process with this id exists and has not ended (a zombie counts as ended).
bool isRunning(qint64 pid);

// The ids of the running processes started from the case's lib_win/xray or lib_win/sing-box.
QList<qint64> runningCores();

}  // namespace FakeCores
