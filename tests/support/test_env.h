#pragma once

#include <QString>

// Each test case runs in a fresh temporary folder that is also its HOME, its XDG folders and
// its working directory, so preferences, the log and lib_win/ never leak between cases.
namespace TestEnv {

// The current case's folder.
QString dir();

// Called by the test main around every case.
void setUpCase();
void tearDownCase();

// Writes `bytes` to `relativePath` under the case's folder, creating folders as needed.
QString writeFile(const QString& relativePath, const QByteArray& bytes);
QByteArray readFile(const QString& path);

}  // namespace TestEnv
