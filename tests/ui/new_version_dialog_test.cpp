// The update dialog over the real window: progress text and bar, cancel, close, a click beside
// it, and the error dialog after a failed download.
#include "ui/new_version_dialog.h"
#include "backend/update_download.h"
#include "screen_fixture.h"
#include "ui/barrier.h"
#include "ui/error_dialog.h"
#include "ui/kit/my_button.h"
#include "ui/kit/my_button_c.h"
#include "ui/update_progress_bar.h"

// Opens the dialog through its public show and points it at a fake server, so each test decides
// how many bytes arrive. Call serve before openDialog: the download sends its request as soon as
// the dialog opens.
class NewVersionDialogTest : public ScreenFixture {
protected:
    // show hands back no dialog here, so the top route is taken and cast. The result is null when
    // something else is on top, which is why callers assert on it before use.
    NewVersionDialog* openDialog(const QString& path, bool english = true) {
        open();
        if (english) {
            // Set before the dialog is shown, so that its first text is already English.
            registry->appState().changeLocale(registry->appState().localeCustom().enLocale());
        }
        NewVersionDialog::show(app, registry->appState(), settings, downloads.url(path));
        EXPECT_TRUE(app->navigator()->canPop());
        return qobject_cast<NewVersionDialog*>(app->navigator()->routes().last());
    }

    // A body of 1000 bytes of which only the first sent go out, so ten bytes make one percent: 630
    // holds the download at 63%, and 0 holds it at the start.
    static FakeHttpServer::Reply partial(qsizetype sent) {
        FakeHttpServer::Reply reply = FakeHttpServer::Reply::of(200, QByteArray(1000, 'x'));
        reply.contentType = "application/octet-stream";
        reply.sendOnly = sent;
        return reply;
    }

    void serve(FakeHttpServer::Reply reply) {
        // The reply is captured by value, so it outlives this call and answers every request
        // alike.
        downloads.setHandler([reply](const FakeHttpServer::Request&) { return reply; });
    }
};

TEST_F(NewVersionDialogTest, TextAndSegmentsForEachPercent) {
    // No bytes arrive, so real progress does not overwrite the percentages set by hand below.
    serve(partial(0));
    NewVersionDialog* dialog = openDialog(QStringLiteral("/WINDOWS_TalvoVPN.exe"));
    ASSERT_NE(dialog, nullptr);
    // The bar has 20 segments of 5% each, and a segment once begun counts as full: 5% gives 1, 6%
    // gives 2, and 63% is 12.6 segments, so 13.
    const struct {
        int percent;
        const char* english;
        const char* russian;
        int segments;
    } cases[] = {{0, "loading 0%...", "загрузка 0%...", 0},
                 {1, "loading 1%...", "загрузка 1%...", 1},
                 {5, "loading 5%...", "загрузка 5%...", 1},
                 {6, "loading 6%...", "загрузка 6%...", 2},
                 {63, "loading 63%...", "загрузка 63%...", 13},
                 {100, "loading 100%...", "загрузка 100%...", 20}};
    // A language switch redraws from the download itself, so each language is set first.
    AppState& state = registry->appState();
    for (const bool english : {true, false}) {
        state.changeLocale(english ? state.localeCustom().enLocale()
                                   : state.localeCustom().ruLocale());
        for (const auto& c : cases) {
            dialog->showPercent(c.percent);
            EXPECT_EQ(dialog->progressLabelText(),
                      QString::fromUtf8(english ? c.english : c.russian));
            EXPECT_EQ(dialog->progressBar()->segments(), c.segments) << c.percent;
        }
    }
}

TEST_F(NewVersionDialogTest, DrawsTheDownloadsProgressAsItArrives) {
    serve(partial(630));
    NewVersionDialog* dialog = openDialog(QStringLiteral("/WINDOWS_TalvoVPN.exe"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->progressLabelText(), QStringLiteral("loading 0%..."));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return dialog->progressLabelText() == QStringLiteral("loading 63%..."); }, 10000))
        << dialog->progressLabelText().toStdString();
    EXPECT_EQ(dialog->progressBar()->segments(), 13);
    EXPECT_EQ(dialog->cancelButton()->label(), QStringLiteral("Cancel"));
    EXPECT_EQ(dialog->closeButton()->accessibleName(), QStringLiteral("Close"));
}

TEST_F(NewVersionDialogTest, CancelAndCloseBreakTheDownloadOffWithoutAnError) {
    for (const bool viaClose : {false, true}) {
        serve(partial(100));
        NewVersionDialog* dialog = openDialog(QStringLiteral("/WINDOWS_TalvoVPN.exe"));
        ASSERT_NE(dialog, nullptr);
        // The download is deleted after a cancel, so it is watched through a QPointer, and the
        // lambdas test it before use.
        QPointer<UpdateDownload> download = dialog->download();
        // Waits for the first bytes, so that the click interrupts a transfer under way and not one
        // still waiting for its reply.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return download && download->receivedBytes() > 0; }, 10000));
        // Counted before the click; any request to another source would raise it.
        const qsizetype requests = downloads.requests.size();
        // The cast gives both branches of the conditional one type, QWidget*.
        click(viaClose ? static_cast<QWidget*>(dialog->closeButton()) : dialog->cancelButton());
        EXPECT_FALSE(app->navigator()->canPop()) << "no error dialog follows a cancel";
        // Either state will do right after the click: already deleted, or still winding down but
        // no longer shown.
        EXPECT_TRUE(!download || !download->isShown());
        // The source order ends (and the download goes) without asking another source.
        EXPECT_TRUE(QTest::qWaitFor([&] { return download.isNull(); }, 10000));
        EXPECT_EQ(downloads.requests.size(), requests) << "no other source is tried";
        // Asked again once the download has ended, because an error dialog could also come late.
        EXPECT_FALSE(app->navigator()->canPop());
        // The next round opens everything afresh. The window goes before the registry, whose app
        // state the dialog was given.
        window.reset();
        registry.reset();
    }
}

TEST_F(NewVersionDialogTest, AClickBesideClosesWithoutCancelling) {
    serve(partial(100));
    NewVersionDialog* dialog = openDialog(QStringLiteral("/WINDOWS_TalvoVPN.exe"));
    ASSERT_NE(dialog, nullptr);
    Barrier* barrier = app->navigator()->barrierOf(dialog);
    ASSERT_NE(barrier, nullptr);
    EXPECT_TRUE(barrier->isDismissible());
    EXPECT_DOUBLE_EQ(barrier->opacity(), 0.75);
    QPointer<UpdateDownload> download = dialog->download();
    ASSERT_TRUE(QTest::qWaitFor([&] { return download && download->receivedBytes() > 0; }, 10000));
    // Sent to the native window, so Qt itself finds the widget under the point; the corner lies
    // beside the dialog, on the barrier.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app->navigator()->canPop(); }, 2000));
    // The download must outlive its dialog, so it cannot belong to it.
    ASSERT_TRUE(download);
    EXPECT_FALSE(download->isShown());
    // The download goes on unseen.
    const qint64 received = download->receivedBytes();
    EXPECT_GT(received, 0);
}

// Asking for the update again after a click beside the dialog shows the download under way:
// no second, unseen download into the same update.exe.
TEST_F(NewVersionDialogTest, AskingAgainAfterAClickBesideShowsTheRunningDownload) {
    serve(partial(630));
    const QString path = QStringLiteral("/WINDOWS_TalvoVPN.exe");
    NewVersionDialog* first = openDialog(path);
    ASSERT_NE(first, nullptr);
    QPointer<UpdateDownload> download = first->download();
    // Waiting for 63% makes the reopened dialog tell the two cases apart: a new download would
    // start again at 0%.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return download && download->downloadPercent() == 63; }, 10000));
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app->navigator()->canPop(); }, 2000));
    ASSERT_TRUE(download);
    EXPECT_FALSE(download->isShown());

    NewVersionDialog::show(app, registry->appState(), settings, downloads.url(path));
    auto* again = qobject_cast<NewVersionDialog*>(app->navigator()->routes().last());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->download(), download.data());
    EXPECT_TRUE(download->isShown());
    // Read straight after show, so the dialog must take its first text from the download's present
    // state and not wait for the next bytes.
    EXPECT_EQ(again->progressLabelText(), QStringLiteral("loading 63%..."));
    EXPECT_EQ(again->progressBar()->segments(), 13);
    // Give a second download the time to ask the server, as the first one did at once.
    QTest::qWait(300);
    EXPECT_EQ(downloads.requests.size(), 1);
    // A second download could exist without having sent a request yet, so the objects are counted
    // as well as the requests.
    EXPECT_EQ(app->findChildren<UpdateDownload*>().size(), 1);

    // The dialog drives that download: cancel breaks it off.
    click(again->cancelButton());
    EXPECT_FALSE(app->navigator()->canPop());
    EXPECT_TRUE(QTest::qWaitFor([&] { return download.isNull(); }, 10000));
}

TEST_F(NewVersionDialogTest, AFailedDownloadClosesTheDialogAndShowsTheError) {
    serve(FakeHttpServer::Reply::of(404, "no such file"));
    // No installer name in the address: no other source can be asked.
    NewVersionDialog* dialog = openDialog(QStringLiteral("/installer.exe"));
    ASSERT_NE(dialog, nullptr);
    // Exactly one route, and that an ErrorDialog, means the update dialog has closed and nothing
    // else has opened. The size is tested first because the list may be empty between the two, and
    // first() needs an element.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QList<QWidget*> routes = app->navigator()->routes();
            return routes.size() == 1 && qobject_cast<ErrorDialog*>(routes.first());
        },
        10000));
    auto* error = qobject_cast<ErrorDialog*>(app->navigator()->routes().first());
    // Only the beginning is compared, as details may follow the fixed text.
    EXPECT_TRUE(error->errorText().startsWith(UpdateDownload::downloadErrorText))
        << error->errorText().toStdString();
}
