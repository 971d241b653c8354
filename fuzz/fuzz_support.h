#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

// What the fuzz targets share: the input as Qt sees it, and an application object for the
// targets whose code needs an event loop.
namespace FuzzSupport {

QByteArray bytes(const uint8_t* data, size_t size);
// Decoded as UTF-8, malformed sequences replaced, as every reader of ours decodes its input.
QString text(const uint8_t* data, size_t size);
// Created once; later calls give the same object.
void ensureApplication();
// Qt's console output off: a fuzzer prints millions of rejected inputs otherwise.
void silenceQtMessages();

}  // namespace FuzzSupport
