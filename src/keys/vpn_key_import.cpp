#include "keys/vpn_key_import.h"

#include <QHash>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QThread>
#include <QUrl>
#include <QUuid>

#include "core/deployment_settings.h"
#include "core/service_domains.h"
#include "platform/bounded_http.h"
#include "platform/worker.h"

namespace {

const QString linkScheme = QStringLiteral("vless://");
const QString subscriptionScheme = QStringLiteral("https://");

QString newUuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Strict base64 with padding, standard or URL-safe alphabet, then strict UTF-8. Qt's decoder
// with AbortOnBase64DecodingErrors rejects line breaks, padding inside the text, a missing
// padding and characters outside its alphabet; the length rule and the merge of the two
// alphabets (a block may use either) are the only rules added here.
std::optional<QString> decodeBase64Text(const QString& content) {
    if (content.size() % 4 != 0) {
        return std::nullopt;
    }
    QByteArray encoded = content.toLatin1();
    if (QString::fromLatin1(encoded) != content) {
        return std::nullopt;
    }
    encoded.replace('-', '+').replace('_', '/');
    const QByteArray::FromBase64Result bytes = QByteArray::fromBase64Encoding(
        encoded, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes) {
        return std::nullopt;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(*bytes);
    if (utf8.hasError()) {
        return std::nullopt;
    }
    return text;
}

// Every match of "vless://[^\r\n]+", left to right.
QStringList findLinks(const QString& content) {
    QStringList links;
    const qsizetype size = content.size();
    qsizetype from = 0;
    for (;;) {
        const qsizetype start = content.indexOf(linkScheme, from);
        if (start < 0) {
            break;
        }
        qsizetype end = start + linkScheme.size();
        while (end < size && content.at(end) != QLatin1Char('\r') &&
               content.at(end) != QLatin1Char('\n')) {
            ++end;
        }
        if (end == start + linkScheme.size()) {
            from = start + 1;
            continue;
        }
        links.append(content.mid(start, end - start));
        from = end;
    }
    return links;
}

// Query parameters read as form data: "+" is a space, escapes are UTF-8, the last value of a
// repeated name counts, a name without "=" has the empty value.
QHash<QString, QString> formParameters(QStringView query) {
    const auto decode = [](QStringView part) {
        QByteArray bytes = part.toUtf8();
        bytes.replace('+', ' ');
        return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
    };
    QHash<QString, QString> params;
    for (const QStringView pair : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        if (eq < 0) {
            params.insert(decode(pair), QString());
        } else {
            params.insert(decode(pair.left(eq)), decode(pair.mid(eq + 1)));
        }
    }
    return params;
}

// The user-info part exactly as written: what stands before the at sign of the authority.
QString rawUserInfo(QStringView link) {
    const qsizetype schemeEnd = link.indexOf(u"://");
    if (schemeEnd < 0) {
        return QString();
    }
    QStringView authority = link.mid(schemeEnd + 3);
    for (qsizetype i = 0; i < authority.size(); ++i) {
        const QChar c = authority.at(i);
        if (c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#')) {
            authority = authority.left(i);
            break;
        }
    }
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    return at < 0 ? QString() : authority.left(at).toString();
}

QString firstDigitRun(QStringView text) {
    qsizetype start = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool digit = text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9');
        if (digit && start < 0) {
            start = i;
        } else if (!digit && start >= 0) {
            return text.mid(start, i - start).toString();
        }
    }
    return start < 0 ? QString() : text.mid(start).toString();
}

// Every match of "\[([^\]]*)\]": the text between a "[" and the first "]" after it.
QStringList bracketTags(QStringView title) {
    QStringList tags;
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = title.indexOf(QLatin1Char('['), from);
        if (open < 0) {
            break;
        }
        const qsizetype close = title.indexOf(QLatin1Char(']'), open + 1);
        if (close < 0) {
            break;
        }
        const QString tag = title.mid(open + 1, close - open - 1).trimmed().toString();
        if (!tag.isEmpty()) {
            tags.append(tag);
        }
        from = close + 1;
    }
    return tags;
}

// QUrl reads the port's digits into a 64-bit number that wraps (":18446744073709552059" comes
// out as 443), so the written digits are checked here: a number past 65535 is no port.
bool portFits(QStringView address) {
    QStringView authority = address.mid(address.indexOf(QLatin1String("://")) + 3);
    for (qsizetype i = 0; i < authority.size(); ++i) {
        const QChar c = authority.at(i);
        if (c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#')) {
            authority = authority.left(i);
            break;
        }
    }
    authority = authority.mid(authority.lastIndexOf(QLatin1Char('@')) + 1);
    if (authority.startsWith(QLatin1Char('['))) {
        const qsizetype close = authority.indexOf(QLatin1Char(']'));
        authority = close < 0 ? QStringView() : authority.mid(close + 1);
    }
    const qsizetype colon = authority.indexOf(QLatin1Char(':'));
    if (colon < 0) {
        return true;
    }
    const QStringView digits = authority.mid(colon + 1);
    // Only the length matters here: whatever else is wrong with the port, QUrl refuses it.
    qsizetype significant = 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return true;
        }
        if (significant > 0 || c != QLatin1Char('0')) {
            ++significant;
        }
    }
    return significant <= 5 && digits.toUInt() <= 65535;
}

}  // namespace

VpnKeyImport::Config VpnKeyImport::configFrom(const DeploymentSettings& settings) {
    Config config;
    config.subscriptionMirrorHosts = settings.subscriptionMirrorHosts;
    config.defaultSni = settings.defaultSni.value_or(QString());
    return config;
}

VpnKeyImport::VpnKeyImport(Config config) : _config(std::move(config)) {}

bool VpnKeyImport::isTalvoKey(const QString& text) {
    const QStringList& domains = ServiceDomains::domains;
    if (domains.isEmpty()) {
        return true;
    }
    for (const QString& domain : domains) {
        if (text.contains(domain)) {
            return true;
        }
    }
    return false;
}

QCoro::Task<VpnKeyPtr> VpnKeyImport::extractFrom(QString text) const {
    // Copied now: the importer may be gone by the time the fetch is over.
    const Config config = _config;
    if (text.size() < subscriptionScheme.size()) {
        co_return VpnKeyPtr();
    }
    if (!text.startsWith(subscriptionScheme)) {
        co_return co_await _keyFromContentOffThread(text, std::nullopt, config.defaultSni);
    }
    const std::optional<QString> content = co_await _fetchSubscription(text, config);
    if (!content) {
        co_return VpnKeyPtr();
    }
    co_return co_await _keyFromContentOffThread(*content, text, config.defaultSni);
}

QCoro::Task<VpnKeyPtr> VpnKeyImport::_keyFromContentOffThread(
    QString content, std::optional<QString> subscriptionLink, QString defaultSni) {
    if (content.size() < workerThreshold) {
        co_return keyFromContent(content, std::move(subscriptionLink), defaultSni);
    }
    // The worker gets copies of its own.
    auto parse = [content, subscriptionLink, defaultSni] {
        return keyFromContent(content, subscriptionLink, defaultSni);
    };
    co_return co_await Worker::run(std::move(parse));
}

QCoro::Task<std::optional<QString>> VpnKeyImport::_fetchSubscription(QString link, Config config) {
    BoundedHttp::Limits limits;
    limits.whole = config.fetchLimit;
    const auto fetch = [&limits](QUrl url) -> QCoro::Task<std::optional<BoundedHttp::Answer>> {
        auto result =
            co_await BoundedHttp::sendWithFreshClient(QNetworkRequest(url), "GET", {}, limits);
        co_return result ? std::optional<BoundedHttp::Answer>(result.value()) : std::nullopt;
    };

    const QUrl url(link);
    if (!url.isValid()) {
        co_return std::nullopt;
    }
    std::optional<BoundedHttp::Answer> answer;
    if (isTalvoKey(link)) {
        // The service's links are fetched only at its mirrors, never at the link's own host.
        for (const QString& host : config.subscriptionMirrorHosts) {
            QUrl mirrored = url;
            mirrored.setHost(host);
            if (!mirrored.isValid()) {
                continue;
            }
            auto attempt = co_await fetch(mirrored);
            if (attempt && attempt->status >= 200 && attempt->status <= 299) {
                answer = std::move(attempt);
                break;
            }
        }
    } else {
        answer = co_await fetch(url);
    }
    if (!answer || answer->status != 200) {
        co_return std::nullopt;
    }
    co_return QString::fromUtf8(answer->body);
}

VpnKeyPtr VpnKeyImport::keyFromContent(const QString& content,
                                       std::optional<QString> subscriptionLink,
                                       const QString& defaultSni) {
    QString text = content;
    if (!text.contains(linkScheme)) {
        auto decoded = decodeBase64Text(text);
        if (!decoded || !decoded->contains(linkScheme)) {
            return nullptr;
        }
        text = std::move(*decoded);
    }
    const QStringList links = findLinks(text);
    if (links.isEmpty()) {
        return nullptr;
    }

    // Taken from the raw first link: nothing but "&" ends the value, not even a "#". Not a
    // shared static: this may run on a worker thread.
    const QRegularExpression sniPattern(QStringLiteral("sni=([^&]+)"));
    const QRegularExpressionMatch sni = sniPattern.match(links.first());

    auto key = std::make_shared<VpnKeyNew>();
    key->vlessStatics.reserve(links.size());
    for (const QString& link : links) {
        if (auto server = fromStaticLink(link)) {
            key->vlessStatics.append(std::move(server));
        }
    }
    if (key->vlessStatics.isEmpty()) {
        return nullptr;
    }
    key->id = newUuid();
    key->subscriptionLink = std::move(subscriptionLink);
    key->overrideSni = sni.hasMatch() ? sni.captured(1) : defaultSni;
    return key;
}

VlessStaticPtr VpnKeyImport::fromStaticLink(const QString& link) {
    const qsizetype hash = link.indexOf(QLatin1Char('#'));
    const QStringView titlePart = hash < 0 ? QStringView() : QStringView(link).mid(hash + 1);
    const QStringView address = hash < 0 ? QStringView(link) : QStringView(link).left(hash);

    auto server = std::make_shared<VlessStaticNew>();
    // The country furthest down the table wins.
    for (const VlessLocationNew location : VlessLocations::all()) {
        if (titlePart.contains(VlessLocations::location(location))) {
            server->location = location;
        }
    }
    if (server->location) {
        server->title = VlessLocations::location(*server->location);
        const QString digits = firstDigitRun(titlePart);
        if (!digits.isEmpty()) {
            server->title += QLatin1Char(' ') + digits;
        }
    } else {
        server->title = titlePart.toString();
    }
    server->tags = bracketTags(titlePart);

    const QUrl url(address.toString());
    if (!url.isValid() || !portFits(address)) {
        return nullptr;
    }
    const qsizetype question = address.indexOf(QLatin1Char('?'));
    const auto params = formParameters(question < 0 ? QStringView() : address.mid(question + 1));
    const auto required = [&params](const char* name) -> std::optional<QString> {
        auto it = params.constFind(QLatin1String(name));
        if (it == params.constEnd()) {
            return std::nullopt;
        }
        return *it;
    };

    const auto publicKey = required("pbk");
    const auto shortId = required("sid");
    const auto fingerprint = required("fp");
    const auto type = required("type");
    if (!publicKey || !shortId || !fingerprint || !type) {
        return nullptr;
    }
    if (*type == QLatin1String("tcp")) {
        server->flow = required("flow");
        if (!server->flow) {
            return nullptr;
        }
    } else if (*type == QLatin1String("xhttp")) {
        const auto mode = required("mode");
        const auto path = required("path");
        if (!mode || !path) {
            return nullptr;
        }
        server->xhttpParams = XhttpParams{*mode, *path};
    }

    server->staticLink = link;
    server->tag = newUuid();
    server->address = url.host();
    server->port = std::max(url.port(), 0);
    server->uuid = rawUserInfo(address);
    server->publicKey = *publicKey;
    server->shortId = *shortId;
    server->fingerprint = *fingerprint;
    server->type = *type;
    return server;
}
