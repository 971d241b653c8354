// Build-time tool: renders SVG sources into the bitmap pictures the programs load.
//
//   talvo_render_assets MANIFEST
//
// Each manifest line is "SOURCE.svg OUTPUT WIDTH HEIGHT [circle]"; the output format follows the
// output's suffix (webp, png, ico). "circle" cuts the picture to the largest centred circle.
// One run handles a whole batch, so the build starts Qt once per batch, not once per picture.
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTextStream>
#include <cstdio>
#include <cstdlib>

namespace {

struct Job {
    QString source;
    QString output;
    QSize size;
    bool circle = false;
};

// The renderer's complaints about one source, folded into one line per source after rendering,
// so a flag with a few unsupported details does not flood the build log.
QStringList g_rendererMessages;

void collectMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        std::abort();
    }
    g_rendererMessages.append(message);
}

bool fail(const QString& message) {
    std::fprintf(stderr, "talvo_render_assets: %s\n", qPrintable(message));
    return false;
}

bool parseLine(const QString& line, Job& job) {
    const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() < 4 || parts.size() > 5)
        return false;
    bool wOk = false, hOk = false;
    job.source = parts[0];
    job.output = parts[1];
    job.size = QSize(parts[2].toInt(&wOk), parts[3].toInt(&hOk));
    job.circle = parts.size() == 5 && parts[4] == QLatin1String("circle");
    return wOk && hOk && job.size.width() > 0 && job.size.height() > 0 &&
           (parts.size() == 4 || job.circle);
}

// The corners of a path made of straight segments (M, L, H, V, Z in either case), in order, with
// the start point repeated where a subpath closes. Empty when the path uses anything else.
QList<QPointF> pathVertices(const QString& d) {
    static const QRegularExpression token(
        QStringLiteral("([MmLlHhVvZz])|([-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?)"));
    QList<QPointF> out;
    QPointF current, subpathStart;
    auto it = token.globalMatch(d);
    QList<QPair<QChar, QList<double>>> commands;
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.capturedLength(1)) {
            commands.append({m.captured(1).at(0), {}});
        } else if (!commands.isEmpty()) {
            commands.last().second.append(m.captured(2).toDouble());
        } else {
            return {};
        }
    }
    for (const auto& [cmd, args] : commands) {
        const bool relative = cmd.isLower();
        const QChar c = cmd.toUpper();
        if (c == QLatin1Char('Z')) {
            current = subpathStart;
            out.append(current);
            continue;
        }
        const int arity = (c == QLatin1Char('H') || c == QLatin1Char('V')) ? 1 : 2;
        if (args.isEmpty() || args.size() % arity)
            return {};
        for (qsizetype i = 0; i < args.size(); i += arity) {
            const QPointF base = relative ? current : QPointF();
            if (c == QLatin1Char('H')) {
                current.setX(base.x() + args[i]);
            } else if (c == QLatin1Char('V')) {
                current.setY(base.y() + args[i]);
            } else if (c == QLatin1Char('M') || c == QLatin1Char('L')) {
                current = base + QPointF(args[i], args[i + 1]);
            } else {
                return {};
            }
            // Pairs after the first one of a moveto are linetos.
            if (c == QLatin1Char('M') && i == 0)
                subpathStart = current;
            out.append(current);
        }
    }
    return out;
}

// Qt's SVG renderer ignores markers. The flag set uses them in one way only: a marker without
// viewBox or orientation stamped on the corners of an invisible straight-line path (the stars
// of the US flag). Such a path is replaced by copies of the marker's content, one per inner
// corner; anything else is left as it is.
QByteArray expandMidMarkers(const QByteArray& svg) {
    if (!svg.contains("marker-mid"))
        return svg;
    QDomDocument doc;
    if (!doc.setContent(svg))
        return svg;
    QHash<QString, QDomElement> markers;
    const QDomNodeList markerNodes = doc.elementsByTagName(QStringLiteral("marker"));
    for (int i = 0; i < markerNodes.size(); ++i) {
        const QDomElement m = markerNodes.at(i).toElement();
        if (!m.hasAttribute(QStringLiteral("viewBox")) && !m.hasAttribute(QStringLiteral("orient")))
            markers.insert(m.attribute(QStringLiteral("id")), m);
    }
    const QDomNodeList paths = doc.elementsByTagName(QStringLiteral("path"));
    QList<QDomElement> users;
    for (int i = 0; i < paths.size(); ++i) {
        const QDomElement p = paths.at(i).toElement();
        if (p.hasAttribute(QStringLiteral("marker-mid")))
            users.append(p);
    }
    for (QDomElement& path : users) {
        static const QRegularExpression url(QStringLiteral("^url\\(#([^)]+)\\)$"));
        const auto ref = url.match(path.attribute(QStringLiteral("marker-mid")).trimmed());
        const QList<QPointF> corners = pathVertices(path.attribute(QStringLiteral("d")));
        if (!ref.hasMatch() || !markers.contains(ref.captured(1)) || corners.size() < 3)
            continue;
        const QDomElement marker = markers.value(ref.captured(1));
        const QPointF origin(marker.attribute(QStringLiteral("refX")).toDouble(),
                             marker.attribute(QStringLiteral("refY")).toDouble());
        QDomElement group = doc.createElement(QStringLiteral("g"));
        for (qsizetype i = 1; i + 1 < corners.size(); ++i) {
            QDomElement stamp = doc.createElement(QStringLiteral("g"));
            const QPointF at = corners[i] - origin;
            stamp.setAttribute(QStringLiteral("transform"),
                               QStringLiteral("translate(%1 %2)").arg(at.x()).arg(at.y()));
            for (QDomNode n = marker.firstChild(); !n.isNull(); n = n.nextSibling())
                stamp.appendChild(n.cloneNode(true));
            group.appendChild(stamp);
        }
        path.parentNode().replaceChild(group, path);
    }
    // Left in place, the renderer would draw a marker's content once more, at the origin.
    for (QDomElement& m : markers) m.parentNode().removeChild(m);
    return doc.toByteArray();
}

QImage render(QSvgRenderer& svg, const Job& job) {
    QImage image(job.size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        svg.render(&p, QRectF(QPointF(0, 0), QSizeF(job.size)));
    }
    if (!job.circle)
        return image;

    // An antialiased round cut: the flat picture becomes the brush of a filled circle.
    QImage round(job.size, QImage::Format_ARGB32_Premultiplied);
    round.fill(Qt::transparent);
    QPainter p(&round);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QBrush(image));
    const int side = qMin(job.size.width(), job.size.height());
    p.drawEllipse(
        QRectF((job.size.width() - side) / 2.0, (job.size.height() - side) / 2.0, side, side));
    return round;
}

bool runJob(const Job& job) {
    QFile file(job.source);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot open %1").arg(job.source));
    g_rendererMessages.clear();
    QSvgRenderer svg(expandMidMarkers(file.readAll()));
    if (!svg.isValid())
        return fail(QStringLiteral("cannot read %1").arg(job.source));
    const QImage image = render(svg, job);
    if (!g_rendererMessages.isEmpty()) {
        std::fprintf(stderr, "talvo_render_assets: %s: %d renderer warning(s), first: %s\n",
                     qPrintable(job.source), int(g_rendererMessages.size()),
                     qPrintable(g_rendererMessages.first()));
    }
    if (!QDir().mkpath(QFileInfo(job.output).absolutePath()))
        return fail(QStringLiteral("cannot create the folder of %1").arg(job.output));
    QImageWriter writer(job.output);
    // WebP at 100 is lossless: pixel art and flag stripes keep hard edges, and the files stay
    // small anyway. (For PNG the same number would mean "no compression".)
    if (writer.format() == "webp")
        writer.setQuality(100);
    if (!writer.write(image))
        return fail(QStringLiteral("cannot write %1: %2").arg(job.output, writer.errorString()));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // No display is needed (or present on a build machine).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Before the application object, whose start-up notes about the environment are no news.
    qInstallMessageHandler(collectMessage);
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        fail(QStringLiteral("usage: talvo_render_assets MANIFEST"));
        return 2;
    }
    // A missing image plug-in would otherwise surface only as an empty picture at run time.
    const QList<QByteArray> formats = QImageWriter::supportedImageFormats();
    for (const char* needed : {"webp", "png", "ico"}) {
        if (!formats.contains(needed)) {
            fail(QStringLiteral("Qt has no %1 image writer (Debian: qt6-image-formats-plugins)")
                     .arg(QLatin1String(needed)));
            return 1;
        }
    }
    QFile manifest(QString::fromLocal8Bit(argv[1]));
    if (!manifest.open(QIODevice::ReadOnly | QIODevice::Text)) {
        fail(QStringLiteral("cannot open %1").arg(manifest.fileName()));
        return 1;
    }
    QTextStream in(&manifest);
    int lineNumber = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        ++lineNumber;
        if (line.isEmpty())
            continue;
        Job job;
        if (!parseLine(line, job)) {
            fail(QStringLiteral("%1:%2: bad line").arg(manifest.fileName()).arg(lineNumber));
            return 1;
        }
        if (!runJob(job))
            return 1;
    }
    return 0;
}
