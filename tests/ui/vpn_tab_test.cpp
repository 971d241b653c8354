// The VPN tab, its key cards, the no-keys panel and the mask dialogs, through real clicks in the
// program's window over the real models, fake cores, the fake helper library and fake servers.
#include <QAccessible>
#include <QDesktopServices>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QUuid>

#include "core/service_domains.h"
#include "fakes/test_tls.h"
#include "models/key_card_model.h"
#include "screen_fixture.h"
#include "support/fake_cores.h"
#include "support/process_ports.h"
#include "support/test_env.h"
#include "support/vless_link.h"
#include "ui/alien_key_dialog.h"
#include "ui/barrier.h"
#include "ui/change_sni_dialog.h"
#include "ui/error_dialog.h"
#include "ui/inform_dialog.h"
#include "ui/key_card_list.h"
#include "ui/key_card_new.h"
#include "ui/kit/my_button.h"
#include "ui/kit/my_button_b.h"
#include "ui/kit/my_button_c.h"
#include "ui/kit/my_button_e.h"
#include "ui/kit/my_tab_bar_button.h"
#include "ui/kit/spinner.h"
#include "ui/main_page.h"
#include "ui/sni_row.h"
#include "ui/sni_settings_info_dialog.h"
#include "ui/vpn_tab.h"
#include "ui/without_keys_panel.h"

namespace {

// A VLESS link with a fresh random id on each call, so two links to the same address still differ.
// The title carries the country name from which the card's flag is chosen.
QString link(const QString& address, const QString& title) {
    return VlessLink{.id = QUuid::createUuid().toString(QUuid::WithoutBraces),
                     .host = address,
                     .publicKey = QStringLiteral("public-key"),
                     .shortId = QStringLiteral("ab12"),
                     .sni = QStringLiteral("www.example.com"),
                     .title = title}
        .text();
}

// The name a screen reader hears.
QString spokenName(QWidget* w) {
    // A widget without an accessible interface gives a null string, so a comparison fails instead
    // of the test crashing.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
    return face ? face->text(QAccessible::Name) : QString();
}

// Stands in for the desktop's browser.
class Browser : public QObject {
    Q_OBJECT
public:
    // Takes over https alone, which covers the purchase address the fixture sets. The handler
    // holds for the whole process until the destructor removes it.
    Browser() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open"); }
    ~Browser() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }
};

}  // namespace

class VpnTabTest : public ScreenFixture {
protected:
    // The base constructor has run, but the models are built only in open(), so the settings and
    // the connect mode written here are what they start with. The check server answers 204 with no
    // body, which lets a connected card become "online".
    VpnTabTest() {
        FakeCores::install();
        preferences.writeConnectMode(ConnectMode::proxy);
        settings.subscriptionMirrorHosts = {QStringLiteral("127.0.0.1")};
        checkServer.setHandler(
            [](const FakeHttpServer::Request&) { return FakeHttpServer::Reply::of(204, {}); });
        checkServer.listen();
        settings.connectivityCheckUrl = checkServer.url(QStringLiteral("/generate_204"));
    }

    ~VpnTabTest() override {
        // A static list shared by all tests in the process; left filled, it would decide for the
        // next test which subscriptions count as foreign.
        ServiceDomains::domains.clear();
        // The window goes before the models it shows. Both go here rather than in the base
        // destructor, because checkServer and subscriptions are members of this class and would
        // already be destroyed by then. The wait after it gives the fake cores up to five seconds
        // to end before the next test.
        window.reset();
        registry.reset();
        (void)QTest::qWaitFor([] { return FakeCores::runningCores().isEmpty(); }, 5000);
    }

    static std::shared_ptr<VpnKeyNew> makeKey(const QString& title, const QStringList& servers,
                                              std::optional<QString> subscription = std::nullopt) {
        auto key = std::make_shared<VpnKeyNew>();
        key->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        key->title = title;
        key->overrideSni = QStringLiteral("www.example.org");
        key->subscriptionLink = std::move(subscription);
        for (int i = 0; i < servers.size(); ++i) {
            auto server = VpnKeyImport::fromStaticLink(
                link(QStringLiteral("192.0.2.%1").arg(i + 1), servers[i]));
            server->tag = QStringLiteral("%1-%2").arg(title).arg(i);
            key->vlessStatics.append(server);
        }
        return key;
    }

    // Opens the window with `stored` in the key store, connections with short pauses.
    MainPage& openWith(const QList<VpnKeyPtr>& stored) {
        // The timings and the port range must be set before open(), which hands the configuration
        // to the models as it builds them.
        connectionConfig.timings = {std::chrono::milliseconds(150), std::chrono::hours(1),
                                    std::chrono::seconds(3)};
        connectionConfig.portRange = processPortRange();
        MyApp& root = open();
        // Keys are added only after the stored list has been read, so they come behind anything
        // that storeBeforeOpening() left there.
        EXPECT_TRUE(QTest::qWaitFor([this] { return keys.isLoaded(); }, 5000));
        for (const VpnKeyPtr& key : stored) {
            keys.addKey(key);
        }
        ConnectionProvider& connection = registry->connectionProvider();
        // Connected after the keys are in, so states holds only what happens later. One entry is
        // added per signal, even when the state has not changed. The connection is the context
        // object, so the link ends with it.
        QObject::connect(&connection, &ConnectionProvider::changed,
                         [this, &connection] { states.push_back(connection.state()); });
        return *root.mainPage();
    }

    // Puts `stored` into the preferences file as the store writes it, to be read when the
    // window opens: many keys at once, without a save per key.
    void storeBeforeOpening(const QList<VpnKeyPtr>& stored) {
        // The preference is a single string holding the whole JSON array. It has to be written
        // before openWith(), since the store reads it as the window opens.
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const VpnKeyPtr& key : stored) {
            list.push_back(key->toJson());
        }
        preferences.setValue(Preferences::keyVpnKeysNew, QString::fromStdString(list.dump()));
    }

    static QList<VpnKeyPtr> numberedKeys(int count) {
        QList<VpnKeyPtr> numbered;
        for (int i = 0; i < count; ++i) {
            numbered.append(makeKey(QStringLiteral("Key %1").arg(i), {QStringLiteral("Germany")}));
        }
        return numbered;
    }

    ConnectionProvider& connection() { return registry->connectionProvider(); }

    KeyCardNew* card(int index) { return app->mainPage()->vpnTab()->list()->cardAt(index); }

    bool waitForState(ConnectionProviderState state) {
        return QTest::qWaitFor([&] { return connection().state() == state; }, 15000);
    }

    // The keys are compared as pointers, not by content. A refresh puts a new record into the
    // store, so after one the caller must pass the record from keys.vpnKeys().
    bool connectedWith(const VpnKeyPtr& key) {
        return QTest::qWaitFor(
            [&] {
                return connection().state() == ConnectionProviderState::connect &&
                       connection().currentKey() == key;
            },
            15000);
    }

    // Null means either that nothing is open or that the top route is of another type, so it does
    // not prove that no T lies further down.
    template <typename T>
    T* topDialog() {
        const QList<QWidget*> routes = app->navigator()->routes();
        return routes.isEmpty() ? nullptr : qobject_cast<T*>(routes.last());
    }

    // Looks through the whole stack, so a second dialog hidden under the first is counted as well.
    template <typename T>
    int openDialogs() {
        int count = 0;
        for (QWidget* w : app->navigator()->routes()) {
            count += qobject_cast<T*>(w) ? 1 : 0;
        }
        return count;
    }

    // A subscription host on loopback: the service's links are fetched at the mirror, which is
    // this host too.
    FakeHttpServer& subscriptionHost(FakeHttpServer::Handler handler) {
        // The test certificate is made trusted before anything is fetched over HTTPS. Call this
        // before makeKey() when the key needs an address of this server, because the server does
        // not exist until then.
        TestTls::trustInThisProcess();
        subscriptions =
            std::make_unique<FakeHttpServer>(FakeHttpServer::Scheme::https, std::move(handler));
        subscriptions->listen();
        return *subscriptions;
    }

    FakeHttpServer checkServer{FakeHttpServer::Scheme::http};
    std::unique_ptr<FakeHttpServer> subscriptions;
    // The connection's state at each change since openWith() finished. Tests clear it to look at
    // one step, and search it for states too brief to catch by waiting.
    std::vector<ConnectionProviderState> states;
};

// The stored list is read before the window's first frame, while the list still has Qt's
// default size: the bar a range from that size would bring must not reach the frame.
TEST_F(VpnTabTest, TheFirstFrameWithoutKeysHasNoScrollBar) {
    // Sees the events of the whole application and counts the paints of scroll bars that belong to
    // a card list. It returns false, so painting goes on undisturbed.
    struct BarPaints : QObject {
        int count = 0;
        bool eventFilter(QObject* watched, QEvent* event) override {
            // A scroll area's bars sit in a container of its own.
            QObject* container = watched->parent();
            if (event->type() == QEvent::Paint && qobject_cast<QScrollBar*>(watched) && container &&
                qobject_cast<KeyCardList*>(container->parent())) {
                ++count;
            }
            return false;
        }
    } barPaints;
    // Installed before the window opens, or the first frame, the one in question, would be missed.
    qApp->installEventFilter(&barPaints);
    // The window is shown before its screens are put in, so the list is first laid out inside a
    // window already on display.
    open({{"current_version", version("1.4.7")}}, Order::windowFirst);
    ASSERT_TRUE(QTest::qWaitFor([this] { return keys.isLoaded(); }, 5000));
    KeyCardList* list = app->mainPage()->vpnTab()->list();
    ASSERT_NE(list->withoutKeysPanel(), nullptr);
    // A little more time for a late frame, so that a bar flashing up after loading is counted too.
    QTest::qWait(50);
    qApp->removeEventFilter(&barPaints);
    EXPECT_EQ(barPaints.count, 0);
    EXPECT_FALSE(list->verticalScrollBar()->isVisible());
    // Equal widths show that no strip is set aside for a bar, even an invisible one.
    EXPECT_EQ(list->viewport()->width(), list->width());
}

TEST_F(VpnTabTest, CardsInStoreOrderAndThePanelWithoutKeys) {
    MainPage& page = openWith({});
    VpnTab* tab = page.vpnTab();
    ASSERT_NE(tab->withoutKeysPanel(), nullptr);
    EXPECT_TRUE(tab->list()->shownCards().isEmpty());
    WithoutKeysPanel* panel = tab->withoutKeysPanel();
    // The picture buttons are checked by their accessible names, in Russian because no other
    // language has been chosen.
    EXPECT_EQ(spokenName(panel->qrButton()), QStringLiteral("QR-код"));
    EXPECT_EQ(spokenName(panel->enterKeyButton()), QStringLiteral("введите ключ Talvo VPN"));
    EXPECT_EQ(spokenName(panel->buyNewKeyButton()), QStringLiteral("купить новый ключ"));

    Browser browser;
    click(panel->buyNewKeyButton());
    EXPECT_EQ(browser.opened, QList<QUrl>{QUrl(QStringLiteral("https://bot.example.net/buy"))});

    const VpnKeyPtr first = makeKey(QStringLiteral("First"), {QStringLiteral("Germany")});
    const VpnKeyPtr second = makeKey(QStringLiteral("Second"), {QStringLiteral("Finland")});
    keys.addKey(first);
    keys.addKey(second);
    // Read with no wait, so cards are made and the panel is removed while addKey() runs.
    ASSERT_EQ(tab->list()->shownCards().size(), 2);
    EXPECT_EQ(tab->list()->shownCards()[0]->vpnKey(), first);
    EXPECT_EQ(tab->list()->shownCards()[1]->vpnKey(), second);
    EXPECT_EQ(tab->withoutKeysPanel(), nullptr);
}

TEST_F(VpnTabTest, RedrawsUpdateTheCardInPlace) {
    const VpnKeyPtr key = makeKey(QStringLiteral("Key"), {QStringLiteral("Germany")});
    MainPage& page = openWith({key});
    KeyCardNew* before = card(0);
    ASSERT_NE(before, nullptr);
    // The child widgets are remembered by pointer. If the card rebuilt even one of them, the later
    // comparison would differ although it looked the same.
    const QList<QWidget*> children = before->findChildren<QWidget*>();

    // Three separate causes of a redraw follow: a changed key, a connection signal and a new
    // language.
    keys.changeSni(key, QStringLiteral("mask.example.net"));
    Q_EMIT connection().changed();  // what every poll does
    registry->appState().changeLocale(registry->appState().localeCustom().enLocale());

    EXPECT_EQ(card(0), before);
    EXPECT_EQ(before->findChildren<QWidget*>(), children);
    // The new mask and the English wording together show that the redraws did reach the card, so
    // the unchanged pointers do not come from skipped updates.
    EXPECT_EQ(before->shownMask(), QStringLiteral("Masked: mask.example.net"));
    EXPECT_EQ(before->connectButton()->text(), QStringLiteral("connect"));
    EXPECT_EQ(page.vpnTab()->list()->shownCards().size(), 1);
}

TEST_F(VpnTabTest, ScrollPositionSurvivesTheAboutTab) {
    QList<VpnKeyPtr> many;
    for (int i = 0; i < 8; ++i) {
        many.append(makeKey(QStringLiteral("Key %1").arg(i), {QStringLiteral("Germany")}));
    }
    MainPage& page = openWith(many);
    QScrollBar* bar = page.vpnTab()->list()->verticalScrollBar();
    // The bar gets its range only with the layout. Before that the maximum is 0, and the position
    // to be kept would be 0 as well.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 0; }, 5000));
    bar->setValue(bar->maximum());
    const int position = bar->value();
    KeyCardNew* last = card(7);
    click(page.tabButton(1));
    ASSERT_EQ(page.currentTab(), 1);
    click(page.tabButton(0));
    ASSERT_EQ(page.currentTab(), 0);
    EXPECT_EQ(bar->value(), position);
    // The same card object as before, so leaving the tab hides it rather than building it again.
    EXPECT_EQ(card(7), last);
}

TEST_F(VpnTabTest, OnlyTheCardsOnScreenExistAndScrollingHandsThemToTheKeysComingIn) {
    constexpr int count = 2000;
    storeBeforeOpening(numberedKeys(count));
    MainPage& page = openWith({});
    ASSERT_EQ(keys.vpnKeys().size(), count);
    VpnTab* tab = page.vpnTab();
    KeyCardList* list = tab->list();
    QScrollBar* bar = list->verticalScrollBar();
    // One line takes a card and the gap below it; one more gap lies above the first card.
    const int pitch = list->cardHeight() + list->gap();
    // What a screen shows (three cards and parts of two), one beyond each edge and the first and
    // last key, which Tab reaches from the page.
    const int enough = list->viewport()->height() / pitch + 2 + 4;
    // findChildren() also finds hidden cards, so spare ones kept out of sight count towards the
    // limit.
    EXPECT_LE(tab->findChildren<KeyCardNew*>().size(), enough);

    // The content is the top gap plus 2000 pitches high, and the bar ends where its last screenful
    // begins.
    EXPECT_EQ(bar->maximum(), list->gap() + count * pitch - list->viewport()->height());
    // The middle, the end, a place that cuts through a card, and the top again. The top comes last
    // because the checks after the loop rely on it.
    for (const int position : {bar->maximum() / 2, bar->maximum(), 3 * pitch + 7, 0}) {
        SCOPED_TRACE(position);
        bar->setValue(position);
        const QList<KeyCardNew*> shown = list->shownCards();
        ASSERT_FALSE(shown.isEmpty());
        // Every line of the screen has its card, each in its place, showing its own key to the
        // eye and to a screen reader.
        const QRect screen = list->viewport()->rect();
        // Half a line per step, so no line on the screen can be passed over.
        for (int y = 0; y < screen.height(); y += pitch / 2) {
            const int line = (position + y - list->gap()) / pitch;
            EXPECT_NE(list->cardAt(std::clamp(line, 0, count - 1)), nullptr) << y;
        }
        for (KeyCardNew* card : shown) {
            const int line = card->index();
            EXPECT_EQ(card->geometry(),
                      QRect(list->gap(), list->gap() + line * pitch - position,
                            screen.width() - 2 * list->gap(), list->cardHeight()));
            // A reused card must have taken over the key of its new line, and its accessible name
            // with it; the name is checked next.
            EXPECT_EQ(card->vpnKey(), keys.vpnKeys()[line]);
            EXPECT_EQ(spokenName(card->titleLabel()), QStringLiteral("Key %1").arg(line));
            QAccessibleInterface* button =
                QAccessible::queryAccessibleInterface(card->connectButton());
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->role(), QAccessible::Button);
            EXPECT_EQ(button->text(QAccessible::Name), QStringLiteral("подключиться"));
        }
    }
    EXPECT_EQ(list->cardAt(count / 2), nullptr) << "back at the top";
    EXPECT_LE(tab->findChildren<KeyCardNew*>().size(), enough) << "handed on, not made";

    // A key that goes, and one that comes, move the lines after them.
    keys.deleteKey(*keys.vpnKeys()[1]);
    EXPECT_EQ(list->cardAt(1)->vpnKey()->title, QStringLiteral("Key 2"));
    const VpnKeyPtr added = makeKey(QStringLiteral("Added"), {QStringLiteral("Germany")});
    keys.addKey(added);
    bar->setValue(bar->maximum());
    ASSERT_NE(list->cardAt(count - 1), nullptr);
    EXPECT_EQ(list->cardAt(count - 1)->vpnKey(), added);
}

TEST_F(VpnTabTest, AKeyScrolledAwayAndBackKeepsItsRunningRefresh) {
    // The server takes the request and never answers, so the refresh is still running whenever the
    // test looks.
    subscriptionHost([](const FakeHttpServer::Request&) {
        FakeHttpServer::Reply reply;
        reply.hang = true;
        return reply;
    });
    QList<VpnKeyPtr> stored = numberedKeys(12);
    // A changed copy takes the place of key 1, the only one of the twelve with a subscription to
    // fetch.
    auto withLink = std::make_shared<VpnKeyNew>(*stored[1]);
    withLink->subscriptionLink = subscriptions->url(QStringLiteral("/sub"));
    stored[1] = withLink;
    storeBeforeOpening(stored);
    MainPage& page = openWith({});
    KeyCardList* list = page.vpnTab()->list();
    click(card(1)->refreshButton());
    ASSERT_TRUE(card(1)->model().isUpdating());

    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    EXPECT_EQ(card(1), nullptr) << "its card shows another key now";
    // The card that showed key 1 may now show another key. A refresh state left on it would put a
    // spinner beside the wrong title; the spinner is recognised by the button having no picture.
    for (KeyCardNew* other : list->shownCards()) {
        EXPECT_FALSE(other->model().isUpdating()) << other->index();
        EXPECT_NE(other->refreshButton()->picture(), std::nullopt) << "no spinner";
    }

    list->verticalScrollBar()->setValue(0);
    ASSERT_NE(card(1), nullptr);
    EXPECT_TRUE(card(1)->model().isUpdating());
    EXPECT_EQ(card(1)->refreshButton()->picture(), std::nullopt) << "the spinner shows again";
    // The refresh still blocks connecting after the round trip. The events are processed before
    // the check, so a delayed attempt would have begun.
    click(card(1)->connectButton());
    QCoreApplication::processEvents();
    EXPECT_EQ(connection().state(), ConnectionProviderState::disconnect);
}

TEST_F(VpnTabTest, AccessibleNamesOfTheCard) {
    const VpnKeyPtr key = makeKey(QStringLiteral("Key"), {QStringLiteral("Germany")},
                                  QStringLiteral("https://talvo.example/sub"));
    openWith({key});
    // The language is changed with the card already on display, so the names must follow the
    // switch and not only be right when the card is made.
    registry->appState().changeLocale(registry->appState().localeCustom().enLocale());
    KeyCardNew* c = card(0);
    const struct {
        QWidget* widget;
        QString name;
    } cases[] = {
        {c->connectButton(), QStringLiteral("connect")},
        {c->refreshButton(), QStringLiteral("Refresh")},
        {c->locationButton(), QStringLiteral("Location")},
        {c->settingsButton(), QStringLiteral("Key settings")},
        {c->maskChangeButton(), QStringLiteral("Change mask")},
        {c->maskHelpButton(), QStringLiteral("What is a mask?")},
        {c->statusLabel(), QStringLiteral("disconnected")},
    };
    for (const auto& entry : cases) {
        // Asked through the accessibility interface, because several of these controls show only a
        // picture and have no visible text to compare.
        EXPECT_EQ(spokenName(entry.widget), entry.name);
    }
    EXPECT_EQ(c->statusLabel()->accessibleDescription(), QStringLiteral("disconnected"));
}

TEST_F(VpnTabTest, SecondCardReadsDisconnectAndSwitchesTheConnection) {
    const VpnKeyPtr first = makeKey(QStringLiteral("First"), {QStringLiteral("Germany")});
    const VpnKeyPtr second =
        makeKey(QStringLiteral("Second"), {QStringLiteral("Finland"), QStringLiteral("Austria")});
    openWith({first, second});
    click(card(1)->connectButton());
    ASSERT_TRUE(connectedWith(second));

    KeyCardNew* other = card(0);
    // While another key is connected, an idle card offers "disconnect" and yet reports itself as
    // disconnected, with the idle colour and the greyed world picture.
    EXPECT_EQ(other->connectButton()->text(), QStringLiteral("отключиться"));
    EXPECT_EQ(other->statusLabel()->text(), QStringLiteral("отключено"));
    EXPECT_EQ(other->model().statusColor(), KeyCardModel::idleColour);
    EXPECT_EQ(other->locationButton()->picture(), KeyCardModel::worldDisabled);
    // "online" comes only after the connectivity check has been answered, which is later than the
    // connection itself, so it needs its own wait.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return card(1)->model().statusDescription() == QStringLiteral("online"); }, 5000));
    EXPECT_EQ(card(1)->model().statusColor(), KeyCardModel::onlineColour);
    EXPECT_EQ(card(1)->statusLabel()->accessibleDescription(), QStringLiteral("online"));

    // Despite its label, the button does not merely disconnect: the connection moves over to this
    // card's key.
    click(other->connectButton());
    ASSERT_TRUE(connectedWith(first));
    EXPECT_EQ(card(0)->statusLabel()->text(), first->vlessStatics.first()->address);
    EXPECT_EQ(card(0)->locationButton()->picture(),
              VlessLocations::flagCircle(VlessLocationNew::germany));

    // On the card that holds the connection, the same button ends it.
    click(card(0)->connectButton());
    EXPECT_TRUE(waitForState(ConnectionProviderState::disconnect));
}

TEST_F(VpnTabTest, ForeignSubscriptionIsWarnedAboutBeforeConnecting) {
    // The list must not be empty here: with no domains every subscription counts as the service's
    // own, and no warning would appear.
    ServiceDomains::domains = {QStringLiteral("talvo.example")};
    const VpnKeyPtr foreign = makeKey(QStringLiteral("Foreign"), {QStringLiteral("Germany")},
                                      QStringLiteral("https://other.example.net/sub"));
    openWith({foreign});
    click(card(0)->connectButton());
    auto* warning = topDialog<AlienKeyDialog>();
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(connection().state(), ConnectionProviderState::disconnect);

    // Clicking the barrier closes the warning without a choice, which must count as a refusal.
    click(app->navigator()->barrierOf(warning));  // beside the dialog: no answer
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app->navigator()->canPop(); }, 5000));
    // Runs whatever the closing has queued, so a connection started from it would show in the
    // check below.
    QCoreApplication::processEvents();
    EXPECT_EQ(connection().state(), ConnectionProviderState::disconnect);

    // The unanswered warning is not remembered, so the second attempt asks again.
    click(card(0)->connectButton());
    warning = topDialog<AlienKeyDialog>();
    ASSERT_NE(warning, nullptr);
    click(warning->buttons()[1]);  // riskDataButton
    EXPECT_TRUE(connectedWith(foreign));
}

TEST_F(VpnTabTest, ServiceSubscriptionConnectsWithoutWarning) {
    ServiceDomains::domains = {QStringLiteral("talvo.example")};
    // The address is a subdomain, sub.talvo.example, while the list holds talvo.example:
    // subdomains belong to the service too.
    const VpnKeyPtr own = makeKey(QStringLiteral("Own"), {QStringLiteral("Germany")},
                                  QStringLiteral("https://sub.talvo.example/sub"));
    openWith({own});
    click(card(0)->connectButton());
    // The warning of a foreign key is up as soon as click() returns, so its absence can be checked
    // here without waiting.
    EXPECT_EQ(topDialog<AlienKeyDialog>(), nullptr);
    EXPECT_TRUE(connectedWith(own));
}

TEST_F(VpnTabTest, RefreshOfTheConnectedKeyReconnectsAndOfAnotherLeavesTheConnection) {
    // The subscription body is plain text with one link per line. The addresses differ from those
    // makeKey() gives, so new servers cannot be mistaken for old ones.
    subscriptionHost([](const FakeHttpServer::Request&) {
        const QString body = link(QStringLiteral("198.51.100.7"), QStringLiteral("Finland")) +
                             QStringLiteral("\n") +
                             link(QStringLiteral("198.51.100.8"), QStringLiteral("Austria"));
        return FakeHttpServer::Reply::of(200, body.toUtf8());
    });
    const QString sub = subscriptions->url(QStringLiteral("/sub"));
    const VpnKeyPtr connected =
        makeKey(QStringLiteral("Connected"), {QStringLiteral("Germany")}, sub);
    const VpnKeyPtr idle = makeKey(QStringLiteral("Idle"), {QStringLiteral("Germany")}, sub);
    openWith({connected, idle});
    click(card(0)->connectButton());
    ASSERT_TRUE(connectedWith(connected));

    // Another key: new servers, the connection is not touched.
    states.clear();
    click(card(1)->refreshButton());
    EXPECT_TRUE(card(1)->model().isUpdating());
    EXPECT_EQ(card(1)->refreshButton()->picture(), std::nullopt) << "the spinner shows";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card(1)->model().isUpdating(); }, 10000));
    // A refresh stores a new record, and idle still points to the old one. The result has to be
    // read from the store.
    const VpnKeyPtr refreshed = keys.vpnKeys()[1];
    ASSERT_EQ(refreshed->vlessStatics.size(), 2);
    EXPECT_EQ(refreshed->vlessStatics[0]->address, QStringLiteral("198.51.100.7"));
    // The servers are replaced, but the key keeps the title it had.
    EXPECT_EQ(refreshed->title, QStringLiteral("Idle"));
    // The whole history since the clear is searched, so even a brief reconnect would be found.
    EXPECT_EQ(std::count(states.begin(), states.end(), ConnectionProviderState::reconnecting), 0);
    EXPECT_EQ(connection().currentKey(), connected);
    EXPECT_EQ(openDialogs<ErrorDialog>(), 0);
    // Stored as the next start reads the file, and still after a later change of another key.
    const auto storedOnDisk = [&] {
        // A second Preferences object reads the file anew, so what is seen is on disk and not only
        // in the memory of the first.
        return Preferences(preferences.filePath())
            .value(Preferences::keyVpnKeysNew)
            .value_or(QString());
    };
    EXPECT_TRUE(storedOnDisk().contains(QStringLiteral("198.51.100.8")));
    // Changing the other key saves the list again. If that save used an outdated copy of the list,
    // the refreshed servers would vanish from the file.
    keys.changeSni(connected, QStringLiteral("www.example.com"));
    EXPECT_TRUE(storedOnDisk().contains(QStringLiteral("198.51.100.8")));

    // The connected key: it connects again with the new servers.
    states.clear();
    click(card(0)->refreshButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card(0)->model().isUpdating(); }, 10000));
    EXPECT_EQ(keys.vpnKeys()[0]->vlessStatics.size(), 2);
    // Reconnecting may be over before a wait looks at the current state, so the recorded history
    // is searched instead.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return std::count(states.begin(), states.end(), ConnectionProviderState::reconnecting) >
                   0;
        },
        10000));
    // The record is taken from the store again: connected now points to the one from before the
    // refresh and would never match.
    EXPECT_TRUE(connectedWith(keys.vpnKeys()[0]));
    // The card follows the new record, the one the connection runs on.
    EXPECT_TRUE(card(0)->model().isConnected());
}

TEST_F(VpnTabTest, ConnectWhileRefreshingDoesNothingAndAFailedRefreshIsShown) {
    subscriptionHost([](const FakeHttpServer::Request&) {
        FakeHttpServer::Reply reply;
        reply.hang = true;
        return reply;
    });
    const VpnKeyPtr key = makeKey(QStringLiteral("Key"), {QStringLiteral("Germany")},
                                  subscriptions->url(QStringLiteral("/sub")));
    openWith({key});
    // The server never answers, so this limit of 300 ms is what makes the refresh fail.
    card(0)->model().setUpdateTimeLimitForTests(std::chrono::milliseconds(300));
    click(card(0)->refreshButton());
    ASSERT_TRUE(card(0)->model().isUpdating());
    click(card(0)->connectButton());
    QCoreApplication::processEvents();
    EXPECT_EQ(connection().state(), ConnectionProviderState::disconnect);
    // Stronger than the state alone: the connection has sent no change signal since the window
    // opened.
    EXPECT_TRUE(states.empty());

    // Nobody asks for this dialog; it appears by itself when the time limit runs out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return topDialog<ErrorDialog>() != nullptr; }, 5000));
    EXPECT_EQ(topDialog<ErrorDialog>()->errorText(),
              QStringLiteral("Не удалось обновить ключ доступа"));
    EXPECT_FALSE(card(0)->model().isUpdating());
    // The failed refresh leaves the key with the server it had.
    EXPECT_EQ(key->vlessStatics.size(), 1);
}

TEST_F(VpnTabTest, OneErrorGivesOneDialogWithThreeCards) {
    QFile::remove(TestEnv::dir() + QStringLiteral("/lib_win/xray"));  // the connect fails
    const VpnKeyPtr a = makeKey(QStringLiteral("A"), {QStringLiteral("Germany")});
    // All three cards show the same connection, so each could report its error; the test expects
    // one report between them.
    openWith({a, makeKey(QStringLiteral("B"), {QStringLiteral("Finland")}),
              makeKey(QStringLiteral("C"), {QStringLiteral("Austria")})});
    click(card(0)->connectButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return topDialog<ErrorDialog>() != nullptr; }, 15000));
    ASSERT_TRUE(waitForState(ConnectionProviderState::disconnect));
    // Gives a second dialog the chance to open before they are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(openDialogs<ErrorDialog>(), 1);
    // Showing the error also uses it up, so a later redraw cannot bring the same message again.
    EXPECT_FALSE(connection().errorMessage().has_value());
    EXPECT_EQ(card(0)->statusLabel()->text(), QStringLiteral("отключено"));
}

TEST_F(VpnTabTest, MaskAndLocationButtonsTellWhyNotWhileTheStateForbidsIt) {
    const VpnKeyPtr key = makeKey(QStringLiteral("Key"), {QStringLiteral("Germany")});
    openWith({key});
    // The two buttons have opposite conditions: choosing a location needs a connection, while
    // changing the mask needs there to be none.
    click(card(0)->locationButton());
    auto* info = topDialog<InformDialog>();
    ASSERT_NE(info, nullptr);
    // The expected text is looked up by its key, so the test does not depend on the language or
    // the wording.
    EXPECT_EQ(info->message(), registry->appState().localeCustom().text(
                                   QStringLiteral("locationDialogWithoutConnection")));
    click(info->buttons().first());
    // The barrier must be gone first, as it would take the next click in place of the connect
    // button.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app->navigator()->canPop(); }, 5000));

    click(card(0)->connectButton());
    ASSERT_TRUE(connectedWith(key));
    click(card(0)->maskChangeButton());
    info = topDialog<InformDialog>();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->message(), registry->appState().localeCustom().text(
                                   QStringLiteral("notChangeSniDialogWithConnection")));
    EXPECT_EQ(openDialogs<ChangeSniDialog>(), 0);
}

TEST_F(VpnTabTest, MaskHelpOpensTheExplanationAndAClickBesideClosesIt) {
    openWith({makeKey(QStringLiteral("Key"), {QStringLiteral("Germany")})});
    click(card(0)->maskHelpButton());
    auto* help = topDialog<SniSettingsInfoDialog>();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->title(), QStringLiteral("Маскировка трафика"));
    // This dialog only explains, so a click beside it may close it; the dialog for changing the
    // mask has a barrier that may not be dismissed.
    EXPECT_TRUE(app->navigator()->barrierOf(help)->isDismissible());
    click(app->navigator()->barrierOf(help));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !app->navigator()->canPop(); }, 5000));
}

// Adds a backend for the list of masks to the fixture. A test calls backendWith() before
// openWith(), because the address and code reach the models through the settings at opening.
// Without a backend, a test fills the list through the preferences.
class MaskDialogTest : public VpnTabTest {
protected:
    // A backend whose list of masks the test releases when it wants.
    void backendWith(QStringList masks) {
        // The handler captures the masks by value, since it runs long after this call has
        // returned.
        backend = std::make_unique<FakeHttpServer>(
            FakeHttpServer::Scheme::http, [masks](const FakeHttpServer::Request&) {
                nlohmann::json list = nlohmann::json::array();
                for (const QString& m : masks) {
                    list.push_back(m.toStdString());
                }
                FakeHttpServer::Reply reply = FakeHttpServer::Reply::of(
                    200, QByteArray::fromStdString(nlohmann::json{{"snis", list}}.dump()));
                // A held reply stays with the server until releaseHeld(), so a test can look at
                // the dialog while it is loading.
                reply.held = true;
                return reply;
            });
        backend->listen();
        settings.baseUrls = {backend->baseUrl()};
        settings.listsSecretCode = QStringLiteral("code");
    }

    // Numbered from one, so row 0 of a dialog shows mask1 and row 2 shows mask3.
    static QStringList masks(int count) {
        QStringList names;
        for (int i = 1; i <= count; ++i) {
            names.append(QStringLiteral("mask%1.example.net").arg(i));
        }
        return names;
    }

    // The first card's mask dialog, opened by its change button.
    ChangeSniDialog* openDialog() {
        click(card(0)->maskChangeButton());
        auto* dialog = topDialog<ChangeSniDialog>();
        EXPECT_NE(dialog, nullptr);
        // A click beside this dialog must not close it, so tests leave it by the close button or
        // by choosing a mask.
        EXPECT_FALSE(app->navigator()->barrierOf(dialog)->isDismissible());
        return dialog;
    }

    std::unique_ptr<FakeHttpServer> backend;
};

TEST_F(MaskDialogTest, AnEmptyListIsRefreshedAtOnce) {
    backendWith(masks(3));
    const VpnKeyPtr key = makeKey(QStringLiteral("Key"), {QStringLiteral("Germany")});
    openWith({key});
    // The start's own refresh is held too: the list is still empty.
    ASSERT_TRUE(registry->appState().allowedSnis().isEmpty());
    ChangeSniDialog* dialog = openDialog();
    // Nobody has pressed the update button: opening the dialog with an empty list starts the
    // refresh by itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isLoading(); }, 5000));
    EXPECT_TRUE(dialog->progress()->isVisible());
    EXPECT_FALSE(dialog->updateButton()->isVisible());
    // The start's request and the dialog's.
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend->requests.size() == 2; }, 5000));
    // Answers both waiting requests together. Only now may the spinner give way to the update
    // button and the rows.
    backend->releaseHeld();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isLoading(); }, 5000));
    EXPECT_TRUE(dialog->updateButton()->isVisible());
    ASSERT_EQ(dialog->rows().size(), 3);
    EXPECT_EQ(dialog->rows()[0]->accessibleName(), QStringLiteral("mask1.example.net"));
}

TEST_F(MaskDialogTest, ADialogClosedDuringItsRefreshIsLeftAlone) {
    backendWith(masks(3));
    openWith({makeKey(QStringLiteral("Key"), {QStringLiteral("Germany")})});
    // A QPointer turns null when the dialog is destroyed, so the test can wait for the real end of
    // the object and not just for its closing.
    QPointer<ChangeSniDialog> dialog = openDialog();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog && dialog->isLoading(); }, 5000));
    click(dialog->closeButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 5000));
    // Both requests must have reached the server, or the dialog's answer would not be among those
    // released after it is gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend->requests.size() == 2; }, 5000));
    // Set up before the release, so the signal cannot slip past between the two.
    QSignalSpy refreshed(&registry->appState(), &AppState::allowedSnisRefreshed);
    backend->releaseHeld();
    EXPECT_TRUE(refreshed.wait(5000));
    EXPECT_FALSE(app->navigator()->canPop());
}

TEST_F(MaskDialogTest, TheActiveRowIsBroughtIntoViewBeyondPositionFive) {
    backendWith(masks(20));
    // The list is stored before opening, so the dialog has its rows at once and does not begin a
    // refresh.
    preferences.writeSnis(masks(20));
    const struct {
        int position;  // 0: a mask not on the list
        int scrolledRows;
    } cases[] = {{8, 5}, {3, 0}, {0, 0}};
    for (const auto& c : cases) {
        // Position 8 scrolls five rows, which puts mask6 at the top and the active row third.
        // Position 3 is visible without scrolling, and a mask missing from the list leaves the
        // view at the top.
        SCOPED_TRACE(c.position);
        const auto key = makeKey(QStringLiteral("Key"), {QStringLiteral("Germany")});
        key->overrideSni = c.position ? QStringLiteral("mask%1.example.net").arg(c.position)
                                      : QStringLiteral("elsewhere.example.net");
        // The window is opened for the first case only; later cases exchange the key in the same
        // window, so the dialog is tried on a card already in use.
        if (!app) {
            openWith({key});
        } else {
            keys.deleteKey(*keys.vpnKeys().first());
            keys.addKey(key);
        }
        ASSERT_EQ(registry->appState().allowedSnis().size(), 20);
        ChangeSniDialog* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        const int rowHeight = dialog->rows().first()->height();
        // Scrolling belongs to the work after the dialog's first frame. For the cases that expect
        // 0 the bar would match too early without this wait.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->firstFrameWorkDone(); }, 5000));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return dialog->list()->verticalScrollBar()->value() == c.scrolledRows * rowHeight;
            },
            5000));
        // The active row takes the keyboard; without one nothing does.
        const auto focused = std::find_if(dialog->rows().begin(), dialog->rows().end(),
                                          [](SniRow* row) { return row->hasFocus(); });
        // Turns the focused row into a position counted from one, with 0 for no row, to match the
        // numbers in the table.
        EXPECT_EQ(focused == dialog->rows().end() ? 0 : (focused - dialog->rows().begin()) + 1,
                  c.position);
        const bool anyActive = std::any_of(dialog->rows().begin(), dialog->rows().end(),
                                           [](SniRow* row) { return row->isActive(); });
        EXPECT_EQ(anyActive, c.position != 0);
        EXPECT_FALSE(dialog->isLoading()) << "a non-empty list is not refreshed";
        click(dialog->closeButton());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !app->navigator()->canPop(); }, 5000));
    }
}

TEST_F(MaskDialogTest, ChoosingAMaskSavesItAndCloses) {
    preferences.writeSnis(masks(4));
    const VpnKeyPtr key = makeKey(QStringLiteral("Key"), {QStringLiteral("Germany")});
    openWith({key});
    ChangeSniDialog* dialog = openDialog();
    ASSERT_EQ(dialog->rows().size(), 4);
    // Row 2 is the third mask, mask3.example.net.
    click(dialog->rows()[2]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app->navigator()->canPop(); }, 5000));
    EXPECT_EQ(keys.vpnKeys().first()->overrideSni, QStringLiteral("mask3.example.net"));
    // The stored text is checked besides the key in memory, so the choice also survives a restart.
    EXPECT_TRUE(keys.storedText().contains(QStringLiteral("mask3.example.net")));
    EXPECT_EQ(card(0)->shownMask(), QStringLiteral("Маска: mask3.example.net"));
}

// Real Tab and Shift+Tab presses through the window: every stop is a control a user sees, none is
// the tab's scrolling column, and the cards come one after another in their order (brought into
// view as the keyboard reaches them), also where a screenful of cards has been reused.
TEST_F(VpnTabTest, TabStopsOnlyAtControlsAndWalksTheCardsInOrder) {
    MainPage& page = openWith({});
    VpnTab* tab = page.vpnTab();
    ASSERT_NE(tab->withoutKeysPanel(), nullptr);
    // Without keys the panel's controls, then cards made after the page and its tab bar.
    for (const int count : {0, 8}) {
        SCOPED_TRACE(count);
        // With a count of 0 nothing is added and the panel stays. The eight keys come later, so
        // their cards are younger than the page's buttons and would be last in Qt's default tab
        // order.
        for (const VpnKeyPtr& key : numberedKeys(count)) {
            keys.addKey(key);
        }
        // Both directions start from the same control outside the tab, whatever the previous round
        // left focused.
        page.settingsButton()->setFocus(Qt::OtherFocusReason);
        for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
            std::vector<int> cards;  // the key of each card reached, without repeats
            int panelStops = 0;
            for (int press = 0; press < 100; ++press) {
                QTest::keyClick(window->windowHandle(), key);
                QWidget* focused = QApplication::focusWidget();
                ASSERT_NE(focused, nullptr);
                // Each stop must be a button; a scroll area or plain container that takes the
                // focus fails here and is named in the message.
                ASSERT_NE(qobject_cast<QAbstractButton*>(focused), nullptr)
                    << "a Tab stop at " << focused->metaObject()->className() << " "
                    << focused->objectName().toStdString();
                ASSERT_TRUE(focused->isVisible());
                // Stops elsewhere on the page need only be visible buttons; the checks below are
                // about the tab.
                if (!tab->isAncestorOf(focused)) {
                    continue;
                }
                // The control's rectangle in the tab's coordinates. It must lie wholly inside, so
                // a card reached by the keyboard has to be scrolled into view first.
                const QRect place(focused->mapTo(tab, QPoint(0, 0)), focused->size());
                EXPECT_TRUE(tab->rect().contains(place)) << "out of view at press " << press;
                panelStops +=
                    tab->withoutKeysPanel() && tab->withoutKeysPanel()->isAncestorOf(focused);
                // Climbs from the focused control to the card that holds it, or to null for a
                // control outside any card.
                QWidget* holder = focused->parentWidget();
                while (holder && !qobject_cast<KeyCardNew*>(holder)) {
                    holder = holder->parentWidget();
                }
                if (auto* card = qobject_cast<KeyCardNew*>(holder)) {
                    // Skips the four characters of "Key ", so "Key 5" gives 5.
                    const int line = card->vpnKey()->title.mid(4).toInt();
                    // A card has several buttons and is met on several presses in a row; it is
                    // noted once per visit.
                    if (cards.empty() || cards.back() != line) {
                        cards.push_back(line);
                    }
                }
            }
            EXPECT_EQ(panelStops > 0, count == 0);
            // Compares two truths: with eight keys at least eight visits are needed, so each card
            // can have its turn, and without keys there must be fewer.
            ASSERT_EQ(cards.size() >= 8, count > 0);
            // Going back by one is written as going forward by count - 1, which keeps the
            // remainder positive: from 3 it is (3 + 7) % 8 = 2, and from 0 it is 7. Without keys
            // no card was noted, so the loop does not divide by zero.
            const int step = key == Qt::Key_Tab ? 1 : count - 1;
            for (size_t i = 1; i < cards.size(); ++i) {
                EXPECT_EQ(cards[i], (cards[i - 1] + step) % count) << "stop " << i;
            }
        }
    }
}

TEST_F(VpnTabTest, BadInputGivesASaneScreen) {
    // Far longer than any card is wide, with server titles that name no country.
    auto key = makeKey(QString(10000, QLatin1Char('W')),
                       {QStringLiteral("Nowhere 1"), QStringLiteral("Nowhere 2")});
    // This mask is not among the 5000 stored below, so the dialog also opens without an active
    // row.
    key->overrideSni = QString(5000, QLatin1Char('m'));
    QStringList many;
    for (int i = 0; i < 5000; ++i) {
        many.append(QStringLiteral("sni%1.example.net").arg(i));
    }
    preferences.writeSnis(many);
    openWith({key});
    KeyCardNew* c = card(0);
    ASSERT_NE(c, nullptr);
    EXPECT_LE(c->width(), app->width());
    // The label holds a shortened text, so the 10000 characters can neither widen the card nor
    // slow its drawing.
    EXPECT_LT(c->titleLabel()->text().size(), 200) << "the title is cut to the card";
    click(c->maskChangeButton());
    auto* dialog = topDialog<ChangeSniDialog>();
    ASSERT_NE(dialog, nullptr);
    // Checked straight after opening: the dialog appears before all its rows are made, so the
    // window does not stall on 5000 widgets.
    EXPECT_LT(dialog->rows().size(), 5000) << "the rest comes in slices";
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->allRowsBuilt(); }, 10000));
    EXPECT_EQ(dialog->rows().size(), 5000);
    // The last row shows the last mask, so building in slices has kept the order to the end.
    EXPECT_EQ(dialog->rows().last()->maskName(), many.last());
    // The list scrolls inside the dialog; its 5000 rows must not make the dialog taller than the
    // window.
    EXPECT_LE(dialog->height(), app->height());
    click(dialog->closeButton());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !app->navigator()->canPop(); }, 5000));
}

#include "vpn_tab_test.moc"
