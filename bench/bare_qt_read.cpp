// The floor of the whole-process benchmarks: a Qt program that starts, reads the same bytes as
// the command it stands beside and does the least work on them that the command must do.
//   bare_qt_read floor < BLOCK   base64-decodes standard input when it is base64, then splits it
//                                into lines and decodes each line's escapes
//   bare_qt_read read FILE       reads FILE whole
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 3 && args[1] == QLatin1String("read")) {
        QFile file(args[2]);
        return file.open(QIODevice::ReadOnly) && !file.readAll().isEmpty() ? 0 : 1;
    }
    if (args.size() != 2 || args[1] != QLatin1String("floor")) {
        return 2;
    }
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) {
        return 1;
    }
    QByteArray bytes = in.readAll();
    if (!bytes.contains("vless://")) {
        bytes = QByteArray::fromBase64(bytes);
    }
    qsizetype lines = 0;
    for (const QByteArray& line : bytes.split('\n')) {
        lines += QString::fromUtf8(QByteArray::fromPercentEncoding(line)).size() > 0;
    }
    return lines > 0 ? 0 : 1;
}
