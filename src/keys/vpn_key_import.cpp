#include "keys/vpn_key_import.h"

#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>
#include <QUuid>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <random>

#include "core/deployment_settings.h"
#include "core/service_domains.h"
#include "platform/bounded_http.h"
#include "platform/http_client.h"
#include "platform/worker.h"

namespace {

const QString linkScheme = QStringLiteral("vless://");
const QString subscriptionScheme = QStringLiteral("https://");

QString newUuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The servers' tags of one import: random (version 4) UUIDs like newUuid's, drawn from a
// generator seeded once from the system's. The system's generator costs a hardware or kernel
// draw per call, and an import may tag ten thousand servers. Tags only need to differ.
class ServerTags {
public:
    ServerTags() {
        std::array<quint32, 8> seed;
        QRandomGenerator::system()->fillRange(seed.data(), seed.size());
        std::seed_seq sequence(seed.begin(), seed.end());
        _random.seed(sequence);
    }

    QString next() {
        const quint64 high = _random();
        const quint64 low = _random();
        // As QUuid writes it: lower-case hex in groups of 8-4-4-4-12, version 4 in the third
        // group's first digit, the variant (binary 10) in the fourth's first two bits.
        const quint64 versioned = (high & ~quint64(0xf000)) | 0x4000;
        const quint64 variant = (low & ~(quint64(0xc) << 60)) | (quint64(0x8) << 60);
        QString text(36, Qt::Uninitialized);
        char16_t* out = reinterpret_cast<char16_t*>(text.data());
        const auto hex = [&out](quint64 bits, int digits) {
            for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
                *out++ = u"0123456789abcdef"[(bits >> shift) & 0xf];
            }
        };
        hex(versioned >> 32, 8);
        *out++ = u'-';
        hex(versioned >> 16, 4);
        *out++ = u'-';
        hex(versioned, 4);
        *out++ = u'-';
        hex(variant >> 48, 4);
        *out++ = u'-';
        hex(variant, 12);
        return text;
    }

private:
    std::mt19937_64 _random;
};

// Strict base64 with padding, standard or URL-safe alphabet, then strict UTF-8. Qt's decoder
// with AbortOnBase64DecodingErrors rejects line breaks, padding inside the text, a missing
// padding and characters outside its alphabet; the length rule and the merge of the two
// alphabets (a block may use either) are the only rules added here.
std::optional<QString> decodeBase64Text(const QString& content) {
    if (content.size() % 4 != 0) {
        return std::nullopt;
    }
    // Only Latin-1 letters survive toLatin1 unchanged; checked here without a second copy.
    bool beyondLatin1 = false;
    for (const QChar c : content) {
        beyondLatin1 |= c.unicode() > 0xff;
    }
    if (beyondLatin1) {
        return std::nullopt;
    }
    QByteArray encoded = content.toLatin1();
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

// Every match of "vless://[^\r\n]+", left to right, handed to `take` as it is found: a list of
// ten thousand links would only be read once.
template <typename Take>
void forEachLink(const QString& content, Take take) {
    const qsizetype size = content.size();
    qsizetype from = 0;
    for (;;) {
        // A list has a link a line: the next one mostly starts right after the line breaks that
        // end the last, where nothing else can start one. Only otherwise is the rest searched.
        qsizetype start = from;
        while (start < size && (content[start] == u'\n' || content[start] == u'\r')) {
            ++start;
        }
        if (!QStringView(content).sliced(start).startsWith(linkScheme)) {
            start = content.indexOf(linkScheme, from);
            if (start < 0) {
                break;
            }
        }
        // The line's end by two vectorised searches rather than a look at every letter.
        const qsizetype after = start + linkScheme.size();
        qsizetype end = content.indexOf(u'\n', after);
        if (end < 0) {
            end = size;
        }
        if (const qsizetype cr = QStringView(content).first(end).indexOf(u'\r', after); cr >= 0) {
            end = cr;
        }
        if (end == after) {
            from = start + 1;
            continue;
        }
        take(content.mid(start, end - start));
        from = end;
    }
}

QString decodeEscapedFormValue(QStringView part) {
    QByteArray bytes = part.toUtf8();
    bytes.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
}

// The servers of one subscription mostly repeat their parameters and title tags (type,
// fingerprint, flow, often the public key): a value equal to the previous server's shares that
// server's text instead of holding a copy of its own.
template <size_t N>
struct RepeatedValues {
    std::array<QString, N> parameters;
    QStringList tags;
};

// The query parameters named in `names`, read as form data: "+" is a space, escapes are UTF-8,
// the last value of a repeated name counts, a name without "=" has the empty value. Only the
// values asked for are decoded, once each: an import may read ten thousand queries.
template <size_t N>
std::array<std::optional<QString>, N> formParameters(QStringView query,
                                                     const std::array<QStringView, N>& names,
                                                     RepeatedValues<N>& repeated,
                                                     bool mayNeedDecoding) {
    struct Raw {
        QStringView text;
        bool escaped = false;
    };
    std::array<std::optional<Raw>, N> raw;
    const auto take = [&](QStringView name, std::optional<Raw> value) {
        for (size_t i = 0; i < N; ++i) {
            // Short names: compared in place rather than through a call per candidate.
            if (name.size() == names[i].size() &&
                std::equal(name.begin(), name.end(), names[i].begin())) {
                raw[i] = value ? *value : Raw{QStringView(u""), false};
            }
        }
    };
    const char16_t* const letters = query.utf16();
    const qsizetype size = query.size();
    // One pass over the query finds each pair, its "=" and, when `mayNeedDecoding`, whether its
    // name or value needs decoding, instead of a pass for each. A part reads as it is written
    // unless it holds a "+", an escape or a surrogate (which UTF-8 would mend).
    const auto readPairs = [&]<bool mayNeedDecoding>() {
        QString decodedName;
        for (qsizetype start = 0; start <= size;) {
            qsizetype eq = -1;
            bool nameEscaped = false;
            bool valueEscaped = false;
            qsizetype end = start;
            if constexpr (mayNeedDecoding) {
                for (; end < size; ++end) {
                    const char16_t u = letters[end];
                    if (u == u'&') {
                        break;
                    }
                    if (u == u'=' && eq < 0) {
                        eq = end;
                        continue;
                    }
                    const bool special = (u == u'%') | (u == u'+') | ((u & 0xf800) == 0xd800);
                    (eq < 0 ? nameEscaped : valueEscaped) |= special;
                }
            } else {
                // Nothing to look at but the separators: Qt's vectorised searches find them.
                end = query.indexOf(u'&', start);
                if (end < 0) {
                    end = size;
                }
                eq = QStringView(letters + start, end - start).indexOf(u'=');
                if (eq >= 0) {
                    eq += start;
                }
            }
            if (end > start) {
                const QStringView pair(letters + start, end - start);
                QStringView name = eq < 0 ? pair : pair.first(eq - start);
                if (nameEscaped) {
                    decodedName = decodeEscapedFormValue(name);
                    name = decodedName;
                }
                take(name, eq < 0 ? std::nullopt
                                  : std::optional(Raw{pair.sliced(eq - start + 1), valueEscaped}));
            }
            start = end + 1;
        }
    };
    // Most queries hold nothing to decode: those only need their "&" and "=" found.
    if (mayNeedDecoding) {
        readPairs.template operator()<true>();
    } else {
        readPairs.template operator()<false>();
    }
    std::array<std::optional<QString>, N> values;
    for (size_t i = 0; i < N; ++i) {
        if (!raw[i]) {
            continue;
        }
        QString& previous = repeated.parameters[i];
        const QStringView text = raw[i]->text;
        if (raw[i]->escaped) {
            previous = decodeEscapedFormValue(text);
        } else if (!(previous.size() == text.size() && previous == text)) {
            previous = text.toString();
        }
        values[i] = previous;
    }
    return values;
}

// The host and port of a link's address as QUrl reads them, for the plain form nearly every
// link has: "vless://USER@HOST:PORT" then a path, a query or nothing, with a user of unreserved
// ASCII letters, a host that is a dotted IPv4 address or a lower-case name of letters, digits
// and inner hyphens (no ACE label), and a port of one to five digits up to 65535. None for any
// other form, which QUrl then reads: parsing every link with QUrl was most of an import's time.
struct PlainAuthority {
    QString user;
    QString host;
    int port = -1;
    // Whether what follows the authority holds a "%" or a "+", which form data decodes.
    bool tailMayNeedDecoding = true;
};

bool isLowerAlnum(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isPlainHostName(QStringView host) {
    if (host.isEmpty() || host.size() > 253) {
        return false;
    }
    // One pass over the letters; a label is checked as a whole at the dot or the end after it.
    qsizetype labelStart = 0;
    bool labelNumeric = true;
    for (qsizetype i = 0;; ++i) {
        if (i == host.size() || host[i] == QLatin1Char('.')) {
            const QStringView label = host.sliced(labelStart, i - labelStart);
            if (label.isEmpty() || label.size() > 63 || !isLowerAlnum(label.front()) ||
                !isLowerAlnum(label.back())) {
                return false;
            }
            // "xn--" and the other reserved forms with hyphens in third and fourth place.
            if (label.size() >= 4 && label[2] == QLatin1Char('-') && label[3] == QLatin1Char('-')) {
                return false;
            }
            if (i == host.size()) {
                // A name ending in digits may be some form of address: QUrl decides those.
                return !labelNumeric;
            }
            labelStart = i + 1;
            labelNumeric = true;
            continue;
        }
        const QChar c = host[i];
        if (!isLowerAlnum(c) && c != QLatin1Char('-')) {
            return false;
        }
        labelNumeric = labelNumeric && isDigit(c);
    }
}

bool isPlainIpv4(QStringView host) {
    int parts = 0;
    for (const QStringView part : host.tokenize(QLatin1Char('.'))) {
        if (++parts > 4 || part.isEmpty() || part.size() > 3 ||
            (part.size() > 1 && part.front() == QLatin1Char('0'))) {
            return false;
        }
        for (const QChar c : part) {
            if (!isDigit(c)) {
                return false;
            }
        }
        if (part.toInt() > 255) {
            return false;
        }
    }
    return parts == 4;
}

// Whether a query may hold something form data decodes: an escape, a "+" or a letter beyond
// ASCII.
bool mayNeedFormDecoding(QStringView query) {
    return std::any_of(query.begin(), query.end(),
                       [](QChar c) { return c.unicode() >= 0x80 || c == u'%' || c == u'+'; });
}

struct PrintableScan {
    bool printable = false;
    // Only meaningful when printable.
    bool percentOrPlus = false;
};

// Whether every letter lies in "!".."~" and whether a "%" or a "+" is among them.
PrintableScan scanPrintableAscii(QStringView text) {
    PrintableScan scan;
    scan.printable = std::all_of(text.begin(), text.end(), [](QChar c) {
        return static_cast<char16_t>(c.unicode() - 0x21) < 0x5e;
    });
    scan.percentOrPlus = text.contains(u'%') || text.contains(u'+');
    return scan;
}

// `question` is where the address's first "?" stands, or -1.
std::optional<PlainAuthority> plainAuthority(QStringView address, qsizetype question) {
    if (!address.startsWith(linkScheme)) {
        return std::nullopt;
    }
    const QStringView afterScheme = address.mid(linkScheme.size());
    // The authority ends at the first "/" or "?" (a vectorised search for a "/" before the
    // "?").
    qsizetype end = question < 0 ? afterScheme.size() : question - linkScheme.size();
    if (const qsizetype slash = afterScheme.first(end).indexOf(u'/'); slash >= 0) {
        end = slash;
    }
    // QUrl mends what follows the authority; only characters it keeps as they are pass here.
    const PrintableScan tail = scanPrintableAscii(afterScheme.sliced(end));
    if (!tail.printable) {
        return std::nullopt;
    }
    const QStringView authority = afterScheme.left(end);
    // A second "@" would stand in the host or the port, whose checks below refuse it.
    const qsizetype at = authority.indexOf(u'@');
    if (at <= 0) {
        return std::nullopt;
    }
    for (const QChar c : authority.left(at)) {
        const bool unreserved = isLowerAlnum(c) ||
                                (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                                c == QLatin1Char('-') || c == QLatin1Char('.') ||
                                c == QLatin1Char('_') || c == QLatin1Char('~');
        if (!unreserved) {
            return std::nullopt;
        }
    }
    QStringView host = authority.mid(at + 1);
    PlainAuthority plain;
    plain.tailMayNeedDecoding = tail.percentOrPlus;
    if (const qsizetype colon = host.indexOf(u':'); colon >= 0) {
        const QStringView digits = host.mid(colon + 1);
        if (digits.isEmpty() || digits.size() > 5) {
            return std::nullopt;
        }
        for (const QChar c : digits) {
            if (!isDigit(c)) {
                return std::nullopt;
            }
        }
        plain.port = digits.toInt();
        if (plain.port > 65535) {
            return std::nullopt;
        }
        host = host.left(colon);
    }
    if (!isPlainHostName(host) && !isPlainIpv4(host)) {
        return std::nullopt;
    }
    plain.user = authority.left(at).toString();
    plain.host = host.toString();
    return plain;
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

QStringView firstDigitRun(QStringView text) {
    qsizetype start = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool digit = text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9');
        if (digit && start < 0) {
            start = i;
        } else if (!digit && start >= 0) {
            return text.mid(start, i - start);
        }
    }
    return start < 0 ? QStringView() : text.mid(start);
}

// Every match of "\[([^\]]*)\]": the text between a "[" and the first "]" after it.
QStringList bracketTags(QStringView title, QStringList& previous) {
    QVarLengthArray<QStringView, 4> tags;
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = title.indexOf(u'[', from);
        if (open < 0) {
            break;
        }
        const qsizetype close = title.indexOf(u']', open + 1);
        if (close < 0) {
            break;
        }
        const QStringView tag = title.mid(open + 1, close - open - 1).trimmed();
        if (!tag.isEmpty()) {
            tags.append(tag);
        }
        from = close + 1;
    }
    const bool same = std::equal(tags.begin(), tags.end(), previous.begin(), previous.end(),
                                 [](QStringView a, const QString& b) { return a == b; });
    if (!same) {
        previous.clear();
        for (const QStringView tag : tags) {
            previous.append(tag.toString());
        }
    }
    return previous;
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

QCoro::Task<std::shared_ptr<VpnKeyNew>> VpnKeyImport::extractFrom(QString text) const {
    // Copied now: the importer may be gone by the time the fetch is over.
    const Config config = _config;
    if (text.size() < subscriptionScheme.size()) {
        co_return std::shared_ptr<VpnKeyNew>();
    }
    if (!text.startsWith(subscriptionScheme)) {
        co_return co_await _keyFromContentOffThread(text, std::nullopt, config.defaultSni);
    }
    const std::optional<QString> content = co_await _fetchSubscription(text, config);
    if (!content) {
        co_return std::shared_ptr<VpnKeyNew>();
    }
    co_return co_await _keyFromContentOffThread(*content, text, config.defaultSni);
}

QCoro::Task<std::shared_ptr<VpnKeyNew>> VpnKeyImport::_keyFromContentOffThread(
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
            co_await BoundedHttp::sendWithFreshClient(HttpRequest(url), "GET", {}, limits);
        co_return result ? std::optional<BoundedHttp::Answer>(result.value()) : std::nullopt;
    };

    const QUrl url(link);
    if (!url.isValid()) {
        co_return std::nullopt;
    }
    std::optional<BoundedHttp::Answer> answer;
    // The service's links are fetched only at its mirrors, never at the link's own host. A
    // deployment without mirrors (a user's own, for a key of another provider) has no domain
    // list either, so every link would count as the service's and none could be fetched.
    if (isTalvoKey(link) && !config.subscriptionMirrorHosts.isEmpty()) {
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

namespace {

constexpr std::array<QStringView, 7> linkParameters{u"pbk",  u"sid",  u"fp",  u"type",
                                                    u"flow", u"mode", u"path"};
using LinkRepeats = RepeatedValues<linkParameters.size()>;

std::shared_ptr<VlessStaticNew> parseStaticLink(QString link, LinkRepeats& repeated,
                                                ServerTags& tags) {
    const qsizetype hash = link.indexOf(u'#');
    const QStringView titlePart = hash < 0 ? QStringView() : QStringView(link).mid(hash + 1);
    const QStringView address = hash < 0 ? QStringView(link) : QStringView(link).left(hash);

    // Every member has its own initialiser: nothing to zero first.
    auto server = std::make_shared_for_overwrite<VlessStaticNew>();
    server->location = VlessLocations::lastNamedIn(titlePart);
    if (server->location) {
        const QString& location = VlessLocations::location(*server->location);
        const QStringView digits = firstDigitRun(titlePart);
        if (digits.isEmpty()) {
            server->title = location;
        } else {
            // Written in place into one allocation of the final size.
            server->title = QString(location.size() + 1 + digits.size(), Qt::Uninitialized);
            QChar* out = server->title.data();
            out = std::copy(location.begin(), location.end(), out);
            *out++ = QLatin1Char(' ');
            std::copy(digits.begin(), digits.end(), out);
        }
    } else {
        server->title = titlePart.toString();
    }
    server->tags = bracketTags(titlePart, repeated.tags);

    const qsizetype question = address.indexOf(u'?');
    std::optional<PlainAuthority> authority = plainAuthority(address, question);
    if (!authority) {
        const QUrl url(address.toString());
        if (!url.isValid() || !portFits(address)) {
            return nullptr;
        }
        authority = PlainAuthority{rawUserInfo(address), url.host(), url.port()};
    }
    const QStringView query = question < 0 ? QStringView() : address.mid(question + 1);
    auto [publicKey, shortId, fingerprint, type, flow, mode, path] =
        formParameters(query, linkParameters, repeated,
                       authority->tailMayNeedDecoding && mayNeedFormDecoding(query));
    if (!publicKey || !shortId || !fingerprint || !type) {
        return nullptr;
    }
    if (*type == QLatin1String("tcp")) {
        server->flow = std::move(flow);
        if (!server->flow) {
            return nullptr;
        }
    } else if (*type == QLatin1String("xhttp")) {
        if (!mode || !path) {
            return nullptr;
        }
        server->xhttpParams = XhttpParams{*mode, *path};
    }

    // The views into the link stay valid: the server takes its buffer over.
    server->staticLink = std::move(link);
    server->tag = tags.next();
    server->address = std::move(authority->host);
    server->port = std::max(authority->port, 0);
    server->uuid = std::move(authority->user);
    server->publicKey = std::move(*publicKey);
    server->shortId = std::move(*shortId);
    server->fingerprint = std::move(*fingerprint);
    server->type = std::move(*type);
    return server;
}

}  // namespace

std::shared_ptr<VlessStaticNew> VpnKeyImport::fromStaticLink(const QString& link) {
    LinkRepeats repeated;
    ServerTags tags;
    return parseStaticLink(link, repeated, tags);
}

std::shared_ptr<VpnKeyNew> VpnKeyImport::keyFromContent(const QString& content,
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
    std::optional<QString> firstLink;
    auto key = std::make_shared<VpnKeyNew>();
    LinkRepeats repeated;
    ServerTags tags;
    forEachLink(text, [&](QString link) {
        if (!firstLink) {
            firstLink = link;
        }
        if (auto server = parseStaticLink(std::move(link), repeated, tags)) {
            key->vlessStatics.append(std::move(server));
        }
    });
    if (!firstLink) {
        return nullptr;
    }
    // Taken from the raw first link without its "#" part: the value ends at the next "&" or
    // where the title begins (a server name followed by "#" and the title is no server name
    // that a server would answer to). Not a shared static: this may run on a worker thread.
    const QRegularExpression sniPattern(QStringLiteral("sni=([^&]+)"));
    const qsizetype title = firstLink->indexOf(QLatin1Char('#'));
    const QRegularExpressionMatch sni =
        sniPattern.match(title < 0 ? *firstLink : firstLink->left(title));

    if (key->vlessStatics.isEmpty()) {
        return nullptr;
    }
    key->id = newUuid();
    key->subscriptionLink = std::move(subscriptionLink);
    key->overrideSni = sni.hasMatch() ? sni.captured(1) : defaultSni;
    return key;
}
