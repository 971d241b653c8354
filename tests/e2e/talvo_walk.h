#pragma once

#include <QProcess>
#include <QSslCertificate>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "accessibility_client.h"
#include "core/locale_custom.h"
#include "desktop_session.h"

// One user's walk through the real window program: the program runs on a private desktop
// (DesktopSession) in the case's folder with the fake cores and the fake helper library, and
// the walk finds its controls by role and name through the accessibility bus and presses them,
// or uses real pointer and key input where a person would. Nothing here calls into the
// program's models.
class TalvoWalk {
public:
    using Match = std::function<bool(const AccessibilityClient::Node&)>;

    TalvoWalk();
    ~TalvoWalk();

    // Why the walk cannot run on this machine (a missing tool); empty when it can.
    QString unavailable() const;

    // Makes the program trust `certificate` (the fake servers' TLS) and nothing else: it then
    // runs in a mount namespace of its own whose system certificate folder holds only that
    // certificate. Needs root (the CI machines run as root); unavailable() says so otherwise.
    void trustOnly(const QSslCertificate& certificate);

    // Starts the program; `extraEnv` adds variables (the deployment file, ...). False with a
    // message when it does not show up on the accessibility bus.
    bool start(const QProcessEnvironment& extraEnv = {});
    QString failure() const { return _failure; }

    // The texts the screens show, in the language a fresh profile starts with.
    QString text(const char* key) const { return _locale.text(QString::fromLatin1(key)); }

    // Waits until something on screen matches; on timeout records a failure with what was
    // on screen then and gives none.
    std::optional<AccessibilityClient::Node> waitFor(const Match& match, const QString& what,
                                                     int ms = 60000);
    std::optional<AccessibilityClient::Node> waitForNamed(const QString& role, const QString& name,
                                                          int ms = 60000);
    // Waits until nothing on screen matches.
    bool waitUntilGone(const Match& match, const QString& what, int ms = 60000);
    // Waits for the predicate (the program's files, the fakes' records...), keeping this
    // process's own servers answering meanwhile.
    static bool eventually(const std::function<bool()>& probe, int ms = 60000);

    // Presses the control: its "Press" action where it offers one, else a real click at its
    // centre (checkable kit buttons offer only "Toggle", which changes the check mark
    // without running the button).
    bool press(const AccessibilityClient::Node& node);
    // Waits for an enabled control of this role and name, then presses it.
    bool press(const QString& role, const QString& name, int ms = 60000);

    // The tray's "Quit" as a person reaches it: a right click on the docked icon, then the
    // menu's first entry by keyboard. Gives the exit code, or -1 when the program did not end.
    int quitFromTray();

    // What is on screen now.
    QString screen();
    // The same as objects, depth first.
    QList<AccessibilityClient::Node> onScreen();

    QProcess& process() { return _app; }
    DesktopSession& desktop() { return _desktop; }
    AccessibilityClient* accessibility() { return _accessibility.get(); }

private:
    DesktopSession _desktop;
    std::unique_ptr<AccessibilityClient> _accessibility;
    std::optional<AccessibilityClient::Ref> _root;
    QProcess _app;
    LocaleCustom _locale;
    QString _failure;
    QString _trustedFolder;
};
