/*
 * Turns pasted text, share links and subscription addresses into VPN keys and checks every field
 * that comes out. The link tests call the static parser directly. The fixture's tests mostly go
 * through extractFrom, a coroutine that is waited for here, so parsing, base64 decoding and
 * fetching run as one path. Fetches go to a local HTTPS server that answers by Host header and
 * records each host asked, which shows whether a mirror or the link's own host was used. The
 * domain list is shared by the whole process and decides that route, so it has to be set before
 * each extraction.
 */
#include <gtest/gtest.h>

#include <QSet>
#include <QUrl>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include "backend/allowed_domains.h"
#include "core/deployment_settings.h"
#include "fakes/fake_http_server.h"
#include "fakes/test_tls.h"
#include "keys/vpn_key_import.h"
#include "support/vless_link.h"

using namespace std::chrono_literals;

namespace {

// The sni a key is expected to get when its first link carries none; importer() hands it to the
// configuration.
const QString defaultSni = QStringLiteral("default.example");

// The link has no sni of its own, so a test that needs one passes it in `extra`, written with its
// leading "&", as in "&sni=a.example".
QString tcpLink(const QString& title = QStringLiteral("Finland 1"), const QString& extra = {}) {
    return VlessLink{.sni = QString(), .more = extra, .title = title}.text();
}

// Padding is kept unless the options drop it; the rejection cases damage this well-formed text
// afterwards.
QString base64(const QString& text,
               QByteArray::Base64Options options = QByteArray::Base64Encoding) {
    return QString::fromLatin1(text.toUtf8().toBase64(options));
}

// QUuid reads several spellings, so parsing alone would let too much through. The length of 36 (32
// digits and 4 hyphens) and the comparison with the text written back admit only the lower-case
// form without braces.
bool isUuid4(const QString& text) {
    const QUuid uuid(text);
    return text.size() == 36 && !uuid.isNull() && uuid.version() == QUuid::Random &&
           uuid.variant() == QUuid::DCE && text == uuid.toString(QUuid::WithoutBraces);
}

class VpnKeyImportTest : public testing::Test {
protected:
    void SetUp() override {
        // A list left by an earlier test in this process would change which links count as the
        // service's own.
        AllowedDomains::domains.clear();
        TestTls::trustInThisProcess();
    }
    // Runs after a failed ASSERT too, so a test that stops halfway does not pass its domains on to
    // the next one.
    void TearDown() override { AllowedDomains::domains.clear(); }

    // The list is taken by value and moved into the configuration. Without an argument there are
    // no mirrors, and a link is then fetched at its own host.
    static VpnKeyImport importer(QStringList mirrors = {}) {
        VpnKeyImport::Config config;
        config.subscriptionMirrorHosts = std::move(mirrors);
        config.defaultSni = defaultSni;
        // Keeps the hanging cases short. The limit has to count for each mirror apart: after a
        // first mirror has used up its 400 ms, the second is still expected to deliver the key.
        config.fetchLimit = 400ms;
        return VpnKeyImport(config);
    }

    // Runs the event loop until the coroutine has finished, so the references to the importer and
    // the text stay valid for the whole extraction, even when the caller passes temporaries.
    static VpnKeyPtr extract(const VpnKeyImport& import, const QString& text) {
        return QCoro::waitFor(import.extractFrom(text));
    }
};

}  // namespace

// The rows fix the reading rules: the host is lower-cased and loses its IPv6 brackets, the user
// part stays as written ("u%401"), and parameters are decoded as form data, so "chrome+x" reads
// "chrome x". A pair splits at its first "=", so "sid=S=T" gives "S=T", and an escaped name counts
// as the plain one: "%70bk" is pbk.
TEST(VpnKeyImportLink, ServerFieldsFromTheLink) {
    const struct {
        const char* name;
        const char* link;
        const char* address;
        // A link without a port gives 0 rather than a default such as 443.
        int port;
        const char* uuid;
        const char* publicKey;
        const char* shortId;
        const char* fingerprint;
        const char* type;
        // Filled for tcp only. The xhttp and grpc rows carry a flow parameter as well, and it must
        // come out absent, not merely blank.
        std::optional<QString> flow;
        // Filled for xhttp only, from mode and path; the grpc row with both parameters must still
        // give none.
        std::optional<XhttpParams> xhttp;
    } cases[] = {
        {"tcp with flow",
         "vless://u-1@Srv.Example:443?type=tcp&pbk=P&sid=S&fp=chrome&flow=xtls-rprx-vision#x",
         "srv.example", 443, "u-1", "P", "S", "chrome", "tcp", QStringLiteral("xtls-rprx-vision"),
         std::nullopt},
        {"xhttp",
         "vless://"
         "u-1@h.example:8443?type=xhttp&pbk=P&sid=S&fp=fx&mode=auto&path=%2Fxh%20p&flow=ignored",
         "h.example", 8443, "u-1", "P", "S", "fx", "xhttp", std::nullopt,
         XhttpParams{QStringLiteral("auto"), QStringLiteral("/xh p")}},
        {"other type has no flow and no xhttp",
         "vless://u-1@h.example:1?type=grpc&pbk=P&sid=S&fp=fx&flow=f&mode=m&path=p", "h.example", 1,
         "u-1", "P", "S", "fx", "grpc", std::nullopt, std::nullopt},
        {"no port", "vless://u-1@h.example?type=grpc&pbk=P&sid=S&fp=fx", "h.example", 0, "u-1", "P",
         "S", "fx", "grpc", std::nullopt, std::nullopt},
        {"IPv6 host", "vless://u-1@[2001:DB8::1]:8443?type=grpc&pbk=P&sid=S&fp=fx", "2001:db8::1",
         8443, "u-1", "P", "S", "fx", "grpc", std::nullopt, std::nullopt},
        {"port with leading zeros", "vless://u-1@h.example:000065535?type=grpc&pbk=P&sid=S&fp=fx",
         "h.example", 65535, "u-1", "P", "S", "fx", "grpc", std::nullopt, std::nullopt},
        {"form decoding, last value, bare name",
         "vless://u%401@h.example:443?type=grpc&pbk=a%2Bb&fp=chrome+x&sid=one&sid=two&sid",
         "h.example", 443, "u%401", "a+b", "", "chrome x", "grpc", std::nullopt, std::nullopt},
        {"escaped name, empty pairs, \"=\" in a value",
         "vless://u-1@h.example:443?&&type=xhttp&%70bk=E&sid=S=T&fp=fx&&mode=auto&path=/a=b&=x&",
         "h.example", 443, "u-1", "E", "S=T", "fx", "xhttp", std::nullopt,
         XhttpParams{"auto", "/a=b"}},
    };
    for (const auto& c : cases) {
        const QString link = QString::fromUtf8(c.link);
        const VlessStaticPtr server = VpnKeyImport::fromStaticLink(link);
        // Stops the test here, because the checks below dereference the server.
        ASSERT_TRUE(server) << c.name;
        // The link is stored exactly as it was written, with the host's capitals and the escapes
        // that the parsed fields no longer show.
        EXPECT_EQ(server->staticLink, link) << c.name;
        EXPECT_TRUE(isUuid4(server->tag)) << c.name;
        EXPECT_EQ(server->address, QString::fromUtf8(c.address)) << c.name;
        EXPECT_EQ(server->port, c.port) << c.name;
        EXPECT_EQ(server->uuid, QString::fromUtf8(c.uuid)) << c.name;
        EXPECT_EQ(server->publicKey, QString::fromUtf8(c.publicKey)) << c.name;
        EXPECT_EQ(server->shortId, QString::fromUtf8(c.shortId)) << c.name;
        EXPECT_EQ(server->fingerprint, QString::fromUtf8(c.fingerprint)) << c.name;
        EXPECT_EQ(server->type, QString::fromUtf8(c.type)) << c.name;
        EXPECT_EQ(server->flow, c.flow) << c.name;
        EXPECT_EQ(server->xhttpParams, c.xhttp) << c.name;
    }
}

// An escape or a "+" is decoded at every place of a value, the last letters of the link
// included.
TEST(VpnKeyImportLink, AnEscapeOrAPlusIsDecodedWhereverItStands) {
    // Moves the escape one letter further each time, over nine offsets, so a decoder that scans
    // several letters at a time cannot miss it at one of them unnoticed. With a padding of 2,
    // "xx%41" must read "xxA".
    for (int padding = 0; padding < 9; ++padding) {
        // With `last`, pbk is the final parameter and the escape ends the link, so there is
        // nothing after it to read; otherwise "&type" follows.
        for (const bool last : {false, true}) {
            const QString before(padding, QLatin1Char('x'));
            // "%2B" must come out as a plus. If escapes were decoded before plus signs were turned
            // into spaces, it would end up as a space.
            for (const auto& [written, read] :
                 {std::pair{"%41", "A"}, std::pair{"+", " "}, std::pair{"%2B", "+"}}) {
                const QString value = before + QString::fromUtf8(written);
                const QString link =
                    last ? QStringLiteral("vless://u@h.example:1?type=grpc&sid=S&fp=f&pbk=") + value
                         : QStringLiteral("vless://u@h.example:1?pbk=") + value +
                               QStringLiteral("&type=grpc&sid=S&fp=f");
                const VlessStaticPtr server = VpnKeyImport::fromStaticLink(link);
                ASSERT_TRUE(server) << link.toStdString();
                EXPECT_EQ(server->publicKey, before + QString::fromUtf8(read))
                    << link.toStdString();
            }
        }
    }
}
// Apart from the fault it is named after, each link is complete, so the refusal can only come from
// that fault. The rows about ports and missing common parameters use grpc, which needs no flow.
// The large ports are chosen by what they would wrap to: 18446744073709552059 is 2^64 + 443 and
// 4294967739 is 2^32 + 443, both of which would look like port 443, while 2^64 itself would become
// 0, the value of a link without a port.
TEST(VpnKeyImportLink, LinksThatGiveNoServer) {
    const struct {
        const char* name;
        const char* link;
    } cases[] = {
        {"tcp without flow", "vless://u-1@h.example:443?type=tcp&pbk=P&sid=S&fp=chrome"},
        {"no pbk", "vless://u-1@h.example:443?type=grpc&sid=S&fp=chrome"},
        {"no sid", "vless://u-1@h.example:443?type=grpc&pbk=P&fp=chrome"},
        {"no fp", "vless://u-1@h.example:443?type=grpc&pbk=P&sid=S"},
        {"no type", "vless://u-1@h.example:443?pbk=P&sid=S&fp=chrome"},
        {"xhttp without path", "vless://u-1@h.example:443?type=xhttp&pbk=P&sid=S&fp=c&mode=auto"},
        {"xhttp without mode", "vless://u-1@h.example:443?type=xhttp&pbk=P&sid=S&fp=c&path=/"},
        {"port not a number", "vless://u-1@h.example:44x?type=grpc&pbk=P&sid=S&fp=chrome"},
        {"port out of range", "vless://u-1@h.example:70000?type=grpc&pbk=P&sid=S&fp=chrome"},
        // Past 2^64 the number must not wrap around to a small port.
        {"port 2^64 + 443",
         "vless://u-1@h.example:18446744073709552059?type=grpc&pbk=P&sid=S&fp=chrome"},
        {"port 2^64", "vless://u-1@h.example:18446744073709551616?type=grpc&pbk=P&sid=S&fp=c"},
        {"port 2^32 + 443", "vless://u-1@h.example:4294967739?type=grpc&pbk=P&sid=S&fp=c"},
        {"port 2^64 + 443 after an IPv6 host",
         "vless://u-1@[::1]:18446744073709552059?type=grpc&pbk=P&sid=S&fp=c"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(VpnKeyImport::fromStaticLink(QString::fromUtf8(c.link))) << c.name;
    }
}

// When a country is recognised, the title is rebuilt from its name and the first number in the
// text, even one inside a tag: "[Fast] [ 10G ] Finland" becomes "Finland 10". In both rows that
// name two countries the later one is taken. Names match by case, so "germany 5" finds nothing,
// and the title is not percent-decoded. Tags are trimmed, blank ones are dropped, and a tag runs
// from its first "[" to the next "]", so "[a[b]" gives "a[b".
TEST(VpnKeyImportLink, TitleLocationAndTags) {
    const struct {
        const char* titlePart;  // nullptr: the link has no "#"
        // Without a location the title must come through unchanged, brackets included.
        std::optional<VlessLocationNew> location;
        const char* title;
        QStringList tags;
    } cases[] = {
        {"Austria Germany 2", VlessLocationNew::germany, "Germany 2", {}},
        {"[Fast] [ 10G ] Finland", VlessLocationNew::finland, "Finland 10", {"Fast", "10G"}},
        {"Russia, United Kingdom 7 and 8", VlessLocationNew::unitedKingdom, "United Kingdom 7", {}},
        {"Czech", VlessLocationNew::czechRepublic, "Czech", {}},
        {"germany 5", std::nullopt, "germany 5", {}},
        {"Just a server", std::nullopt, "Just a server", {}},
        {"Ger%6Dany %5BFast%5D [x%20y]", std::nullopt, "Ger%6Dany %5BFast%5D [x%20y]", {"x%20y"}},
        {"[] [ ] [a[b] Japan", VlessLocationNew::japan, "Japan", {"a[b"}},
        {"", std::nullopt, "", {}},
        {nullptr, std::nullopt, "", {}},
    };
    for (const auto& c : cases) {
        QString link = QStringLiteral("vless://u@h.example:443?type=grpc&pbk=P&sid=S&fp=c");
        // A null part leaves the "#" out altogether, while an empty one still adds it; the two
        // forms must read alike.
        if (c.titlePart) {
            link += QLatin1Char('#') + QString::fromUtf8(c.titlePart);
        }
        const VlessStaticPtr server = VpnKeyImport::fromStaticLink(link);
        ASSERT_TRUE(server) << link.toStdString();
        EXPECT_EQ(server->location, c.location) << link.toStdString();
        EXPECT_EQ(server->title, QString::fromUtf8(c.title)) << link.toStdString();
        EXPECT_EQ(server->tags, c.tags) << link.toStdString();
    }
}

// Most links are read without QUrl; whatever form an address takes, the server must get the
// host and port QUrl gives it, and no server where QUrl refuses the address.
TEST(VpnKeyImportLink, AddressesReadAsQUrlReadsThem) {
    // The four lists are combined in full: 8 users, 26 hosts, 9 ports and 9 tails make 16,848
    // addresses. One more entry in any list therefore adds hundreds of addresses or more.
    const QStringList users{"u-1", "A.b_c~d", "", "u%401", "u:p", "u v", "a@b", "ü"};
    const QStringList hosts{
        "h.example", "a.b-c.example",   "-x.example",    "x-.example",   "xn--p1ai",
        "XN--P1AI",  "ab--c.example",   "ex..ample",     "example.",     ".example",
        "1.2.3.4",   "255.255.255.255", "256.1.1.1",     "01.2.3.4",     "1.2.3",
        "0x7f.1",    "1.example",       "example.1",     "a_b.example",  "Host.Example",
        "ü.example", "[::1]",           "[2001:DB8::1]", "h%41.example", "",
        "a b"};
    const QStringList ports{"",       ":",      ":443", ":0443",     ":65535",
                            ":65536", ":99999", ":4x",  ":000065535"};
    const QStringList tails{
        "?type=grpc&pbk=P&sid=S&fp=c", "/p[1]{2}|^`<>\"?type=grpc&pbk=P&sid=S&fp=c",
        "/%zz/%41?type=grpc&pbk=P&sid=S&fp=c&x=a b", "?type=grpc&pbk=P&sid=S&fp=c&x=\u00e9\u4e2d",
        // Letters QUrl mends (controls, DEL, a space) at different places of the query.
        "?type=grpc&pbk=P&sid=S&fp=c&x=\t", "?type=grpc&pbk=P&sid=S&fp=c\x7f",
        "?type=grpc&pbk=\x01P&sid=S&fp=c", "?type=grpc&pbk=P&sid=S&fp=c~",
        "?type=grpc&pbk=P&sid=S&fp=c&x=\U0001F600"};
    int compared = 0;
    for (const QString& user : users) {
        for (const QString& host : hosts) {
            for (const QString& port : ports) {
                for (const QString& tail : tails) {
                    // For an empty user the parity of the host's length decides whether a bare "@"
                    // is written, so both spellings occur without a further loop: "h.example" has
                    // 9 letters and gets none, "example." has 8 and becomes "@example.".
                    const QString authority =
                        (user.isEmpty() && host.size() % 2 ? QString() : user + u'@') + host + port;
                    const QString address = QStringLiteral("vless://") + authority + tail;
                    const QUrl url(address);
                    // The range is checked on the digits after the colon. ":4x" is no number,
                    // converts to 0 and passes here, which leaves its refusal to QUrl;
                    // ":000065535" is 65535 and stays in range.
                    const bool portInRange = port.size() < 2 || port.mid(1).toLongLong() <= 65535;
                    const VlessStaticPtr server = VpnKeyImport::fromStaticLink(address);
                    ASSERT_EQ(bool(server), url.isValid() && portInRange) << address.toStdString();
                    if (server) {
                        EXPECT_EQ(server->address, url.host()) << address.toStdString();
                        // QUrl reports a missing port as -1, while the server holds 0 for it.
                        EXPECT_EQ(server->port, std::max(url.port(), 0)) << address.toStdString();
                        // Counts only the addresses that gave a server, the ones whose host and
                        // port were really compared.
                        ++compared;
                    }
                }
            }
        }
    }
    // If both readers refused nearly everything, the loops would pass with hardly a host or port
    // compared.
    EXPECT_GT(compared, 1000);
}

// The servers of one block share the texts they have in common; none may take another's.
TEST(VpnKeyImportLink, ServersOfOneBlockKeepTheirOwnValues) {
    // Neighbouring links agree in some values and differ in others, so a text shared wrongly shows
    // up: the first two differ in sid, and the last two in path and in "Q%2B" against "Q+", which
    // read "Q+" and "Q ". The grpc link between the tcp and xhttp ones must inherit neither flow
    // nor path.
    const QString text = QStringLiteral(
        "vless://u1@a.example:1?type=tcp&pbk=P&sid=S&fp=chrome&flow=F#Germany 1 [Fast]\n"
        "vless://u2@b.example:2?type=tcp&pbk=P&sid=T&fp=chrome&flow=F#Germany 2 [Fast] [TV]\n"
        "vless://u3@c.example:3?type=grpc&pbk=Q%2B&sid=T&fp=firefox#Japan 3\n"
        "vless://u4@d.example:4?type=xhttp&pbk=Q%2B&sid=T&fp=firefox&mode=auto&path=/x#[TV]\n"
        "vless://u5@e.example:5?type=xhttp&pbk=Q+&sid=T&fp=firefox&mode=auto&path=/y#[TV]");
    const VpnKeyPtr key = VpnKeyImport::keyFromContent(text, std::nullopt, QString());
    ASSERT_TRUE(key);
    // The loop below indexes five servers, so a wrong count has to stop the test first.
    ASSERT_EQ(key->vlessStatics.size(), 5);
    const struct {
        const char* publicKey;
        const char* shortId;
        const char* fingerprint;
        const char* type;
        std::optional<QString> flow;
        QStringList tags;
        std::optional<XhttpParams> xhttp;
    } expected[] = {
        {"P", "S", "chrome", "tcp", "F", {"Fast"}, std::nullopt},
        {"P", "T", "chrome", "tcp", "F", {"Fast", "TV"}, std::nullopt},
        {"Q+", "T", "firefox", "grpc", std::nullopt, {}, std::nullopt},
        {"Q+", "T", "firefox", "xhttp", std::nullopt, {"TV"}, XhttpParams{"auto", "/x"}},
        {"Q ", "T", "firefox", "xhttp", std::nullopt, {"TV"}, XhttpParams{"auto", "/y"}},
    };
    for (int i = 0; i < 5; ++i) {
        const VlessStaticNew& server = *key->vlessStatics[i];
        // The users u1 to u5 also show that the servers keep the order of the links.
        EXPECT_EQ(server.uuid, QStringLiteral("u%1").arg(i + 1)) << i;
        EXPECT_EQ(server.publicKey, QString::fromUtf8(expected[i].publicKey)) << i;
        EXPECT_EQ(server.shortId, QString::fromUtf8(expected[i].shortId)) << i;
        EXPECT_EQ(server.fingerprint, QString::fromUtf8(expected[i].fingerprint)) << i;
        EXPECT_EQ(server.type, QString::fromUtf8(expected[i].type)) << i;
        EXPECT_EQ(server.flow, expected[i].flow) << i;
        EXPECT_EQ(server.tags, expected[i].tags) << i;
        EXPECT_EQ(server.xhttpParams, expected[i].xhttp) << i;
    }
}

// Each text goes through the whole import. Links are found line by line or inside other text, with
// LF, CRLF or a lone CR ending them, and broken ones are skipped as long as one good link remains.
// Base64 is accepted in either alphabet, but only unwrapped, correctly padded and holding UTF-8
// text with links.
TEST_F(VpnKeyImportTest, KeysFromPastedText) {
    const QString a = tcpLink(QStringLiteral("Finland 1"), QStringLiteral("&sni=a.example&x=1"));
    const QString b = tcpLink(QStringLiteral("Germany 2"), QStringLiteral("&sni=b.example"));
    // A tcp link without a flow gives no server, so it must vanish from a list of good links and
    // give no key when it stands alone.
    const QString broken =
        QStringLiteral("vless://u@h.example:443?type=tcp&pbk=P&sid=S&fp=c#No flow");
    const QString noSni = tcpLink(QStringLiteral("Japan 3"));
    // Here sni is the last parameter, so its value has to stop at the "#": "c.example", not
    // "c.example#Title".
    const QString sniLast =
        QStringLiteral("vless://u@h.example:443?type=grpc&pbk=P&sid=S&fp=c&sni=c.example#Title");
    // The "sni=" stands after the "#", where a plain search through the link would wrongly find
    // it.
    const QString sniInTitle =
        QStringLiteral("vless://u@h.example:443?type=grpc&pbk=P&sid=S&fp=c#Title sni=t.example");
    const struct {
        const char* name;
        QString text;
        QStringList links;  // empty: no key
        // Not compared in the rows that expect no key, because the loop leaves them early.
        const char* sni;
    } cases[] = {
        {"one link", a, {a}, "a.example"},
        {"lines, junk and a broken link",
         "junk\r\n" + a + "\r\n" + broken + "\n\nvless://\n" + b + "\n",
         {a, b},
         "a.example"},
        {"a repeated link gives repeated servers", a + "\n" + a, {a, a}, "a.example"},
        {"links inside other text", "text " + a + "\rmore", {a}, "a.example"},
        {"standard base64", base64(a + "\n" + b), {a, b}, "a.example"},
        {"URL-safe base64",
         base64(a + "\n" + b + "?>?>", QByteArray::Base64UrlEncoding),
         {a, b + "?>?>"},
         "a.example"},
        {"sni is taken from the first link only", noSni + "\n" + b, {noSni, b}, "default.example"},
        {"the title ends sni", sniLast, {sniLast}, "c.example"},
        {"sni in the title alone is no sni", sniInTitle, {sniInTitle}, "default.example"},
        {"shorter than 8 characters", "vless:/", {}, ""},
        {"empty", "", {}, ""},
        {"capital scheme is not fetched and not base64", "HTTPS://sub.example/x", {}, ""},
        {"base64 wrapped into lines",
         QString(base64(a + "\n" + b)).insert(40, QLatin1Char('\n')),
         {},
         ""},
        {"base64 without its padding", base64(a + "x").remove(QLatin1Char('=')), {}, ""},
        {"base64 with padding inside",
         base64(a + "x").insert(4, QStringLiteral("==")).chopped(2),
         {},
         ""},
        {"base64 with a character of neither alphabet",
         base64(a + "\n" + b).replace(8, 1, QLatin1Char('*')),
         {},
         ""},
        {"base64 with a character outside Latin-1", base64(a).replace(8, 1, QChar(0x0410)), {}, ""},
        {"base64 of something else", base64(QStringLiteral("hello world")), {}, ""},
        {"base64 that is not UTF-8",
         QString::fromLatin1(QByteArray("vless://\xff\xfe").toBase64()),
         {},
         ""},
        {"only broken links", broken, {}, ""},
    };
    // Picks the URL-safe row by its position, so a row inserted above it means changing this
    // index.
    const QString urlSafe = cases[5].text;
    // The two alphabets differ only in "-" and "_" against "+" and "/". Without one of these
    // letters the row would be ordinary base64 and would prove nothing about the URL-safe form.
    ASSERT_TRUE(urlSafe.contains(QLatin1Char('-')) || urlSafe.contains(QLatin1Char('_')));
    const VpnKeyImport import = importer();
    for (const auto& c : cases) {
        const VpnKeyPtr key = extract(import, c.text);
        ASSERT_EQ(key != nullptr, !c.links.isEmpty()) << c.name;
        if (!key) {
            continue;
        }
        EXPECT_TRUE(isUuid4(key->id)) << c.name;
        EXPECT_EQ(key->title, QString()) << c.name;
        // Pasted links leave no address to fetch the key from again; the tests with a server
        // expect the link to be kept.
        EXPECT_FALSE(key->subscriptionLink.has_value()) << c.name;
        EXPECT_EQ(key->overrideSni, QString::fromUtf8(c.sni)) << c.name;
        QStringList links;
        for (const auto& server : key->vlessStatics) {
            links.append(server->staticLink);
        }
        // Compares order and repeats too: the same link pasted twice must give two servers.
        EXPECT_EQ(links, c.links) << c.name;
    }
}

// Ids and tags are made anew at each import and not derived from the link, so equal text must
// still give different ones.
TEST_F(VpnKeyImportTest, TwoPastesGiveFreshIdsAndTags) {
    const QString text = tcpLink() + "\n" + tcpLink(QStringLiteral("Germany 2"));
    const VpnKeyImport import = importer();
    const VpnKeyPtr first = extract(import, text);
    const VpnKeyPtr second = extract(import, text);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->id, second->id);
    QSet<QString> tags;
    for (const auto& key : {first, second}) {
        for (const auto& server : key->vlessStatics) {
            EXPECT_TRUE(isUuid4(server->tag));
            tags.insert(server->tag);
        }
    }
    // Two keys with two servers each; a tag used twice would collapse in the set and leave fewer
    // than 4.
    EXPECT_EQ(tags.size(), 4);
}

// The exported text has to be readable by the import itself, with no server lost and the original
// link of the second one unchanged.
TEST_F(VpnKeyImportTest, BackToTheSameServersFromItsBase64) {
    const VpnKeyPtr key =
        extract(importer(), tcpLink() + "\n" + tcpLink(QStringLiteral("Japan 2")));
    ASSERT_TRUE(key);
    const VpnKeyPtr again = extract(importer(), key->collectVlessStaticsToBase64());
    ASSERT_TRUE(again);
    ASSERT_EQ(again->vlessStatics.size(), 2);
    EXPECT_EQ(again->vlessStatics[1]->staticLink, key->vlessStatics[1]->staticLink);
}

// With no domains listed, every text counts as the service's own. Otherwise a listed domain must
// occur somewhere in the text, in the same case: it counts even after the "#" of a vless link,
// while "TALVO" does not match "talvo".
TEST_F(VpnKeyImportTest, IsTalvoKey) {
    const struct {
        QStringList domains;
        const char* text;
        bool own;
    } cases[] = {
        {{}, "https://anything.example/sub", true},
        {{"talvo.example"}, "https://sub.talvo.example/abc", true},
        {{"other.example", "talvo.example"}, "vless://u@h#talvo.example", true},
        {{"talvo.example"}, "https://sub.TALVO.example/abc", false},
        {{"talvo.example"}, "https://foreign.example/abc", false},
        {{"talvo.example", ""}, "https://foreign.example/abc", true},
    };
    for (const auto& c : cases) {
        AllowedDomains::domains = c.domains;
        EXPECT_EQ(VpnKeyImport::isTalvoKey(QString::fromUtf8(c.text)), c.own) << c.text;
    }
}

namespace {

FakeHttpServer::Reply ok(const QString& content) {
    FakeHttpServer::Reply reply;
    reply.body = content.toUtf8();
    reply.contentType = "text/plain";
    return reply;
}

// The body is a valid key whatever the code, so when no key comes out, the status is the reason
// and not the content.
FakeHttpServer::Reply status(int code) {
    FakeHttpServer::Reply reply;
    reply.status = code;
    reply.body = base64(tcpLink()).toLatin1();
    return reply;
}

// Such a request ends only when the importer's own fetch limit runs out.
FakeHttpServer::Reply hang() {
    FakeHttpServer::Reply reply;
    reply.hang = true;
    return reply;
}

// One HTTPS server on 127.0.0.1 that tells the mirror asked for by the Host header.
struct SubscriptionServer {
    FakeHttpServer server{FakeHttpServer::Scheme::https};
    // Keyed by the host name without its port; a host that is not listed gets a 404.
    QHash<QByteArray, FakeHttpServer::Reply> byHost;  // "127.0.0.1", "localhost"
    // In the order of the requests, repeats included, so comparing the whole list also shows that
    // no further host was tried.
    QList<QByteArray> hostsAsked;

    // The handler keeps a pointer to this object, so the object must stay where it was built. It
    // is set before listening starts, so no request can arrive without one.
    SubscriptionServer() {
        server.setHandler([this](const FakeHttpServer::Request& request) {
            // The header also carries the port, as in "localhost:40000"; the part before the first
            // colon is the host.
            const QByteArray host = request.header("Host").split(':').value(0);
            hostsAsked.append(host);
            return byHost.value(host, status(404));
        });
        // A constructor cannot use ASSERT, which returns from the function, so a failure is
        // recorded here and the test runs on.
        EXPECT_TRUE(server.listen());
    }

    // The port is the local server's, and mirrors are configured as bare host names, so a mirror
    // is reached only if the import keeps the link's port when it replaces the host. The default
    // rest has a query and a fragment, to show which of them is sent.
    QString link(const QString& host,
                 const QString& pathAndRest = QStringLiteral("/s/abc?x=1#frag")) const {
        return QStringLiteral("https://%1:%2%3").arg(host).arg(server.port()).arg(pathAndRest);
    }
};

}  // namespace

// The domain list is empty here, so the link counts as the service's own and goes to the mirrors.
// A timeout, a 404 or a 500 moves on to the next mirror; a 204 is taken as the answer and ends the
// search, although the second mirror has a key ready.
TEST_F(VpnKeyImportTest, OwnLinksAreFetchedAtTheMirrorsInTurn) {
    const QString body = base64(tcpLink() + "\n" + tcpLink(QStringLiteral("Japan 2")));
    const struct {
        const char* name;
        FakeHttpServer::Reply firstMirror;
        bool key;
        QList<QByteArray> hostsAsked;
    } cases[] = {
        {"first mirror answers", ok(body), true, {"127.0.0.1"}},
        {"first mirror hangs and is left", hang(), true, {"127.0.0.1", "localhost"}},
        {"first mirror says 404", status(404), true, {"127.0.0.1", "localhost"}},
        {"first mirror says 500", status(500), true, {"127.0.0.1", "localhost"}},
        {"a 204 ends the search without a key", status(204), false, {"127.0.0.1"}},
    };
    for (const auto& c : cases) {
        SubscriptionServer sub;
        sub.byHost.insert("127.0.0.1", c.firstMirror);
        sub.byHost.insert("localhost", ok(body));
        // The link's own host does not exist: only the mirrors can answer.
        const QString link = sub.link(QStringLiteral("sub.talvo.invalid"));
        const VpnKeyPtr key = extract(importer({"127.0.0.1", "localhost"}), link);
        EXPECT_EQ(key != nullptr, c.key) << c.name;
        EXPECT_EQ(sub.hostsAsked, c.hostsAsked) << c.name;
        // The path and the query reach the mirror unchanged, and the fragment stays behind.
        // value(0) gives a default request when none arrived, so that case fails here without
        // reading past the list.
        EXPECT_EQ(sub.server.requests.value(0).target, "/s/abc?x=1") << c.name;
        if (key) {
            // The key remembers the link as pasted, with its own host and fragment, not the mirror
            // that answered.
            EXPECT_EQ(key->subscriptionLink, link) << c.name;
            EXPECT_EQ(key->vlessStatics.size(), 2) << c.name;
        }
    }
}

TEST_F(VpnKeyImportTest, ForeignLinksAreFetchedDirectly) {
    const QString plain = tcpLink() + "\r\n" + tcpLink(QStringLiteral("Japan 2")) + "\r\n";
    const struct {
        const char* name;
        FakeHttpServer::Reply reply;
        int servers;  // 0: no key
    } cases[] = {
        {"plain links are used without decoding", ok(plain), 2},
        {"base64 answer", ok(base64(plain)), 2},
        {"204", status(204), 0},
        {"404", status(404), 0},
        {"no answer in time", hang(), 0},
        {"an answer that holds no key", ok(QStringLiteral("<html></html>")), 0},
    };
    // A list that does not name the link's host is what makes the link foreign; with an empty one
    // it would go to the mirror.
    AllowedDomains::domains = {QStringLiteral("talvo.example")};
    for (const auto& c : cases) {
        SubscriptionServer sub;
        sub.byHost.insert("127.0.0.1", c.reply);
        const QString link = sub.link(QStringLiteral("127.0.0.1"));
        const VpnKeyPtr key = extract(importer({"localhost"}), link);
        EXPECT_EQ(key ? int(key->vlessStatics.size()) : 0, c.servers) << c.name;
        // The configured mirror "localhost" leads to the same server, so asking it would show up
        // here. It must not be tried even when the direct fetch fails.
        EXPECT_EQ(sub.hostsAsked, QList<QByteArray>{"127.0.0.1"}) << c.name;
        if (key) {
            EXPECT_EQ(key->subscriptionLink, link);
        }
    }
}

TEST_F(VpnKeyImportTest, AnyLinkGoesToTheMirrorsWhileTheDomainListIsEmpty) {
    SubscriptionServer sub;
    sub.byHost.insert("localhost", ok(base64(tcpLink())));
    // Even a link that names another service's host is fetched at the mirror.
    const QString link = sub.link(QStringLiteral("127.0.0.1"));
    const VpnKeyPtr key = extract(importer({"localhost"}), link);
    ASSERT_TRUE(key);
    EXPECT_EQ(sub.hostsAsked, QList<QByteArray>{"localhost"});

    // Now the list names the link's host, so the link is the service's own by a match and not for
    // want of a list. The route must be the same.
    AllowedDomains::domains = {QStringLiteral("sub.talvo.invalid")};
    // Forgets the first fetch, so the list below holds the hosts of the second one alone.
    sub.hostsAsked.clear();
    EXPECT_TRUE(extract(importer({"localhost"}), sub.link(QStringLiteral("sub.talvo.invalid"))));
    EXPECT_EQ(sub.hostsAsked, QList<QByteArray>{"localhost"});
}

TEST_F(VpnKeyImportTest, WithoutMirrorsEveryLinkIsFetchedAtItsOwnHost) {
    // A deployment with mirrors keeps the service's links away from their own host; one without
    // (a user's own, for another provider's key) fetches them there, whatever the domain list.
    const struct {
        const char* name;
        QStringList domains;
        QStringList mirrors;
        bool key;
        QList<QByteArray> hostsAsked;
    } cases[] = {
        {"no domain list, no mirrors", {}, {}, true, {"127.0.0.1"}},
        {"the service's link, no mirrors", {"127.0.0.1"}, {}, true, {"127.0.0.1"}},
        {"no domain list, a mirror that fails", {}, {"localhost"}, false, {"localhost"}},
        {"the service's link, a mirror that fails",
         {"127.0.0.1"},
         {"localhost"},
         false,
         {"localhost"}},
    };
    for (const auto& c : cases) {
        AllowedDomains::domains = c.domains;
        SubscriptionServer sub;
        // The link's own host always has a key ready and the mirror always refuses, so a key
        // proves a direct fetch, and its absence in the mirror rows proves there was no falling
        // back to the link's host.
        sub.byHost.insert("127.0.0.1", ok(base64(tcpLink())));
        sub.byHost.insert("localhost", status(404));
        const QString link = sub.link(QStringLiteral("127.0.0.1"));
        const VpnKeyPtr key = extract(importer(c.mirrors), link);
        EXPECT_EQ(key != nullptr, c.key) << c.name;
        EXPECT_EQ(sub.hostsAsked, c.hostsAsked) << c.name;
        if (key) {
            EXPECT_EQ(key->subscriptionLink, link) << c.name;
            EXPECT_EQ(key->vlessStatics.size(), 1) << c.name;
        }
    }
}

TEST_F(VpnKeyImportTest, LargeSubscriptionsParseAndOversizedOnesFailCleanly) {
    QStringList links;
    for (int i = 0; i < 5000; ++i) {
        // One arg() call fills both places marked %1, so each link has a number and a tag of its
        // own: the last title is written "Germany 4999 [n4999]" and must read "Germany 4999".
        links.append(tcpLink(QStringLiteral("Germany %1 [n%1]").arg(i)));
    }
    SubscriptionServer sub;
    sub.byHost.insert("127.0.0.1", ok(base64(links.join(QLatin1Char('\n')))));
    const VpnKeyPtr key = extract(importer({"127.0.0.1"}), sub.link(QStringLiteral("x.invalid")));
    ASSERT_TRUE(key);
    ASSERT_EQ(key->vlessStatics.size(), 5000);
    EXPECT_EQ(key->vlessStatics[4999]->title, QStringLiteral("Germany 4999"));

    FakeHttpServer::Reply huge;
    // Goes past the limit by 1024 bytes, so the body has to be given up while it is being
    // received.
    huge.body = QByteArray(BoundedHttp::maxBodyBytes + 1024, 'A');
    huge.sendLength = false;  // only the bytes themselves tell
    sub.byHost.insert("127.0.0.1", huge);
    // Starts from the fixture's configuration and changes a copy, which must be complete before
    // the importer is built from it.
    VpnKeyImport::Config config = importer().config();
    config.subscriptionMirrorHosts = {QStringLiteral("127.0.0.1")};
    // With the usual 400 ms the transfer might run out of time first, and the missing key would
    // then say nothing about the size limit.
    config.fetchLimit = 5s;
    EXPECT_FALSE(extract(VpnKeyImport(config), sub.link(QStringLiteral("x.invalid"))));
}

TEST_F(VpnKeyImportTest, ConfigFromTheSettingsUsesTheRealFetchLimit) {
    // The other tests shorten the limit by hand; this one makes sure that a configuration built
    // from default settings carries the constant meant for real use.
    EXPECT_EQ(VpnKeyImport::configFrom(DeploymentSettings{}).fetchLimit,
              VpnKeyImport::subscriptionFetchLimit);
}
