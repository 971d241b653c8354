// The key page and the QR screen in the program's window, driven by real clicks and keys, over
// the real models with the backend and subscriptions on loopback.
#include <QAccessible>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QWindow>
#include <nlohmann/json.hpp>

#include "core/service_domains.h"
#include "screen_fixture.h"
#include "support/vless_link.h"
#include "ui/alien_key_dialog.h"
#include "ui/barrier.h"
#include "ui/delete_key_dialog.h"
#include "ui/error_dialog.h"
#include "ui/field_box.h"
#include "ui/key_field.h"
#include "ui/key_page_new.h"
#include "ui/kit/my_button.h"
#include "ui/kit/my_button_b.h"
#include "ui/kit/qr_picture.h"
#include "ui/paste_button.h"
#include "ui/qr_adding_key_screen.h"

namespace {

// Links made here differ only in their title, which ends the link; tests use it to tell servers
// apart and to alter the last one by typing at the end.
QString sampleLink(const QString& title = QStringLiteral("Finland 1")) {
    return VlessLink{.title = title}.text();
}

}  // namespace

// Puts a loopback backend behind the app. It answers the registration of a QR code and the polls
// for its key; a test steers it by setting the registration status and the list of poll answers
// before the screen is opened.
class KeyPagesTest : public ScreenFixture {
protected:
    // The handler is installed before the server listens, so no request can arrive without an
    // answer. The settings are filled in here because the screens receive them when they are
    // opened later.
    KeyPagesTest() {
        backend.setHandler([this](const FakeHttpServer::Request& request) {
            if (request.target.endsWith("/new_qr_connect/")) {
                return FakeHttpServer::Reply::of(registration, "{}");
            }
            if (request.target.endsWith("/get_qr_connect/")) {
                ++polls;
                polledCodes.append(QString::fromStdString(
                    nlohmann::json::parse(request.body.toStdString(), nullptr, false)
                        .value("qr_sec", std::string())));
                // Each poll takes the next answer and the last one repeats: with three answers
                // poll 1 gets index 0 and poll 5 gets index 2. With an empty list the index is -1,
                // for which value() returns the default, a 425 that keeps the polling going.
                return pollAnswers.value(std::min(polls, int(pollAnswers.size())) - 1,
                                         FakeHttpServer::Reply::of(425, "{}"));
            }
            return FakeHttpServer::Reply::of(404, "{}");
        });
        backend.listen();
        settings.baseUrls = {backend.url(QStringLiteral("/api/"))};
        settings.qrSecretCode = QString(128, QLatin1Char('a'));
    }

    // Valid only after the app has been opened, since it dereferences the app's navigator.
    Navigator& navigator() { return *app->navigator(); }

    // Without an id the page adds a key, with one it edits the stored key. The app is opened on
    // first use, so a test can store a key beforehand or open the app itself.
    KeyPageNew* openPage(std::optional<QString> keyId = std::nullopt) {
        if (!app) {
            open();
        }
        // Opened through the page's own entry point, so the tests also cover how it is placed on
        // the navigator.
        KeyPageNew* page =
            KeyPageNew::open(navigator(), registry->appState(), keys,
                             registry->connectionProvider(), settings, std::move(keyId));
        EXPECT_NE(page, nullptr);
        // The fields are filled after the first frame.
        EXPECT_TRUE(QTest::qWaitFor([page] { return !page->nameField()->text().isEmpty(); }, 5000));
        return page;
    }

    // Tells that the check has ended, not that the key is valid; a test looks at the icon colour
    // or the model for the verdict.
    bool checked(KeyPageNew* page) {
        return QTest::qWaitFor([page] { return !page->model().isChecking(); }, 10000);
    }

    template <typename T>
    T* top() {
        // On an empty navigator the index is -1, value() gives null and the cast passes it on, so
        // null means either no route or a route of another type.
        return qobject_cast<T*>(navigator().routes().value(navigator().routes().size() - 1));
    }

    VpnKeyPtr storeKey(const QString& title) {
        // The list loads on the first turn of the event loop; a key added before would come
        // back a second time from the stored list.
        EXPECT_TRUE(QTest::qWaitFor([this] { return keys.isLoaded(); }, 5000));
        // The link goes through the same import as in the program, so the stored key has parsed
        // servers; waitFor keeps the event loop turning until the import is done.
        auto key = QCoro::waitFor(keys.import().extractFrom(sampleLink()));
        key->title = title;
        keys.addKey(key);
        return key;
    }

    FakeHttpServer backend{FakeHttpServer::Scheme::http};
    // HTTP status of the reply to a code's registration; 200 lets the QR screen go on to poll.
    int registration = 200;
    // Counts the polls of all screens together and also selects the next answer, so setting it to
    // 0 starts the list of answers over.
    int polls = 0;
    // The code sent with each poll, in order of arrival, which tells apart the polls of two
    // screens opened one after the other.
    QStringList polledCodes;
    QList<FakeHttpServer::Reply> pollAnswers;
};

TEST_F(KeyPagesTest, AddingAPastedLinkThroughClicks) {
    KeyPageNew* page = openPage();
    // Only adding has the QR button; only editing has delete.
    ASSERT_NE(page->qrButton(), nullptr);
    EXPECT_EQ(page->deleteButton(), nullptr);
    EXPECT_EQ(page->nameField()->text(),
              registry->appState().localeCustom().text(TextKey::myVpnKey));
    EXPECT_TRUE(page->pasteButton()->isVisible());
    // Transparent means there is no verdict yet; the icon takes a colour only once a text has been
    // checked.
    EXPECT_EQ(page->keyIconColour(), QColor(Qt::transparent));

    QApplication::clipboard()->setText(sampleLink());
    click(page->pasteButton());
    ASSERT_TRUE(checked(page));
    EXPECT_EQ(page->keyField()->text(), sampleLink());
    EXPECT_FALSE(page->pasteButton()->isVisible());
    EXPECT_EQ(page->keyIconColour(), KeyPageNew::validColour);

    click(page->saveButton());
    // The sample link does not belong to the service, so saving asks first and nothing is stored
    // until the user agrees.
    auto* warning = top<AlienKeyDialog>();
    ASSERT_NE(warning, nullptr);
    EXPECT_TRUE(warning->isBase64());
    click(warning->buttons()[1]);  // continue
    // Saving goes on after the click has returned, so the test waits for the key to appear in the
    // list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return keys.vpnKeys().size() == 1; }, 5000));
    EXPECT_EQ(keys.vpnKeys().first()->title,
              registry->appState().localeCustom().text(TextKey::myVpnKey));
    EXPECT_FALSE(navigator().canPop());
}

TEST_F(KeyPagesTest, ThePasteButtonLeavesAndComesBackAndTheIconTurnsRed) {
    KeyPageNew* page = openPage();
    page->keyField()->setFocus();
    // The text has the right scheme but nothing usable after it, so it is checked and rejected.
    // The paste button goes as soon as the field holds text, before that verdict.
    QTest::keyClicks(page->keyField(), QStringLiteral("vless://x"));
    EXPECT_FALSE(page->pasteButton()->isVisible());
    ASSERT_TRUE(checked(page));
    EXPECT_EQ(page->keyIconColour(), KeyPageNew::invalidColour);
    page->keyField()->selectAll();
    QTest::keyClick(page->keyField(), Qt::Key_Backspace);
    EXPECT_TRUE(page->pasteButton()->isVisible());
    ASSERT_TRUE(checked(page));
    // An emptied field is not an invalid one: the icon goes back to having no colour instead of
    // staying red.
    EXPECT_EQ(page->keyIconColour(), QColor(Qt::transparent));
}

TEST_F(KeyPagesTest, PastedLinesStayLinesWhenTheFieldIsEditedAfterwards) {
    KeyPageNew* page = openPage();
    // Two links on two lines make a key with two servers. A single-line field would normally lose
    // the break, and the two links would run into one.
    QApplication::clipboard()->setText(sampleLink() + QStringLiteral("\n") +
                                       sampleLink(QStringLiteral("Japan 2")));
    click(page->pasteButton());
    ASSERT_TRUE(checked(page));
    ASSERT_EQ(page->model().parsedKey()->vlessStatics.size(), 2);
    page->keyField()->setFocus();
    // Moves the caret to the end without selecting, so the typed digit is added to the second
    // link's title and "Japan 2" becomes "Japan 23".
    page->keyField()->end(false);
    QTest::keyClicks(page->keyField(), QStringLiteral("3"));
    ASSERT_TRUE(checked(page));
    ASSERT_TRUE(page->model().isKeyValid());
    // Still two servers after the edit, which shows that the line break between the links was kept
    // in the text behind the field.
    EXPECT_EQ(page->model().parsedKey()->vlessStatics.size(), 2);
    EXPECT_EQ(page->model().parsedKey()->vlessStatics.last()->title, QStringLiteral("Japan 23"));
}

TEST_F(KeyPagesTest, AnEmptyNameShowsTheRequiredHintUntilTyping) {
    KeyPageNew* page = openPage();
    QApplication::clipboard()->setText(sampleLink());
    click(page->pasteButton());
    ASSERT_TRUE(checked(page));
    page->nameField()->setFocus();
    // The page fills in a default name, so it has to be removed before saving without a name can
    // be tried.
    page->nameField()->selectAll();
    QTest::keyClick(page->nameField(), Qt::Key_Backspace);
    click(page->saveButton());
    EXPECT_EQ(page->nameField()->placeholderText(), QStringLiteral("*required"));
    EXPECT_EQ(page->nameHintColour(), KeyPageNew::requiredColour);
    // The key itself is valid here, so the missing name alone is what stopped the save.
    EXPECT_TRUE(keys.vpnKeys().isEmpty());
    // One typed letter is enough to bring back both the usual hint text and its colour.
    QTest::keyClicks(page->nameField(), QStringLiteral("a"));
    EXPECT_EQ(page->nameField()->placeholderText(),
              registry->appState().localeCustom().text(TextKey::keyTitle));
    EXPECT_EQ(page->nameHintColour(), KeyPageNew::hintColour);
}

TEST_F(KeyPagesTest, EditingDeletesAfterTheConfirmationOverTheDimmedPage) {
    const VpnKeyPtr stored = storeKey(QStringLiteral("Home"));
    KeyPageNew* page = openPage(stored->id);
    EXPECT_EQ(page->qrButton(), nullptr);
    ASSERT_NE(page->deleteButton(), nullptr);
    EXPECT_EQ(page->nameField()->text(), QStringLiteral("Home"));
    ASSERT_TRUE(checked(page));
    EXPECT_EQ(page->keyIconColour(), KeyPageNew::validColour);

    click(page->deleteButton());
    auto* confirm = top<DeleteKeyDialog>();
    ASSERT_NE(confirm, nullptr);
    // The dimming comes from the barrier the navigator puts under the dialog, so it is read there
    // and not from the dialog.
    EXPECT_DOUBLE_EQ(navigator().barrierOf(confirm)->opacity(), 0.75);
    click(confirm->buttons()[0]);  // yesDelete
    EXPECT_TRUE(keys.vpnKeys().isEmpty());
    // Confirming closes the page along with the dialog, as the key being edited is gone.
    EXPECT_FALSE(navigator().canPop());
    // A key id no longer in the list opens nothing.
    EXPECT_EQ(KeyPageNew::open(navigator(), registry->appState(), keys,
                               registry->connectionProvider(), settings, stored->id),
              nullptr);
}

TEST_F(KeyPagesTest, EnterOnAFocusedBoxPutsTheCaretIntoItsFieldAndBack) {
    KeyPageNew* page = openPage();
    // Both boxes must behave alike: Enter goes into the field with a short delay and comes back to
    // the box at once, which is why only the way in is waited for.
    for (FieldBox* box : {page->nameBox(), page->keyBox()}) {
        box->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(box->hasFocus());
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_TRUE(box->hasFocus());  // not at once
        EXPECT_TRUE(QTest::qWaitFor([box] { return box->field()->hasFocus(); }, 2000));
        QTest::keyClick(box->field(), Qt::Key_Return);
        EXPECT_TRUE(box->hasFocus());
    }
}

// The pointer passing over "save" while the user typed used to take the focus: the next keys
// were lost and a Space pressed the button. Between buttons the focus still follows the pointer.
TEST_F(KeyPagesTest, ThePointerOverAButtonLeavesTheTypingWhereItIs) {
    KeyPageNew* page = openPage();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Keys and pointer moves go to the native window and not to a widget, so Qt itself routes them
    // to whatever has the focus. Sent straight to the field they would arrive even if the focus
    // had been lost.
    QWindow* handle = window->windowHandle();
    const auto type = [handle](const char* text) {
        for (const char* c = text; *c; ++c) {
            QTest::keyClick(handle, *c);
        }
    };
    const auto pointAt = [&](QWidget* w) {
        QTest::mouseMove(handle, w->mapTo(window.get(), w->rect().center()));
    };
    // The loop needs both entries to have one type, hence the cast of the key field to its base
    // class.
    for (QLineEdit* field : {page->nameField(), static_cast<QLineEdit*>(page->keyField())}) {
        SCOPED_TRACE(field->metaObject()->className());
        click(field);
        ASSERT_TRUE(field->hasFocus());
        // The name field starts with a default text; selecting it lets the typed letters replace
        // it, so that the comparison below is exact.
        field->selectAll();
        type("ab");
        pointAt(page->saveButton());
        // Starts with a space on purpose: had the button taken the focus, the space would press it
        // and the letters would be lost.
        type(" cd");
        EXPECT_EQ(field->text(), QStringLiteral("ab cd"));
        EXPECT_TRUE(field->hasFocus());
        EXPECT_FALSE(page->saveButton()->hasFocus());
        // A second route would be a dialog opened by the press.
        EXPECT_FALSE(navigator().routes().size() > 1) << "Space pressed save";
        pointAt(page->nameBox());  // off the button again
    }

    // Out of the field (Enter hands the focus to its box), the pointer carries it again.
    QTest::keyClick(handle, Qt::Key_Return);
    // The key field was the last in the loop, so this confirms that Enter really took the focus
    // out of it before the pointer is tried again.
    ASSERT_FALSE(QApplication::focusWidget() == page->keyField());
    pointAt(page->saveButton());
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->saveButton()->hasFocus(); }, 2000));
    pointAt(page->closeButton());
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->closeButton()->hasFocus(); }, 2000));
}

// Escape answers the foreign-key warning as a click beside it (nothing saved, the page stays)
// and leaves the QR screen as its close button does: no more polls.
TEST_F(KeyPagesTest, EscapeLeavesTheWarningAndTheQrScreenAsTheirOwnWaysOut) {
    KeyPageNew* page = openPage();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const auto escape = [this] { QTest::keyClick(window->windowHandle(), Qt::Key_Escape); };
    QApplication::clipboard()->setText(sampleLink());
    click(page->pasteButton());
    ASSERT_TRUE(checked(page));
    click(page->saveButton());
    ASSERT_NE(top<AlienKeyDialog>(), nullptr);
    escape();
    EXPECT_EQ(top<KeyPageNew>(), page);
    // Gives the code that was waiting for the dialog's answer a chance to run; a key wrongly saved
    // after Escape would otherwise turn up only after the check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(keys.vpnKeys().isEmpty());

    click(page->qrButton());
    auto* screen = top<QrAddingKeyScreen>();
    ASSERT_NE(screen, nullptr);
    // Shortens the polling pace so that several polls fit into a test that lasts a fraction of a
    // second.
    screen->transfer().setPollIntervalForTests(std::chrono::milliseconds(20));
    ASSERT_TRUE(QTest::qWaitFor([&] { return polls >= 1; }, 5000));
    escape();
    EXPECT_FALSE(navigator().canPop());
    // Taken after the screen has closed. One further request is allowed, because a poll sent just
    // before Escape may reach the server only afterwards.
    const int sent = polls;
    QTest::qWait(200);  // ten poll intervals
    EXPECT_LE(polls, sent + 1) << "at most the one in flight";
}

TEST_F(KeyPagesTest, SaveSpinsAndIgnoresPressesWhileACheckRuns) {
    // This server accepts the request and never replies, which keeps the check running for as long
    // as the test needs it.
    FakeHttpServer silent{FakeHttpServer::Scheme::https};
    silent.setHandler([](const FakeHttpServer::Request&) {
        FakeHttpServer::Reply reply;
        reply.hang = true;
        return reply;
    });
    silent.listen();
    KeyPageNew* page = openPage();
    page->keyField()->setFocus();
    QTest::keyClicks(page->keyField(), silent.url(QStringLiteral("/never")));
    EXPECT_TRUE(page->saveButton()->isLoading());
    click(page->saveButton());
    // The page is still the topmost route, so the press opened no warning or error dialog.
    EXPECT_EQ(navigator().routes().last(), page);
    // The page stays usable: it closes at once.
    click(page->closeButton());
    EXPECT_FALSE(navigator().canPop());
}

TEST_F(KeyPagesTest, AFiveMegabytePasteOfGarbageKeepsThePageUsable) {
    KeyPageNew* page = openPage();
    // 5 * 1024 * 1024 is 5242880 characters, far more than the field displays.
    const QString garbage(5 * 1024 * 1024, QLatin1Char('B'));
    QApplication::clipboard()->setText(garbage);
    click(page->pasteButton());
    // The model keeps the whole text while the field shows a part, so the verdict below is about
    // all of it.
    EXPECT_EQ(page->model().keyText(), garbage);
    EXPECT_TRUE(page->keyField()->isShortened());
    ASSERT_TRUE(checked(page));
    EXPECT_EQ(page->keyIconColour(), KeyPageNew::invalidColour);
    click(page->saveButton());
    // With an invalid key, save neither leaves the page nor opens a dialog over it.
    EXPECT_EQ(navigator().routes().last(), page);
    EXPECT_TRUE(keys.vpnKeys().isEmpty());
}

// Five megabytes of links: far more than the field shows, all of it checked and saved.
TEST_F(KeyPagesTest, AFiveMegabytePasteShowsItsHeadAndSavesTheWholeKey) {
    QStringList links;
    qsizetype size = 0;
    // The extra 1 per link counts its line break, so the joined text comes out at about the five
    // megabytes aimed for.
    while (size < 5 * 1024 * 1024) {
        links.append(sampleLink(QStringLiteral("Node %1").arg(links.size())));
        size += links.last().size() + 1;
    }
    const QString pasted = links.join(QLatin1Char('\n'));
    KeyPageNew* page = openPage();
    QApplication::clipboard()->setText(pasted);
    click(page->pasteButton());

    EXPECT_EQ(page->model().keyText(), pasted);
    // text() gives only what is displayed; wholeText() is what any code that needs the key must
    // read.
    EXPECT_EQ(page->keyField()->wholeText(), pasted);
    const QString shown = page->keyField()->text();
    EXPECT_EQ(shown, pasted.left(KeyField::headLength) + KeyField::ellipsis);
    // Ordinary editing would change only the visible head and lose the rest, so a shortened field
    // does not take edits in the usual way.
    EXPECT_TRUE(page->keyField()->isReadOnly());
    EXPECT_FALSE(page->pasteButton()->isVisible());
    ASSERT_TRUE(checked(page));
    ASSERT_TRUE(page->model().isKeyValid());

    click(page->saveButton());
    auto* warning = top<AlienKeyDialog>();
    ASSERT_NE(warning, nullptr);
    click(warning->buttons()[1]);  // continue
    // A longer limit than elsewhere, because thousands of servers are stored in one go.
    ASSERT_TRUE(QTest::qWaitFor([&] { return keys.vpnKeys().size() == 1; }, 20000));
    const VpnKeyPtr saved = keys.vpnKeys().first();
    ASSERT_EQ(saved->vlessStatics.size(), links.size());
    // Titles count from 0, so the last server is numbered one less than the number of links;
    // finding it shows that the end of the text was not cut off.
    EXPECT_EQ(saved->vlessStatics.last()->title, QStringLiteral("Node %1").arg(links.size() - 1));
}

// A shortened view stands for the whole text: an edit replaces or clears all of it, copying
// copies all of it, moving around changes nothing.
TEST_F(KeyPagesTest, EditsOfAShortenedKeyApplyToTheWholeText) {
    // Just over 300 thousand characters, enough for the field to shorten it.
    const QString huge = QStringLiteral("vless://") + QString(300 * 1024, QLatin1Char('k'));
    const QString other = QStringLiteral("short text");
    const struct {
        const char* what;
        std::function<void(KeyField*)> edit;
        // The text the model and the field must both hold after the edit. Where it equals the huge
        // text, the field must still be shortened and read-only.
        QString keyAfter;
        // What the clipboard holds afterwards.
        QString clipboardAfter;
    } cases[] = {
        {"a typed letter", [](KeyField* f) { QTest::keyClick(f, Qt::Key_X); }, QStringLiteral("x"),
         other},
        {"Backspace", [](KeyField* f) { QTest::keyClick(f, Qt::Key_Backspace); }, QString(), other},
        {"select all, Delete",
         [](KeyField* f) {
             QTest::keyClick(f, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClick(f, Qt::Key_Delete);
         },
         QString(), other},
        {"cut", [](KeyField* f) { QTest::keyClick(f, Qt::Key_X, Qt::ControlModifier); }, QString(),
         huge},
        {"copy", [](KeyField* f) { QTest::keyClick(f, Qt::Key_C, Qt::ControlModifier); }, huge,
         huge},
        {"a keyboard paste",
         [](KeyField* f) { QTest::keyClick(f, Qt::Key_V, Qt::ControlModifier); }, other, other},
        {"moving the caret",
         [](KeyField* f) {
             QTest::keyClick(f, Qt::Key_End);
             QTest::keyClick(f, Qt::Key_Left, Qt::ShiftModifier);
         },
         huge, other},
    };
    KeyPageNew* page = openPage();
    KeyField* field = page->keyField();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QApplication::clipboard()->setText(huge);
        click(page->pasteButton());
        ASSERT_TRUE(field->isShortened());
        // The clipboard is overwritten after the paste, so that cut and copy can be told from
        // edits that leave it alone: only those two put the huge text back.
        QApplication::clipboard()->setText(other);
        field->setFocus();
        c.edit(field);
        EXPECT_EQ(page->model().keyText(), c.keyAfter);
        EXPECT_EQ(field->wholeText(), c.keyAfter);
        // Shortening and read-only go together and must end together as soon as an edit has
        // replaced or cleared the text.
        EXPECT_EQ(field->isShortened(), c.keyAfter == huge);
        EXPECT_EQ(field->isReadOnly(), c.keyAfter == huge);
        if (!field->isShortened()) {
            EXPECT_EQ(field->text(), c.keyAfter);
        }
        EXPECT_EQ(QApplication::clipboard()->text(), c.clipboardAfter);
        // Cleared, the paste button is back.
        EXPECT_EQ(page->pasteButton()->isVisible(), c.keyAfter.isEmpty());
        ASSERT_TRUE(checked(page));
        // Back to an empty field for the next case.
        field->setWholeText(QString());
        // The field was cleared from code and not by typing, so the model is given the empty text
        // explicitly; otherwise the next case could start from the old key.
        page->model().setKeyText(QString());
        // Waits for the check that the reset may have started, so that it does not run on into the
        // next case.
        ASSERT_TRUE(checked(page));
    }
    // Typing goes on as in any field once the text is short again.
    field->setFocus();
    // The last case left a shortened, read-only field, so this also shows that the reset made it
    // editable again.
    QTest::keyClicks(field, QStringLiteral("ab"));
    EXPECT_EQ(page->model().keyText(), QStringLiteral("ab"));
}

TEST_F(KeyPagesTest, AKeyboardPasteOfAHugeTextGoesStraightToTheShortenedView) {
    KeyPageNew* page = openPage();
    KeyField* field = page->keyField();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("ad"));
    // Puts the caret between "a" and "d", so the paste has text on both sides.
    field->setCursorPosition(1);
    const QString middle(KeyField::headLength, QLatin1Char('m'));
    QApplication::clipboard()->setText(middle);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    // The result is two characters longer than the head, so the combined text has to be shortened
    // even though the pasted part alone would just fit.
    const QString whole = QStringLiteral("a") + middle + QStringLiteral("d");
    EXPECT_EQ(page->model().keyText(), whole);
    EXPECT_TRUE(field->isShortened());
    EXPECT_EQ(field->text(), whole.left(KeyField::headLength) + KeyField::ellipsis);
}

TEST(KeyFieldHead, NeverEndsInHalfACharacter) {
    KeyField field;
    // An emoji is two UTF-16 units; put the head's end right between them.
    const QString text = QStringLiteral("a") + QString::fromUtf8("\xF0\x9F\x94\x91").repeated(3000);
    field.setWholeText(text);
    ASSERT_TRUE(field.isShortened());
    // The text has 6001 units, with each emoji starting at an odd index. A head of an even length
    // would therefore end on the first half of a pair, unless the field moves the cut.
    const QString shown = field.text();
    ASSERT_GE(shown.size(), 2);
    // The last unit is the ellipsis, so the one before it is where the head ends. A high surrogate
    // there would be half a character.
    EXPECT_FALSE(shown.at(shown.size() - 2).isHighSurrogate());
    EXPECT_TRUE(text.startsWith(shown.chopped(1)));
    EXPECT_EQ(field.wholeText(), text);
}

TEST_F(KeyPagesTest, ControlsCarryTheirNames) {
    const VpnKeyPtr stored = storeKey(QStringLiteral("Home"));
    // The app has to be open before its locale can be read from the registry.
    open();
    const LocaleCustom& locale = registry->appState().localeCustom();
    KeyPageNew* adding = openPage();
    // Reads the name through the accessibility interface, as a screen reader would, and not from
    // the widget's own property.
    const auto name = [](QWidget* w) {
        return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
    };
    // The picture buttons speak the page's language.
    AppState& state = registry->appState();
    // The names are listed in the order in which the loop below collects them: QR button, page
    // close, paste, and the close button of the QR screen.
    const struct {
        const TextMap* language;
        QStringList names;
    } languages[] = {
        {locale.enLocale(), {"QR code", "Close", "Paste", "Close"}},
        {locale.ruLocale(),
         {QString::fromUtf8("QR-код"), QString::fromUtf8("Закрыть"), QString::fromUtf8("Вставить"),
          QString::fromUtf8("Закрыть")}},
    };
    // Opened once, before the loop, so both screens are alive while the language changes and have
    // to rename their controls in place.
    auto* qrScreen = QrAddingKeyScreen::open(navigator(), state, keys, settings);
    for (const auto& language : languages) {
        state.changeLocale(language.language);
        EXPECT_EQ((QStringList{name(adding->qrButton()), name(adding->closeButton()),
                               name(adding->pasteButton()), name(qrScreen->closeButton())}),
                  language.names);
    }
    click(qrScreen->closeButton());
    // Russian is still in force from the last turn of the loop; the expected texts come from the
    // same locale, so they follow it.
    EXPECT_EQ(name(adding->saveButton()), locale.text(TextKey::save));
    EXPECT_EQ(name(adding->nameField()), locale.text(TextKey::enterKeyName));
    EXPECT_EQ(name(adding->keyField()), locale.text(TextKey::pasteKey));
    click(adding->closeButton());
    KeyPageNew* editing = openPage(stored->id);
    EXPECT_EQ(name(editing->deleteButton()), locale.text(TextKey::deleteButton));
}

TEST_F(KeyPagesTest, EveryVisibleControlHasARoleAndAName) {
    const VpnKeyPtr stored = storeKey(QStringLiteral("Home"));
    // Returns the class names of the controls that fail, so a failed comparison prints which ones
    // they are instead of a bare false.
    const auto unnamed = [](QWidget* root) {
        QStringList missing;
        for (QWidget* w : root->findChildren<QWidget*>()) {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
            if (!w->isVisible() || !face) {
                continue;
            }
            // Only buttons and text fields are held to this; labels and containers may do without
            // a name.
            const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w);
            if (control && (face->role() == QAccessible::NoRole ||
                            face->text(QAccessible::Name).trimmed().isEmpty())) {
                missing << QString::fromLatin1(w->metaObject()->className());
            }
        }
        return missing;
    };
    open();
    // A braced list is evaluated from left to right, so the adding page opens first, the editing
    // page next and the QR screen last.
    QWidget* screens[] = {
        openPage(), openPage(stored->id),
        QrAddingKeyScreen::open(navigator(), registry->appState(), keys, settings)};
    for (QWidget* screen : screens) {
        EXPECT_EQ(unnamed(screen), QStringList()) << screen->metaObject()->className();
    }
}

TEST_F(KeyPagesTest, TheQrButtonPutsTheQrScreenInThePagesPlace) {
    pollAnswers = {FakeHttpServer::Reply::of(425, "{}"), FakeHttpServer::Reply::of(425, "{}"),
                   FakeHttpServer::Reply::of(200, QByteArray::fromStdString(nlohmann::json{
                                                      {"key_name", "From phone"},
                                                      {"key_value", sampleLink().toStdString()}}
                                                                                .dump()))};
    KeyPageNew* page = openPage();
    QPointer<KeyPageNew> guard(page);
    click(page->qrButton());
    // One route, not two: the QR screen has replaced the page instead of lying on top of it.
    ASSERT_EQ(navigator().routes().size(), 1);
    auto* screen = top<QrAddingKeyScreen>();
    ASSERT_NE(screen, nullptr);
    screen->transfer().setPollIntervalForTests(std::chrono::milliseconds(20));

    // The code as drawn: level L, margin 10, black on transparent, half the size factor wide.
    EXPECT_EQ(screen->qrImage(),
              qrPicture(screen->transfer().qrSec(), 10, QrCorrection::low, true));
    // The corner lies in the margin around the code, where nothing is drawn, so it must be fully
    // transparent.
    EXPECT_EQ(screen->qrImage().pixelColor(0, 0).alpha(), 0);
    // 572.5 * 0.5 is 286.25, which rounds to a width of 286 pixels.
    EXPECT_EQ(screen->codeLabel()->width(), int(std::lround(572.5 * 0.5)));

    ASSERT_TRUE(QTest::qWaitFor([&] { return keys.vpnKeys().size() == 1; }, 10000));
    EXPECT_EQ(keys.vpnKeys().first()->title, QStringLiteral("From phone"));
    // Two 425 replies mean "not yet" and the third brings the key; exactly three polls show that
    // the screen stopped as soon as it had it.
    EXPECT_EQ(polls, 3);
    EXPECT_FALSE(navigator().canPop());
}

TEST_F(KeyPagesTest, ARefusedRegistrationClosesTheQrScreenWithTheError) {
    // Set before the screen is opened, because opening it is what registers the code.
    registration = 403;
    open();
    QrAddingKeyScreen::open(navigator(), registry->appState(), keys, settings);
    ASSERT_TRUE(QTest::qWaitFor([&] { return top<ErrorDialog>() != nullptr; }, 5000));
    EXPECT_EQ(top<ErrorDialog>()->errorText(),
              registry->appState().localeCustom().text(TextKey::newQrConnectError));
    // The error dialog is the only route left, so the QR screen has gone and the error is not
    // stacked over it.
    EXPECT_EQ(navigator().routes().size(), 1);
    EXPECT_EQ(polls, 0);
}

TEST_F(KeyPagesTest, ClosingTheQrScreenDuringPollingSendsNothingMore) {
    open();
    auto* screen = QrAddingKeyScreen::open(navigator(), registry->appState(), keys, settings);
    screen->transfer().setPollIntervalForTests(std::chrono::milliseconds(20));
    // Each screen makes its own code, so the polls of this one can still be counted once another
    // screen is polling.
    const QString firstCode = screen->transfer().qrSec();
    ASSERT_TRUE(QTest::qWaitFor([&] { return polls >= 1; }, 5000));
    click(screen->closeButton());
    EXPECT_FALSE(navigator().canPop());
    const qsizetype sent = polledCodes.count(firstCode);
    // A second screen polls at the same pace: by its third poll the first would have polled
    // again, had it gone on.
    auto* second = QrAddingKeyScreen::open(navigator(), registry->appState(), keys, settings);
    second->transfer().setPollIntervalForTests(std::chrono::milliseconds(20));
    const QString secondCode = second->transfer().qrSec();
    EXPECT_NE(secondCode, firstCode);
    // Waiting for the second screen's polls measures time in poll intervals instead of
    // milliseconds, which holds on a slow machine too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return polledCodes.count(secondCode) >= 3; }, 5000));
    // At most the one in flight when the screen closed.
    EXPECT_LE(polledCodes.count(firstCode), sent + 1);
    EXPECT_TRUE(keys.vpnKeys().isEmpty());
}

// A declined foreign key spends the code: nothing polls any more, so the code gives way to a
// notice, and "new QR code" puts a fresh screen with a new, registered and polled code in its
// place.
TEST_F(KeyPagesTest, ADeclinedForeignKeySpendsTheCodeAndOffersANewOne) {
    // With a service domain set, the sample link counts as foreign and a key received by QR code
    // brings up the warning.
    ServiceDomains::domains = {QStringLiteral("talvo.example")};
    // The list is shared by the whole process, and a failed ASSERT leaves the test early; the
    // guard empties it in either case, so later tests do not see this domain.
    const auto restore = qScopeGuard([] { ServiceDomains::domains.clear(); });
    pollAnswers = {FakeHttpServer::Reply::of(
        200, QByteArray::fromStdString(
                 nlohmann::json{{"key_name", "Foreign"}, {"key_value", sampleLink().toStdString()}}
                     .dump()))};
    open();
    registry->appState().changeLocale(registry->appState().localeCustom().enLocale());
    auto* screen = QrAddingKeyScreen::open(navigator(), registry->appState(), keys, settings);
    screen->transfer().setPollIntervalForTests(std::chrono::milliseconds(20));
    const QString firstCode = screen->transfer().qrSec();
    ASSERT_TRUE(QTest::qWaitFor([&] { return top<AlienKeyDialog>() != nullptr; }, 10000));
    // While the warning waits for an answer the code stays in view; it gives way to the notice
    // only once the key has been declined.
    EXPECT_TRUE(screen->codeLabel()->isVisible());
    EXPECT_FALSE(screen->newCodeButton()->isVisible());

    // Declined by a click beside the warning.
    QTest::mouseClick(navigator().barrierOf(top<AlienKeyDialog>()), Qt::LeftButton, {},
                      QPoint(3, 3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->newCodeButton()->isVisible(); }, 5000));
    EXPECT_EQ(top<QrAddingKeyScreen>(), screen);
    EXPECT_TRUE(keys.vpnKeys().isEmpty());
    // The spent state belongs to the transfer, and the label, the notice and the button have to
    // agree with it.
    EXPECT_TRUE(screen->transfer().isSpent());
    EXPECT_FALSE(screen->codeLabel()->isVisible()) << "a spent code is not left to be scanned";
    EXPECT_TRUE(screen->spentLabel()->isVisible());
    EXPECT_EQ(screen->spentLabel()->text(),
              registry->appState().localeCustom().text(TextKey::qrCodeSpent));
    EXPECT_EQ(screen->newCodeButton()->label(), QStringLiteral("new QR code"));
    // One poll brought the key, and none followed while the warning was open or after it was
    // declined.
    EXPECT_EQ(polledCodes.count(firstCode), 1);

    // Replaced before the click, since the new screen would otherwise be handed the same foreign
    // key on its first poll.
    pollAnswers = {FakeHttpServer::Reply::of(425, "{}")};
    polls = 0;
    click(screen->newCodeButton());
    ASSERT_EQ(navigator().routes().size(), 1);
    auto* renewed = top<QrAddingKeyScreen>();
    ASSERT_NE(renewed, nullptr);
    // Only the addresses are compared: after the replacement the old screen may be gone and must
    // not be used through this pointer.
    EXPECT_NE(renewed, screen);
    renewed->transfer().setPollIntervalForTests(std::chrono::milliseconds(20));
    const QString secondCode = renewed->transfer().qrSec();
    EXPECT_NE(secondCode, firstCode);
    EXPECT_TRUE(renewed->codeLabel()->isVisible());
    // Two polls of the new code show that it was registered and keeps being asked for after a "not
    // yet".
    ASSERT_TRUE(QTest::qWaitFor([&] { return polledCodes.count(secondCode) >= 2; }, 5000));
    EXPECT_EQ(polledCodes.count(firstCode), 1) << "the spent code is never asked for again";
}
