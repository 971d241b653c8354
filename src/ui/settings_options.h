#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "core/text_key.h"

class AppState;
class AppVersionProvider;
class ConnectionProvider;

// What the settings screen shows and does, read from the models at the time of asking: three
// sections of radio options, the return-to-stable offer, and the operation behind each choice.
// The screen draws it; tests use it without widgets.
class SettingsOptions {
public:
    struct Option {
        QString label;
        bool selected = false;
        std::function<void()> onTap;
    };
    struct Section {
        QString title;
        QList<Option> options;
    };

    SettingsOptions(AppState& appState, ConnectionProvider& connection,
                    AppVersionProvider& versions);

    // Language, connect mode, beta testing; titles and labels in the language in force (the
    // language options keep their own names).
    QList<Section> sections() const;

    // The text and button label of the return-to-stable offer, while there is one.
    bool offersReturnToStable() const;
    QString returnText() const;
    QString returnLabel() const;
    // The installer address the return button opens the update dialog with; none when the
    // version record has gone meanwhile.
    std::optional<QString> returnAddress() const;

private:
    QString _text(TextKey key) const;

    AppState& _appState;
    ConnectionProvider& _connection;
    AppVersionProvider& _versions;
};
