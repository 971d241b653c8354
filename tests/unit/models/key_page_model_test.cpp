/*
 * Drives the model of a key page through adding, editing, saving and deleting keys, with scripted
 * answers for the page's dialogs and a fake HTTP server for subscriptions. A test builds the model
 * with page(), sets the field, waits in checked() for the asynchronous check, then runs a save or
 * delete to its end with QCoro::waitFor. What happened is read from the stored keys and from the
 * counters in doubles. Answers must be scripted before the save or delete that asks for them. In
 * the table tests doubles is renewed for each case, while the stored keys carry over from one case
 * to the next.
 */
#include <qcoro/qcorotask.h>
#include <QTest>

#include "models/key_page_model.h"
#include "models_fixture.h"

namespace {

// What the page would have done: the questions asked, with scripted answers, and the closes.
struct PageDouble {
    // True agrees, false declines and nullopt is a click beside the dialog; the last two both have
    // to stop the action.
    std::optional<bool> connectedAnswer = true;
    std::optional<bool> alienAnswer = true;
    // When false, the delete dialog ends without running the callback it was given.
    bool deleteConfirmed = true;
    // Goes false on close, so a model that asks after closing learns that its page is gone.
    bool shown = true;

    int connectedAsked = 0;
    QList<bool> alienAsked;  // the isBase64 of each question
    int deleteShown = 0;
    // A count and not a flag, so that closing the same page twice would show up as 2.
    int closed = 0;

    // Finishes without suspending, so the model has its answer without a turn of the event loop.
    // The parameter is a copy, which keeps the task independent of later changes to the script.
    static QCoro::Task<std::optional<bool>> answer(std::optional<bool> a) { co_return a; }

    // The lambdas hold this, so the double must stay at its address for as long as a model uses
    // them. Assigning a new PageDouble over it is fine: the address stays and only the script and
    // counters start afresh.
    KeyPageModel::Hooks hooks() {
        KeyPageModel::Hooks h;
        h.confirmConnectedKey = [this] {
            ++connectedAsked;
            return answer(connectedAnswer);
        };
        h.confirmAlienKey = [this](bool isBase64) {
            alienAsked.append(isBase64);
            return answer(alienAnswer);
        };
        // The lambda is itself a coroutine, but its body never suspends: onDelete has already run,
        // or been skipped, when the caller gets the task back.
        h.showDeleteDialog = [this](std::function<void()> onDelete) -> QCoro::Task<void> {
            ++deleteShown;
            if (deleteConfirmed) {
                onDelete();
            }
            co_return;
        };
        h.isShown = [this] { return shown; };
        h.close = [this] {
            ++closed;
            shown = false;
        };
        return h;
    }
};

}  // namespace

class KeyPageModelTest : public ModelsFixture {
protected:
    // A null key opens the page for adding, any other key for editing it. Opening for editing also
    // starts a check of the key's own links, so a test that goes on to change the field first
    // waits for that check.
    std::unique_ptr<KeyPageModel> page(VpnKeyPtr edited = nullptr) {
        auto model = std::make_unique<KeyPageModel>(*appState, *keys, *connection,
                                                    std::move(edited), doubles.hooks());
        model->open();
        return model;
    }

    // Until the last check has ended.
    static bool checked(KeyPageModel& model) {
        // Waiting this way keeps the event loop running, which the network replies need in order
        // to arrive. It returns false if the check is still going after 10 seconds, so callers
        // assert on the result.
        return QTest::qWaitFor([&] { return !model.isChecking(); }, 10000);
    }

    // A member of the fixture, so it outlives the models, which are locals of the test bodies and
    // call back into it.
    PageDouble doubles;
};

// With several links in the text the first one wins: in the second case the own link after the
// foreign one is dropped.
TEST_F(KeyPageModelTest, ALinkAmongOtherWordsLeavesOnlyTheLink) {
    // The subscription links count as valid only once their address has delivered a usable key, so
    // the server needs an answer before the first check.
    serveSubscriptions(link());
    const struct {
        QString typed;
        QString kept;
    } cases[] = {
        {QStringLiteral("my key: ") + foreignLink() + QStringLiteral(" thanks"), foreignLink()},
        {QStringLiteral("first ") + foreignLink() + QStringLiteral("\nsecond ") + ownLink(),
         foreignLink()},
        // A no-break space ends the link like any other space.
        {foreignLink() + QChar(0x00A0) + QStringLiteral("tail"), foreignLink()},
        {link(), link()},
    };
    for (const auto& c : cases) {
        auto model = page();
        model->setKeyText(c.typed);
        // Read before waiting, so the text has to be cut inside setKeyText itself and not when the
        // check ends.
        EXPECT_EQ(model->keyText(), c.kept);
        ASSERT_TRUE(checked(*model));
        EXPECT_TRUE(model->isKeyValid()) << c.typed.toStdString();
    }
}

TEST_F(KeyPageModelTest, AStaleCheckResultIsNotShown) {
    // The subscription answers only when the test says so; by then the field holds other text.
    subscriptions.setHandler([this](const FakeHttpServer::Request&) {
        FakeHttpServer::Reply reply = FakeHttpServer::Reply::of(200, link().toUtf8());
        // The reply is kept back until releaseHeld(), which lets the test choose the moment at
        // which the first check gets its answer.
        reply.held = true;
        return reply;
    });
    const struct {
        const char* name;
        QString laterText;
        bool laterValid;
    } cases[] = {
        {"later text valid", link(QStringLiteral("Japan 2")), true},
        {"later text invalid", QStringLiteral("not a key at all"), false},
    };
    for (const auto& c : cases) {
        auto model = page();
        // The list of requests grows over both cases, so each case counts from where it starts.
        const int requestsBefore = static_cast<int>(subscriptions.requests.size());
        model->setKeyText(foreignLink());
        // Without this wait the text could be replaced before the request reached the server, and
        // there would be no held answer to release.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return subscriptions.requests.size() > requestsBefore; }, 5000));
        EXPECT_EQ(model->keyIconState(), KeyPageModel::KeyIconState::none);
        model->setKeyText(c.laterText);
        ASSERT_TRUE(checked(*model));
        // Kept for a comparison of pointers: a key built from the late answer would be another
        // object and fail it.
        const VpnKeyPtr later = model->parsedKey();
        subscriptions.releaseHeld();
        // The held answer arrives and its check ends; it must change nothing.
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->checksRunning() == 0; }, 5000));
        EXPECT_EQ(model->parsedKey(), later) << c.name;
        // The late answer holds a good link, so in the invalid case a result wrongly taken over
        // would turn this true.
        EXPECT_EQ(model->isKeyValid(), c.laterValid) << c.name;
        EXPECT_FALSE(model->isChecking()) << c.name;
        EXPECT_EQ(model->keyText(), c.laterText) << c.name;
    }
}

// One model goes through all the states in turn, so each step also shows that the icon of the step
// before is gone. Empty text has no icon at all, which differs from invalid text.
TEST_F(KeyPageModelTest, KeyIconFollowsTheField) {
    auto model = page();
    EXPECT_EQ(model->keyIconState(), KeyPageModel::KeyIconState::none);
    model->setKeyText(link());
    ASSERT_TRUE(checked(*model));
    EXPECT_EQ(model->keyIconState(), KeyPageModel::KeyIconState::valid);
    model->setKeyText(QStringLiteral("vless://broken"));
    ASSERT_TRUE(checked(*model));
    EXPECT_EQ(model->keyIconState(), KeyPageModel::KeyIconState::invalid);
    model->setKeyText(QString());
    ASSERT_TRUE(checked(*model));
    EXPECT_EQ(model->keyIconState(), KeyPageModel::KeyIconState::none);
}

TEST_F(KeyPageModelTest, RequiredHintsAndTheirReturnToGrey) {
    auto model = page();
    const QString keyTitle = appState->localeCustom().text(TextKey::keyTitle);
    // A new key starts with a ready-made name, so the name has to be emptied on purpose to bring
    // up the hint.
    EXPECT_EQ(model->nameText(), appState->localeCustom().text(TextKey::myVpnKey));
    model->setKeyText(link());
    ASSERT_TRUE(checked(*model));
    model->setNameText(QString());
    // The key is valid at this point, so the empty name is the only thing that stops the save.
    QCoro::waitFor(model->saveVpnKey());
    EXPECT_TRUE(model->isNameRequired());
    EXPECT_EQ(model->hintKeyNameText(), QStringLiteral("*required"));
    EXPECT_EQ(keys->vpnKeys().size(), 0);
    EXPECT_EQ(doubles.closed, 0);

    // Typing a letter brings the grey hint back; so does the focus.
    model->setNameText(QStringLiteral("a"));
    EXPECT_FALSE(model->isNameRequired());
    EXPECT_EQ(model->hintKeyNameText(), keyTitle);
    // The hint is raised a second time so that the focus alone can clear it, while the name is
    // still empty.
    model->setNameText(QString());
    QCoro::waitFor(model->saveVpnKey());
    EXPECT_TRUE(model->isNameRequired());
    model->nameFocused();
    EXPECT_EQ(model->hintKeyNameText(), keyTitle);

    // Without a key that checked, save does nothing at all: no hint, no question.
    model->setNameText(QString());
    // The name is empty here as well. That the hint stays away shows that an unusable key stops
    // the save before the name is looked at.
    model->setKeyText(QStringLiteral("garbage text"));
    ASSERT_TRUE(checked(*model));
    QCoro::waitFor(model->saveVpnKey());
    EXPECT_FALSE(model->isNameRequired());
    EXPECT_TRUE(doubles.alienAsked.isEmpty());
}

// Pasted links and base64 blocks ask with true, a foreign subscription asks with false, and an own
// subscription is saved without a question. Editing instead of adding makes no difference to the
// question.
TEST_F(KeyPageModelTest, ConfirmationsByKindOfKey) {
    serveSubscriptions(base64(link() + QStringLiteral("\n") + link(QStringLiteral("Japan 2"))));
    const struct {
        const char* name;
        QString text;
        bool editing;
        std::optional<bool> question;  // the isBase64 of the alien-key question, none: no question
        std::optional<bool> answer;
        bool saved;
    } cases[] = {
        {"pasted link", link(), false, true, true, true},
        {"pasted block", base64(link()), false, true, true, true},
        {"pasted link when editing", link(), true, true, true, true},
        {"own subscription", ownLink(), false, std::nullopt, std::nullopt, true},
        {"own subscription when editing", ownLink(), true, std::nullopt, std::nullopt, true},
        {"foreign subscription", foreignLink(), false, false, true, true},
        {"declined", link(), false, true, false, false},
        {"clicked beside", foreignLink(), true, false, std::nullopt, false},
    };
    for (const auto& c : cases) {
        doubles = PageDouble();
        doubles.alienAnswer = c.answer;
        // The edited key is stored before the count is taken, so it is part of countBefore. The
        // first two cases leave one key each; the third stores its own, counts 3 and must still
        // have 3 after saving.
        const VpnKeyPtr edited = c.editing ? storedKey(link(QStringLiteral("Poland 3"))) : nullptr;
        const QString storedBefore = keys->storedText();
        const qsizetype countBefore = keys->vpnKeys().size();
        auto model = page(edited);
        // When editing, the check started by opening has to end first, so that the next wait is
        // about the case's text.
        ASSERT_TRUE(checked(*model));
        model->setKeyText(c.text);
        ASSERT_TRUE(checked(*model));
        ASSERT_TRUE(model->isKeyValid()) << c.name;
        model->setNameText(QStringLiteral("Named"));
        QCoro::waitFor(model->saveVpnKey());

        if (c.question) {
            // Comparing the whole list covers two things at once: one question was asked, and with
            // the right flag.
            EXPECT_EQ(doubles.alienAsked, QList<bool>{*c.question}) << c.name;
        } else {
            EXPECT_TRUE(doubles.alienAsked.isEmpty()) << c.name;
        }
        EXPECT_EQ(doubles.closed, c.saved ? 1 : 0) << c.name;
        if (!c.saved) {
            EXPECT_EQ(keys->storedText(), storedBefore) << c.name;
            continue;
        }
        EXPECT_EQ(keys->vpnKeys().size(), countBefore + (c.editing ? 0 : 1)) << c.name;
        // The last key is the right one in both modes: an added key goes to the end, and the
        // edited one was stored last just before.
        EXPECT_EQ(keys->vpnKeys().last()->title, QStringLiteral("Named")) << c.name;
    }
}

TEST_F(KeyPageModelTest, EditingKeepsTheIdAndReplacesTheServers) {
    const VpnKeyPtr edited = storedKey(link(QStringLiteral("Poland 3")), QStringLiteral("Old"));
    // A second key behind the edited one makes the position count: a save that removed the key and
    // appended it again would swap the two.
    storedKey(link(QStringLiteral("Latvia 4")), QStringLiteral("Other"));
    // Copied before the save, so the comparison below does not depend on what happens to the
    // edited record.
    const QString oldTag = edited->vlessStatics.first()->tag;
    auto model = page(edited);
    // Opening shows the key's name and its links as a base64 block, and checks them.
    EXPECT_EQ(model->nameText(), QStringLiteral("Old"));
    EXPECT_EQ(model->keyText(), edited->collectVlessStaticsToBase64());
    ASSERT_TRUE(checked(*model));
    EXPECT_TRUE(model->isKeyValid());

    // Two links replace the single one, with a new server first, so both the number and the order
    // of the servers can be checked.
    model->setKeyText(link(QStringLiteral("Japan 7")) + QStringLiteral("\n") + link());
    ASSERT_TRUE(checked(*model));
    QCoro::waitFor(model->saveVpnKey());
    ASSERT_EQ(keys->vpnKeys().size(), 2);
    const VpnKeyPtr saved = keys->vpnKeys().first();
    EXPECT_EQ(saved->id, edited->id);
    EXPECT_EQ(saved->title, QStringLiteral("Old"));
    ASSERT_EQ(saved->vlessStatics.size(), 2);
    EXPECT_EQ(saved->vlessStatics.first()->title, QStringLiteral("Japan 7"));
    // The key keeps its id, but its servers are new ones, and a new server does not take over the
    // old tag.
    EXPECT_NE(saved->vlessStatics.first()->tag, oldTag);
    EXPECT_EQ(keys->vpnKeys().last()->title, QStringLiteral("Other"));
}

TEST_F(KeyPageModelTest, OnlyTheConnectedKeyAsksBeforeSaveAndDelete) {
    const VpnKeyPtr connected = storedKey(link(QStringLiteral("Poland 3")), QStringLiteral("C"));
    const VpnKeyPtr other = storedKey(link(QStringLiteral("Latvia 4")), QStringLiteral("O"));
    holdConnected(connected);
    // The order of the cases matters. The declined ones come first because they leave the stored
    // keys as they were, and the agreed delete comes last because the cases before it need the
    // connected key.
    const struct {
        const char* name;
        VpnKeyPtr key;
        bool remove;
        std::optional<bool> answer;
        int asked;
        bool done;
    } cases[] = {
        {"save connected, declined", connected, false, false, 1, false},
        {"save connected, beside", connected, false, std::nullopt, 1, false},
        {"delete connected, declined", connected, true, false, 1, false},
        {"save other", other, false, false, 0, true},
        {"save connected, agreed", connected, false, true, 1, true},
        {"delete connected, agreed", connected, true, true, 1, true},
    };
    for (const auto& c : cases) {
        doubles = PageDouble();
        doubles.connectedAnswer = c.answer;
        auto model = page(c.key);
        ASSERT_TRUE(checked(*model));
        // Taken anew in each case, since the saves that go through may change the stored text for
        // the cases after them.
        const QString storedBefore = keys->storedText();
        if (c.remove) {
            QCoro::waitFor(model->removeVpnKey());
            // The question about the connected key comes before the delete dialog, so after a
            // refusal the dialog must not appear at all.
            EXPECT_EQ(doubles.deleteShown, c.done ? 1 : 0) << c.name;
        } else {
            QCoro::waitFor(model->saveVpnKey());
        }
        EXPECT_EQ(doubles.connectedAsked, c.asked) << c.name;
        EXPECT_EQ(doubles.closed, c.done ? 1 : 0) << c.name;
        if (!c.done) {
            EXPECT_EQ(keys->storedText(), storedBefore) << c.name;
        }
    }
    EXPECT_EQ(keys->vpnKeys().size(), 1);
    EXPECT_EQ(keys->vpnKeys().first()->id, other->id);
}

// The page was opened with the key's record before a refresh renewed it, and the connection
// runs on the renewed record: the key is still the connected one.
TEST_F(KeyPageModelTest, AKeyRenewedSinceThePageOpenedStillAsksBeforeSaveAndDelete) {
    const VpnKeyPtr opened = storedKey(link(QStringLiteral("Poland 3")), QStringLiteral("C"));
    // Gives the stored key other servers while opened still points to the earlier record, so the
    // page and the connection hold different objects for one key.
    ASSERT_TRUE(keys->replaceServers(opened, {VpnKeyImport::fromStaticLink(link())}));
    holdConnected(keys->vpnKeys().first());
    for (const bool remove : {false, true}) {
        doubles = PageDouble();
        // Declining in both rounds leaves the key in place, so the delete round starts from the
        // same state as the save round.
        doubles.connectedAnswer = false;
        auto model = page(opened);
        ASSERT_TRUE(checked(*model));
        if (remove) {
            QCoro::waitFor(model->removeVpnKey());
        } else {
            QCoro::waitFor(model->saveVpnKey());
        }
        EXPECT_EQ(doubles.connectedAsked, 1) << remove;
        EXPECT_EQ(doubles.closed, 0) << remove;
    }
    EXPECT_EQ(keys->vpnKeys().size(), 1);
}

TEST_F(KeyPageModelTest, DeleteRemovesOnlyAfterTheConfirmation) {
    const VpnKeyPtr edited = storedKey(link());
    // The unconfirmed round has to come first: it must leave the key for the confirmed round to
    // delete.
    for (const bool confirmed : {false, true}) {
        doubles = PageDouble();
        doubles.deleteConfirmed = confirmed;
        auto model = page(edited);
        // Runs without waiting for the check that opening started, since a delete does not need
        // the field's text to be valid.
        QCoro::waitFor(model->removeVpnKey());
        EXPECT_EQ(doubles.deleteShown, 1);
        EXPECT_EQ(keys->vpnKeys().size(), confirmed ? 0 : 1);
        EXPECT_EQ(doubles.closed, confirmed ? 1 : 0);
    }
    // Adding has nothing to delete.
    doubles = PageDouble();
    auto adding = page();
    QCoro::waitFor(adding->removeVpnKey());
    EXPECT_EQ(doubles.deleteShown, 0);
}

// Both ways into the field are cut: text that is set, and the 300-character title of a key opened
// for editing.
TEST_F(KeyPageModelTest, TheNameIsCutTo256Characters) {
    auto model = page();
    model->setNameText(QString(300, QLatin1Char('n')));
    EXPECT_EQ(model->nameText().size(), 256);
    const VpnKeyPtr longTitle = storedKey(link(), QString(300, QLatin1Char('t')));
    auto editing = page(longTitle);
    EXPECT_EQ(editing->nameText().size(), 256);
}

TEST_F(KeyPageModelTest, BadInputEndsInTheDescribedState) {
    // A key that is already stored gives the final comparison something that bad input could
    // damage.
    const VpnKeyPtr stored = storedKey(link(), QStringLiteral("Kept"));
    const QString storedBefore = keys->storedText();
    QString manyLinks;
    for (int i = 0; i < 10000; ++i) {
        manyLinks += link(QStringLiteral("Finland %1").arg(i)) + QLatin1Char('\n');
    }
    QByteArray garbage(300 * 1024, '\0');
    for (int i = 0; i < garbage.size(); ++i) {
        // 131 is odd, so every run of 256 bytes takes each byte value once, zero included: the
        // bytes start 7, 138, 13.
        garbage[i] = static_cast<char>((i * 131 + 7) % 256);
    }
    const struct {
        const char* name;
        QString text;
        KeyPageModel::KeyIconState icon;
        qsizetype servers;
    } cases[] = {
        {"5 MB of text", QString(5 * 1024 * 1024, QLatin1Char('A')),
         KeyPageModel::KeyIconState::invalid, 0},
        {"binary garbage", QString::fromLatin1(garbage), KeyPageModel::KeyIconState::invalid, 0},
        {"10,000 links", manyLinks, KeyPageModel::KeyIconState::valid, 10000},
    };
    for (const auto& c : cases) {
        auto model = page();
        model->paste(c.text);
        ASSERT_TRUE(checked(*model)) << c.name;
        EXPECT_EQ(model->keyIconState(), c.icon) << c.name;
        // The parsed key can be null when nothing usable was found, and that counts as zero
        // servers.
        EXPECT_EQ(model->parsedKey() ? model->parsedKey()->vlessStatics.size() : 0, c.servers)
            << c.name;
    }
    // Pasting and checking alone store nothing, not even for the 10,000 valid links.
    EXPECT_EQ(keys->storedText(), storedBefore);
}

TEST_F(KeyPageModelTest, ASubscriptionThatNeverAnswersKeepsCheckingUntilItsLimit) {
    subscriptions.setHandler([](const FakeHttpServer::Request&) {
        FakeHttpServer::Reply reply;
        // Nothing ever releases this reply, so only the check's own time limit can end it. That
        // limit has to be shorter than the 10 seconds that checked() waits.
        reply.hang = true;
        return reply;
    });
    auto model = page();
    model->setKeyText(foreignLink());
    // Read before the event loop has run again, so the flag has to be up as soon as setKeyText
    // returns.
    EXPECT_TRUE(model->isChecking());
    EXPECT_EQ(model->keyIconState(), KeyPageModel::KeyIconState::none);
    // Save is ignored meanwhile: nothing is asked or stored.
    QCoro::waitFor(model->saveVpnKey());
    EXPECT_TRUE(doubles.alienAsked.isEmpty());
    ASSERT_TRUE(checked(*model));
    EXPECT_EQ(model->keyIconState(), KeyPageModel::KeyIconState::invalid);

    // A page closed while its check waits is simply gone when that check ends: a page opened
    // after it, checking the same silent address, ends its own check later.
    auto closing = page();
    closing->setKeyText(foreignLink(QStringLiteral("/other")));
    // Destroys the model while its request is still open; whatever resumes afterwards must not
    // touch it.
    closing.reset();
    auto later = page();
    later->setKeyText(foreignLink(QStringLiteral("/other")));
    ASSERT_TRUE(checked(*later));
    EXPECT_FALSE(later->isKeyValid());
    EXPECT_TRUE(keys->vpnKeys().isEmpty());
}

TEST_F(KeyPageModelTest, PasteOfAnEmptyClipboardChangesNothing) {
    auto model = page();
    model->paste(QString());
    EXPECT_TRUE(model->keyText().isEmpty());
    // No wait comes before this, so an empty paste must not even start a check.
    EXPECT_FALSE(model->isChecking());
    model->paste(link());
    EXPECT_EQ(model->keyText(), link());
}
