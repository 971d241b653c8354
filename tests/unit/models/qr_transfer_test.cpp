#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <nlohmann/json.hpp>

#include "models/qr_transfer.h"
#include "models_fixture.h"
#include "support/test_env.h"

namespace {

using namespace std::chrono_literals;

// What the screen would have done: the error texts, the closes, the foreign-key questions.
struct ScreenDouble {
    std::optional<bool> alienAnswer = true;
    QStringList errors;
    int closed = 0;
    int alienAsked = 0;
    int spent = 0;

    // Takes its argument by value, so the coroutine frame owns a copy and depends on neither the
    // hook's lambda nor this object.
    static QCoro::Task<std::optional<bool>> answer(std::optional<bool> a) { co_return a; }

    QrTransfer::Hooks hooks() {
        QrTransfer::Hooks h;
        h.closeWithError = [this](const QString& text) { errors.append(text); };
        h.confirmAlienKey = [this] {
            ++alienAsked;
            return answer(alienAnswer);
        };
        h.close = [this] { ++closed; };
        h.codeSpent = [this] { ++spent; };
        return h;
    }
};

// Reads the whole log each time, including lines from earlier cases, so callers compare counts
// from before and after instead of expecting a fixed number.
QStringList logLines() {
    const QString path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                         QStringLiteral("/talvovpn.log");
    return QString::fromUtf8(TestEnv::readFile(path))
        .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// Both parts are JSON values rather than strings so that a case can send a wrong type, such as the
// number 42 as the key name.
QByteArray keyAnswer(const nlohmann::json& value, const nlohmann::json& name) {
    return QByteArray::fromStdString(
        nlohmann::json{{"key_name", name}, {"key_value", value}}.dump());
}

}  // namespace

class QrTransferTest : public ModelsFixture {
protected:
    // The backend answers new_qr_connect with `registration` and get_qr_connect with the
    // answers of `polls` in turn (the last one again once they run out).
    void script(int registration, QList<FakeHttpServer::Reply> polls) {
        // The answers are captured by value because script() returns before the first request
        // arrives.
        backend.setHandler([this, registration, polls](const FakeHttpServer::Request& request) {
            const std::string body = request.body.toStdString();
            const auto json = nlohmann::json::parse(body, nullptr, false);
            const QString sec = QString::fromStdString(json.value("qr_sec", std::string()));
            if (request.target.endsWith("/new_qr_connect/")) {
                registered.append(sec);
                return FakeHttpServer::Reply::of(registration, "{}");
            }
            if (!request.target.endsWith("/get_qr_connect/")) {
                return FakeHttpServer::Reply::of(404, "{}");  // the app state's own requests
            }
            polled.append(sec);
            // Counts per code, so each new transfer starts at the first answer. With four answers,
            // the first poll gives index 0, the fourth 3, and a fifth is capped at 3 again. An
            // empty list gives -1, for which value() returns a default reply.
            const int n = static_cast<int>(polled.count(sec)) - 1;
            return polls.value(std::min<int>(n, static_cast<int>(polls.size()) - 1));
        });
    }

    std::unique_ptr<QrTransfer> transfer() {
        auto t = std::make_unique<QrTransfer>(*appState, *keys, screen.hooks());
        t->setPollIntervalForTests(20ms);
        return t;
    }

    // The spy is attached before start() so that an early signal isn't lost. wait() reports only
    // signals that arrive while it waits, hence the extra look at count().
    static bool finishes(QrTransfer& t) {
        QSignalSpy spy(&t, &QrTransfer::finished);
        t.start();
        return spy.wait(10000) || spy.count() > 0;
    }

    QString errorText() const { return appState->localeCustom().text(TextKey::newQrConnectError); }

    // The one status in these tests after which a transfer polls again; a 500 ends it.
    static FakeHttpServer::Reply tooEarly() { return FakeHttpServer::Reply::of(425, "{}"); }

    ScreenDouble screen;
    QStringList registered;
    // One entry per poll, repeats included: the size is the number of polls, and count() of a code
    // gives those of one transfer.
    QStringList polled;
};

TEST(QrSec, IsTheSha512OfTheThreePartsInLowercaseHex) {
    const struct {
        double value;
        const char* text;
    } fractions[] = {
        {0.5, "0.5"},        {0.1, "0.1"}, {0.123456789012345678, "0.12345678901234568"},
        {1e-7, "0.0000001"}, {0.0, "0.0"}, {0.9999999999999999, "0.9999999999999999"},
    };
    // The text is the shortest that reads back as the same double, but without an exponent (1e-7
    // becomes 0.0000001) and with at least one decimal (0.0).
    for (const auto& f : fractions) {
        EXPECT_EQ(QrTransfer::fractionText(f.value), QString::fromLatin1(f.text)) << f.text;
    }

    // Local time to the millisecond, and the microseconds only when they are not zero.
    const auto whole = std::chrono::system_clock::time_point(1765000000s + 123ms);
    // Only the shape and the milliseconds are checked, since date and hour depend on the time zone
    // of the machine.
    const QString wholeText = QrTransfer::localTimeText(whole);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.123$"))
            .match(wholeText)
            .hasMatch())
        << wholeText.toStdString();
    // 123 ms plus 45 us is 123045 us, so the text gains exactly the three digits 045.
    const QString micro = QrTransfer::localTimeText(whole + 45us);
    EXPECT_EQ(micro, wholeText + QStringLiteral("045"));

    // The parts are joined without separators, so any change in the text of a fraction or of the
    // time changes the whole code.
    const QString expected = QString::fromLatin1(
        QCryptographicHash::hash(
            (QStringLiteral("0.5") + wholeText + QStringLiteral("0.25")).toUtf8(),
            QCryptographicHash::Sha512)
            .toHex());
    const QString sec = QrTransfer::makeQrSec(0.5, whole, 0.25);
    EXPECT_EQ(sec, expected);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{128}$")).match(sec).hasMatch());
}

// Neither transfer is started: the code already exists after construction.
TEST_F(QrTransferTest, TwoTransfersShowTwoCodes) {
    auto first = transfer();
    auto second = transfer();
    EXPECT_NE(first->qrSec(), second->qrSec());
    EXPECT_EQ(first->qrSec().size(), 128);
}

TEST_F(QrTransferTest, EveryAnswerEndsAsDescribed) {
    // The sample links name "sni=s.example": they count as the service's own.
    ServiceDomains::domains = {QStringLiteral("talvo.example"), QStringLiteral("sni=s.example")};
    const QByteArray own = keyAnswer(link().toStdString(), "Phone key");
    const QByteArray foreign = keyAnswer(
        base64(QStringLiteral("vless://no-domain@h.example:443?type=grpc&pbk=P&sid=a&fp=f"))
            .toStdString(),
        "Foreign");
    const QByteArray hugeGarbage = keyAnswer(std::string(2 * 1024 * 1024, 'Q'), "Huge");
    enum class End { added, error, stays };
    const struct {
        const char* name;
        int registration;
        QList<FakeHttpServer::Reply> polls;
        std::optional<bool> alienAnswer;
        End end;
        QString error;  // for End::error; "*" for the localised transfer error
        int polls_;
        bool logged;
        int alienAsked;
    } cases[] = {
        {"registration refused", 403, {}, true, End::error, "*", 0, false, 0},
        {"425 three times, then the key",
         200,
         {tooEarly(), tooEarly(), tooEarly(), FakeHttpServer::Reply::of(200, own)},
         true,
         End::added,
         {},
         4,
         false,
         0},
        {"numeric key name",
         200,
         {FakeHttpServer::Reply::of(200, keyAnswer(link().toStdString(), 42))},
         true,
         End::error,
         "*",
         1,
         true,
         0},
        {"body not JSON",
         200,
         {FakeHttpServer::Reply::of(200, "<html>")},
         true,
         End::error,
         "*",
         1,
         true,
         0},
        {"other status",
         200,
         {FakeHttpServer::Reply::of(500, "{}")},
         true,
         End::error,
         "*",
         1,
         false,
         0},
        {"foreign key declined",
         200,
         {FakeHttpServer::Reply::of(200, foreign)},
         false,
         End::stays,
         {},
         1,
         false,
         1},
        {"foreign key beside the dialog",
         200,
         {FakeHttpServer::Reply::of(200, foreign)},
         std::nullopt,
         End::stays,
         {},
         1,
         false,
         1},
        {"foreign key accepted",
         200,
         {FakeHttpServer::Reply::of(200, foreign)},
         true,
         End::added,
         {},
         1,
         false,
         1},
        {"unreadable key",
         200,
         {FakeHttpServer::Reply::of(200, keyAnswer("sni=s.example but no key", "X"))},
         true,
         End::error,
         QrTransfer::invalidKeyText,
         1,
         false,
         0},
        {"2 MB key value",
         200,
         {FakeHttpServer::Reply::of(200, hugeGarbage)},
         true,
         End::error,
         QrTransfer::invalidKeyText,
         1,
         false,
         1},
    };
    for (const auto& c : cases) {
        screen = ScreenDouble();
        screen.alienAnswer = c.alienAnswer;
        polled.clear();
        registered.clear();
        script(c.registration, c.polls);
        const QString storedBefore = keys->storedText();
        const qsizetype countBefore = keys->vpnKeys().size();
        const auto logged = [] {
            return logLines().filter(QStringLiteral("Message: Getting qr-connect error: ")).size();
        };
        const qsizetype loggedBefore = logged();

        auto t = transfer();
        ASSERT_TRUE(finishes(*t)) << c.name;
        EXPECT_EQ(registered, QStringList{t->qrSec()}) << c.name;
        EXPECT_EQ(polled.size(), c.polls_) << c.name;
        EXPECT_EQ(screen.alienAsked, c.alienAsked) << c.name;
        EXPECT_EQ(logged(), loggedBefore + (c.logged ? 1 : 0)) << c.name;
        // Only a declined foreign key spends the code, and says so once.
        EXPECT_EQ(screen.spent, c.end == End::stays ? 1 : 0) << c.name;
        EXPECT_EQ(t->isSpent(), c.end == End::stays) << c.name;
        switch (c.end) {
            case End::added:
                EXPECT_EQ(screen.closed, 1) << c.name;
                EXPECT_TRUE(screen.errors.isEmpty()) << c.name;
                ASSERT_EQ(keys->vpnKeys().size(), countBefore + 1) << c.name;
                EXPECT_FALSE(keys->vpnKeys().last()->title.isEmpty()) << c.name;
                break;
            case End::error:
                EXPECT_EQ(screen.closed, 0) << c.name;
                EXPECT_EQ(screen.errors,
                          QStringList{c.error == QStringLiteral("*") ? errorText() : c.error})
                    << c.name;
                EXPECT_EQ(keys->storedText(), storedBefore) << c.name;
                break;
            case End::stays:
                EXPECT_EQ(screen.closed, 0) << c.name;
                EXPECT_TRUE(screen.errors.isEmpty()) << c.name;
                EXPECT_EQ(keys->storedText(), storedBefore) << c.name;
                EXPECT_TRUE(t->isShown()) << c.name;
                break;
        }
    }
    // The name given by the phone is the key's title.
    ASSERT_GE(keys->vpnKeys().size(), 1);
    EXPECT_EQ(keys->vpnKeys().first()->title, QStringLiteral("Phone key"));
}

TEST_F(QrTransferTest, NoAnswerToTheRegistrationIsTheTransferError) {
    // Nothing listens at the backend's address any more.
    backend.setHandler([](const FakeHttpServer::Request&) {
        FakeHttpServer::Reply reply;
        // What ends the wait is the 1500 ms limit the fixture sets for QR calls, well inside the
        // 10 s that finishes() allows.
        reply.hang = true;
        return reply;
    });
    auto t = transfer();
    ASSERT_TRUE(finishes(*t));
    EXPECT_EQ(screen.errors, QStringList{errorText()});
}

TEST_F(QrTransferTest, StoppingDuringPollingEndsItAfterTheRequestInFlight) {
    // Every poll is held until the test releases it.
    backend.setHandler([this](const FakeHttpServer::Request& request) {
        if (!request.target.endsWith("/get_qr_connect/")) {
            return FakeHttpServer::Reply::of(200, "{}");
        }
        const auto json = nlohmann::json::parse(request.body.toStdString(), nullptr, false);
        polled.append(QString::fromStdString(json.value("qr_sec", std::string())));
        FakeHttpServer::Reply reply = tooEarly();
        // Holds only the very first poll, as the list has one entry just then; the second
        // transfer's polls get their 425 at once.
        reply.held = polled.size() == 1;
        return reply;
    });
    auto closed = transfer();
    QSignalSpy finished(closed.get(), &QrTransfer::finished);
    closed->start();
    // Stopping before the poll has reached the backend would not test a request in flight.
    ASSERT_TRUE(QTest::qWaitFor([this] { return polled.size() == 1; }, 5000));
    closed->stop();
    EXPECT_EQ(finished.count(), 0);  // the request in flight still comes back
    backend.releaseHeld();
    ASSERT_TRUE(finished.wait(5000));

    // A transfer started now polls at the same pace: by its third poll the stopped one would
    // have polled again had it gone on.
    auto open = transfer();
    open->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return polled.count(open->qrSec()) >= 3; }, 5000));
    // Counted by code, because the list also holds the polls of the open transfer.
    EXPECT_EQ(polled.count(closed->qrSec()), 1);
    EXPECT_TRUE(screen.errors.isEmpty());
    EXPECT_EQ(screen.closed, 0);
    // This transfer gets nothing but 425, so it would not end by itself.
    open->stop();
}

TEST_F(QrTransferTest, AKeyArrivingAfterTheScreenClosedIsDropped) {
    backend.setHandler([](const FakeHttpServer::Request& request) {
        if (!request.target.endsWith("/get_qr_connect/")) {
            return FakeHttpServer::Reply::of(200, "{}");
        }
        FakeHttpServer::Reply reply =
            FakeHttpServer::Reply::of(200, keyAnswer(ModelsFixture::link().toStdString(), "Late"));
        // Keeps the key back until the transfer has been stopped.
        reply.held = true;
        return reply;
    });
    auto t = transfer();
    QSignalSpy finished(t.get(), &QrTransfer::finished);
    t->start();
    ASSERT_TRUE(QTest::qWaitFor(
        [this] {
            // The handler here records nothing, so the server's own request list shows when the
            // poll has arrived; last() needs a list that isn't empty.
            return !backend.requests.isEmpty() &&
                   backend.requests.last().target.endsWith("/get_qr_connect/");
        },
        5000));
    t->stop();
    backend.releaseHeld();
    ASSERT_TRUE(finished.wait(5000));
    // The screen double says yes to foreign keys by default, so an empty list can't be the result
    // of a refusal.
    EXPECT_TRUE(keys->vpnKeys().isEmpty());
    EXPECT_EQ(screen.closed, 0);
    EXPECT_TRUE(screen.errors.isEmpty());
}
