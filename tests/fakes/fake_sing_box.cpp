// A stand-in for the sing-box core in tests: started as "sing-box run -c FILE", it reads the
// configuration it is given and serves the clash API's DELETE "/connections/" on the address of
// "experimental" / "clash_api" / "external_controller", answering 204 and counting the calls in
// "fake_sing_box_deletes.txt" beside the configuration.
//
// The script is a JSON file named by FAKE_SING_BOX_SCRIPT, else "fake_sing_box.json" beside the
// configuration; every member is optional:
//   "fatal":        text   what to print on standard error when told (default below)
//   "fatalAfterMs": N      print it this long after starting
//   "stdoutBytes":  N      write this much to standard output before serving
// SIGUSR1 prints the fatal text at any time.
//
// Once it serves it writes "fake_sing_box_started.json" (process id, working directory,
// arguments, FAKE_CORE_MARK) beside the configuration.
#include <sys/prctl.h>
#include <unistd.h>

#include <sys/signalfd.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>

namespace {

const QByteArray defaultFatal = "FATAL: fake sing-box was told to fail";

QString configDir;

QJsonObject readJson(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

QJsonObject readScript() {
    const QByteArray named = qgetenv("FAKE_SING_BOX_SCRIPT");
    return readJson(named.isEmpty() ? configDir + QStringLiteral("/fake_sing_box.json")
                                    : QString::fromLocal8Bit(named));
}

void printFatal() {
    const QJsonValue text = readScript().value(QStringLiteral("fatal"));
    const QByteArray line = (text.isString() ? text.toString().toUtf8() : defaultFatal) + "\n";
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, line.constData(), line.size());
}

void writeAtomically(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(bytes);
        file.commit();
    }
}

}  // namespace

int main(int argc, char** argv) {
    // A test that dies must not leave its cores behind.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 3 || args[0] != QStringLiteral("run") || args[1] != QStringLiteral("-c")) {
        std::fputs("usage: sing-box run -c FILE\n", stderr);
        return 2;
    }
    const QJsonObject config = readJson(args[2]);
    configDir = QFileInfo(args[2]).absolutePath();
    const QString controller = config.value(QStringLiteral("experimental"))
                                   .toObject()
                                   .value(QStringLiteral("clash_api"))
                                   .toObject()
                                   .value(QStringLiteral("external_controller"))
                                   .toString();
    const int colon = controller.lastIndexOf(QLatin1Char(':'));
    const QHostAddress host(controller.left(colon));
    const int port = controller.mid(colon + 1).toInt();
    if (colon < 0 || host.isNull() || port <= 0) {
        std::fputs("FATAL: no clash_api external_controller in the configuration\n", stderr);
        return 1;
    }

    const QJsonObject script = readScript();
    if (const qint64 bytes = script.value(QStringLiteral("stdoutBytes")).toInteger(); bytes > 0) {
        const QByteArray chunk(4096, 'x');
        for (qint64 done = 0; done < bytes; done += chunk.size()) {
            std::fwrite(chunk.constData(), 1, chunk.size(), stdout);
        }
        std::fflush(stdout);
    }

    int deletes = 0;
    QHttpServer server;
    server.route(QStringLiteral("/connections/"), QHttpServerRequest::Method::Delete, [&deletes] {
        ++deletes;
        writeAtomically(configDir + QStringLiteral("/fake_sing_box_deletes.txt"),
                        QByteArray::number(deletes));
        return QHttpServerResponse(QHttpServerResponse::StatusCode::NoContent);
    });
    if (server.listen(host, static_cast<quint16>(port)) == 0) {
        std::fputs("FATAL: cannot listen on the clash API address\n", stderr);
        return 1;
    }

    const int signalFd = signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
    QSocketNotifier onSignal(signalFd, QSocketNotifier::Read);
    QObject::connect(&onSignal, &QSocketNotifier::activated, [signalFd] {
        signalfd_siginfo info;
        while (::read(signalFd, &info, sizeof info) == sizeof info) {
            printFatal();
        }
    });
    if (script.contains(QStringLiteral("fatalAfterMs"))) {
        QTimer::singleShot(script.value(QStringLiteral("fatalAfterMs")).toInt(), printFatal);
    }

    const QJsonObject started{
        {QStringLiteral("pid"), static_cast<qint64>(::getpid())},
        {QStringLiteral("cwd"), QDir::currentPath()},
        {QStringLiteral("args"), QJsonArray::fromStringList(args)},
        {QStringLiteral("mark"), QString::fromLocal8Bit(qgetenv("FAKE_CORE_MARK"))},
    };
    writeAtomically(configDir + QStringLiteral("/fake_sing_box_started.json"),
                    QJsonDocument(started).toJson(QJsonDocument::Compact));
    return app.exec();
}
