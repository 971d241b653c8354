// The screens' logic that needs no widget: capitalize and the About tab's links.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QObject>
#include <QStandardPaths>
#include <QUrl>

#include "core/deployment_settings.h"
#include "support/test_env.h"
#include "ui/about_links.h"
#include "ui/capitalize.h"

// Stands in for whatever the desktop runs for each of these schemes, not only the browser.
class Browser : public QObject {
    Q_OBJECT
public:
    // A handler set this way is called by slot name, so "open" has to match the slot declared
    // below, and the class needs Q_OBJECT for the lookup to work.
    Browser() {
        for (const QString& scheme : schemes) {
            QDesktopServices::setUrlHandler(scheme, this, "open");
        }
    }
    // The handlers are registered for the whole process, so they are taken back here and a later
    // test or case starts without them.
    ~Browser() override {
        for (const QString& scheme : schemes) {
            QDesktopServices::unsetUrlHandler(scheme);
        }
    }
    // Addresses in the order they were handed over; the size shows whether anything was opened and
    // also how often.
    QList<QUrl> opened;
    static inline const QStringList schemes{QStringLiteral("https"), QStringLiteral("http"),
                                            QStringLiteral("file"),  QStringLiteral("javascript"),
                                            QStringLiteral("data"),  QStringLiteral("ftp"),
                                            QStringLiteral("tg")};

public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }
};

namespace {

// Log lines end in CRLF, hence the split on both characters; the empty part after the last line is
// dropped.
QStringList logLines() {
    const QString path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                         QStringLiteral("/talvovpn.log");
    return QString::fromUtf8(TestEnv::readFile(path))
        .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// A complete set with a web page at each of the seven places. Tests spoil one or two fields of it,
// so a changed result comes from those fields alone.
DeploymentSettings allAddresses() {
    DeploymentSettings s;
    s.buyKeyUrl = QStringLiteral("https://t.example.net/bot");
    s.controlPanelUrl = QStringLiteral("https://example.net/ru/cabinet");
    s.supportChatUrl = QStringLiteral("https://t.example.net/support");
    s.telegramChannelUrl = QStringLiteral("https://t.example.net/news");
    s.privacyUrl = QStringLiteral("https://example.net/privacy-policy");
    s.termsOfUseUrl = QStringLiteral("https://example.net/terms-and-conditions");
    s.faqUrl = QStringLiteral("https://faq.example.net/article");
    return s;
}

}  // namespace

TEST(Capitalize, FirstUnitUpperRestLower) {
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {QString(), QString()},
        {QStringLiteral("UPDATE"), QStringLiteral("Update")},
        {QStringLiteral("update"), QStringLiteral("Update")},
        {QStringLiteral("ОБНОВИТЬ"), QStringLiteral("Обновить")},
        {QStringLiteral("обновить"), QStringLiteral("Обновить")},
        {QStringLiteral("x"), QStringLiteral("X")},
        {QStringLiteral("1ST PLACE"), QStringLiteral("1st place")},
    };
    // A null string must come back empty. A first unit without case stays as it is while the rest
    // is still lowered: "1ST PLACE" gives "1st place".
    for (const auto& c : cases) {
        EXPECT_EQ(capitalize(c.in), c.out) << c.in.toStdString();
    }
    EXPECT_TRUE(capitalize(QString()).isEmpty());
}

TEST(AboutLinks, SevenLinksInTheirOrderWithTheirAddresses) {
    const AboutLinks links(allAddresses());
    const QList<TextKey> keys{
        TextKey::telegramBot, TextKey::controlPanel, TextKey::supportChat, TextKey::telegramChannel,
        TextKey::privacy,     TextKey::termsOfUse,   TextKey::faq};
    // Asserted rather than expected, because the loop below indexes seven entries and a shorter
    // list would be read past its end.
    ASSERT_EQ(links.links().size(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(links.links()[i].textKey, keys[i]);
    }
    EXPECT_EQ(links.links()[3].picture, QStringLiteral("assets/tumblr.png"));
    EXPECT_EQ(links.links()[6].url, QStringLiteral("https://faq.example.net/article"));
    EXPECT_TRUE(logLines().filter(AboutLinks::missingAddressesLogLine).isEmpty());
}

TEST(AboutLinks, RowsFollowTheWindowsShape) {
    using Rows = QList<QList<int>>;
    EXPECT_EQ(AboutLinks::rows(QSize(393, 752)), (Rows{{0, 1}, {2, 3}, {4, 5}, {6}}));
    // Equal sides count as a tall window: pairs, with link 6 alone in the last row. The wide
    // window gets four links and then three.
    EXPECT_EQ(AboutLinks::rows(QSize(500, 500)), (Rows{{0, 1}, {2, 3}, {4, 5}, {6}}));
    EXPECT_EQ(AboutLinks::rows(QSize(752, 393)), (Rows{{0, 1, 2, 3}, {4, 5, 6}}));
}

TEST(AboutLinks, OpeningHandsTheAddressToTheBrowserOnce) {
    Browser browser;
    const AboutLinks links(allAddresses());
    EXPECT_TRUE(links.open(6));
    // Read without running the event loop, so the address must have been handed over before open()
    // returned.
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(browser.opened[0], QUrl(QStringLiteral("https://faq.example.net/article")));
}

TEST(AboutLinks, MissingAddressesOpenNothingAndAreLoggedOnceWithoutValues) {
    Browser browser;
    DeploymentSettings partial = allAddresses();
    // Two ways of being absent are covered: an optional without a value here, and a text of blanks
    // only for the privacy page.
    partial.faqUrl.reset();
    partial.privacyUrl = QStringLiteral("  ");
    const AboutLinks links(partial);
    EXPECT_FALSE(links.open(6));
    EXPECT_FALSE(links.open(4));
    // Index 7 is one past the last link and is refused like a link without an address.
    EXPECT_FALSE(links.open(7));
    EXPECT_TRUE(browser.opened.isEmpty());
    const QStringList lines = logLines();
    // Two addresses are missing and three openings failed, yet one line is written in total.
    EXPECT_EQ(lines.filter(AboutLinks::missingAddressesLogLine).size(), 1);
    EXPECT_TRUE(lines.filter(QStringLiteral("example.net")).isEmpty());
}

TEST(AboutLinks, OnlyWebPagesAreOpenedAndTheOthersAreInert) {
    const struct {
        QString address;
        bool opens;
    } cases[] = {
        {QStringLiteral("https://faq.example.net/article"), true},
        {QStringLiteral("http://faq.example.net/article"), true},
        {QStringLiteral("HTTPS://faq.example.net/article"), true},
        {QStringLiteral("file:///etc/passwd"), false},
        {QStringLiteral("javascript:alert(1)"), false},
        {QStringLiteral("data:text/html,<script>alert(1)</script>"), false},
        {QStringLiteral("ftp://files.example.net/"), false},
        {QStringLiteral("tg://resolve?domain=example"), false},
        {QStringLiteral("/usr/bin/xterm"), false},
    };
    // Each case has its own Browser, so the count starts at zero. The upper-case HTTPS case shows
    // that the scheme is compared without regard to case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        Browser browser;
        DeploymentSettings settings = allAddresses();
        settings.faqUrl = c.address;
        const AboutLinks links(settings);
        EXPECT_EQ(links.open(6), c.opens);
        // A refused address is already dropped from the link itself, not merely turned down when
        // it is opened.
        EXPECT_EQ(links.links()[6].url.has_value(), c.opens);
        EXPECT_EQ(browser.opened.size(), c.opens ? 1 : 0);
    }
    const QStringList lines = logLines();
    EXPECT_FALSE(lines.filter(AboutLinks::notWebPageLogLine).isEmpty());
    // The refused ftp and tg addresses contain "example" and the file address contains "passwd",
    // so finding neither shows that the log names no value.
    EXPECT_TRUE(lines.filter(QStringLiteral("example")).isEmpty());
    EXPECT_TRUE(lines.filter(QStringLiteral("passwd")).isEmpty());
}

#include "screen_logic_test.moc"
