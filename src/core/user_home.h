#pragma once

#include <QString>

#include "platform/result.h"

// Whether this user has a home folder the per-user files can go under. On Linux and the other
// Unix systems QStandardPaths builds the store's, the log's and the cache's folders from HOME;
// with HOME unset or empty Qt takes the root folder instead, and the key store would be made
// under /.local, where every program started without a home (a service, a cron job) would
// share it. A relative HOME would put it under whatever folder the program started in. Both
// programs refuse to start then, before anything is read or written. On Windows the folders
// do not come from HOME, so there is nothing to check.
namespace UserHome {

inline const QString missingText = QStringLiteral(
    "HOME does not name the user's home folder (it is unset, empty or not an absolute path), "
    "so the key store cannot be found; set HOME and start again");
inline const QString missingTextRu = QStringLiteral(
    "Переменная HOME не указывает на домашнюю папку пользователя (она не задана, пуста или "
    "задана не абсолютным путём), поэтому хранилище ключей не найти; задайте HOME и "
    "запустите программу снова");

// Fails with missingText when the home folder is unusable.
[[nodiscard]] Result<void> check();

}  // namespace UserHome
