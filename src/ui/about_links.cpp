/*
 * Builds the fixed list of links from the deployment's addresses, sorts out the unusable ones
 * once, and later opens them by position. A link's place in the list is its identity: rows() lays
 * out the same indexes that open() takes, so a link added or moved here needs rows() changed with
 * it.
 */
#include "ui/about_links.h"

#include <QUrl>

#include "core/deployment_settings.h"
#include "core/log.h"
#include "ui/web_page.h"

AboutLinks::AboutLinks(const DeploymentSettings& settings)
    : _links{
          {TextKey::telegramBot, QStringLiteral("assets/TG.webp"), settings.buyKeyUrl},
          {TextKey::controlPanel, QStringLiteral("assets/Home.webp"), settings.controlPanelUrl},
          {TextKey::supportChat, QStringLiteral("assets/Messages.webp"), settings.supportChatUrl},
          {TextKey::telegramChannel, QStringLiteral("assets/tumblr.png"),
           settings.telegramChannelUrl},
          {TextKey::privacy, QStringLiteral("assets/Incognito.webp"), settings.privacyUrl},
          {TextKey::termsOfUse, QStringLiteral("assets/Notes.webp"), settings.termsOfUseUrl},
          {TextKey::faq, QStringLiteral("assets/Translate.webp"), settings.faqUrl},
      } {
    bool anyMissing = false;
    bool anyNotWebPage = false;
    for (Link& link : _links) {
        // An address of blanks only, such as "  ", becomes none here and so counts as missing, not
        // as a bad page. Trimming serves the test alone; a kept address stays as it was given.
        if (link.url && link.url->trimmed().isEmpty()) {
            link.url.reset();
        }
        if (!link.url) {
            anyMissing = true;
        } else if (!isWebPage(QUrl(*link.url))) {
            // Faded and inert like a missing one, rather than a button that silently does
            // nothing.
            link.url.reset();
            anyNotWebPage = true;
        }
    }
    if (anyMissing) {
        Log::log(missingAddressesLogLine);
    }
    if (anyNotWebPage) {
        Log::log(notWebPageLogLine);
    }
}

QList<QList<int>> AboutLinks::rows(const QSize& window) {
    // A square window counts as upright: 500 by 500 gives four rows, 501 by 500 gives two.
    if (window.height() >= window.width()) {
        return {{0, 1}, {2, 3}, {4, 5}, {6}};
    }
    return {{0, 1, 2, 3}, {4, 5, 6}};
}

bool AboutLinks::open(int index) const {
    if (index < 0 || index >= _links.size() || !_links[index].url) {
        return false;
    }
    return openWebPage(QUrl(*_links[index].url));
}
