#pragma once

#include <QString>

// "UPDATE" -> "Update": the first UTF-16 unit upper-cased, the rest lower-cased; "" stays "".
QString capitalize(const QString& text);
