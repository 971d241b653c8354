#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <optional>

#include "core/text_key.h"

class DeploymentSettings;

// The seven links of the About tab: their texts, pictures and addresses, and how they stand in
// rows. Addresses come from the deployment; a link without one stays on screen but opens
// nothing.
class AboutLinks {
public:
    struct Link {
        TextKey textKey;
        QString picture;
        std::optional<QString> url;
    };

    static inline const QString missingAddressesLogLine =
        QStringLiteral("About tab: some link addresses are missing from the deployment settings");
    static inline const QString notWebPageLogLine = QStringLiteral(
        "About tab: some link addresses of the deployment settings are not http or https");

    // An address that is not a web page counts as none. Writes one log line when any address
    // is missing and one when any is not a web page (never the addresses themselves).
    explicit AboutLinks(const DeploymentSettings& settings);

    const QList<Link>& links() const { return _links; }

    // Indexes into links(), one list per row: four rows in a window at least as tall as wide
    // (1-2, 3-4, 5-6, 7), two rows otherwise (1-4, 5-7).
    static QList<QList<int>> rows(const QSize& window);

    // Hands the address of link `index` to the desktop's browser; false when it has none.
    bool open(int index) const;

private:
    QList<Link> _links;
};
