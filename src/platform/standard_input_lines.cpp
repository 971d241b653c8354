#include "platform/standard_input_lines.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace {

QString decodeLine(QByteArray line) {
    if (line.endsWith('\r')) {
        line.chop(1);
    }
    return QString::fromUtf8(line);
}

}  // namespace

StandardInputLines::StandardInputLines(QObject* parent) : QObject(parent) {}

void StandardInputLines::start() {
#ifdef Q_OS_UNIX
    // A descriptor that is not open at all is an input that has already ended.
    if (::fcntl(STDIN_FILENO, F_GETFD) != -1) {
        _notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(_notifier, &QSocketNotifier::activated, this, &StandardInputLines::_read);
        return;
    }
#endif
    // Reported on the loop, so that whoever started the reader sees it like any other end.
    QMetaObject::invokeMethod(this, &StandardInputLines::_end, Qt::QueuedConnection);
}

void StandardInputLines::_read() {
#ifdef Q_OS_UNIX
    char buffer[4096];
    // The notifier says at least one byte (or the end) is there, so this read does not block.
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        return;
    }
    if (got <= 0) {
        _end();
        return;
    }
    _pending.append(buffer, static_cast<qsizetype>(got));
    for (;;) {
        const qsizetype newline = _pending.indexOf('\n');
        if (_skipping) {
            _pending.remove(0, newline < 0 ? _pending.size() : newline + 1);
            _skipping = newline < 0;
            if (_skipping) {
                break;
            }
            continue;
        }
        if (newline < 0 || newline > lineLimit) {
            if (_pending.size() <= lineLimit) {
                break;
            }
            Q_EMIT lineReceived(decodeLine(_pending.left(lineLimit)));
            _pending.remove(0, lineLimit);
            _skipping = true;
            continue;
        }
        const QByteArray line = _pending.left(newline);
        _pending.remove(0, newline + 1);
        Q_EMIT lineReceived(decodeLine(line));
    }
#endif
}

void StandardInputLines::_end() {
    if (_ended) {
        return;
    }
    _ended = true;
    if (_notifier) {
        // An input at its end stays readable for ever; watching it would spin the loop.
        _notifier->setEnabled(false);
    }
    if (!_pending.isEmpty()) {
        Q_EMIT lineReceived(decodeLine(std::exchange(_pending, {})));
    }
    Q_EMIT ended();
}
