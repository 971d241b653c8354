/*
 * Keeps a list of domains in step with what the service answers, asking once at construction and
 * again on each timer tick. Each round awaits the answer, has domainsFrom check it as a whole,
 * then replaces or empties the shared list. The refreshed signal follows either outcome, so it
 * doesn't mean that the fetch succeeded.
 */
#include "backend/allowed_domains.h"

#include <QPointer>

#include "platform/console.h"

namespace {

// White space as a regular expression's "\s" knows it: the ASCII controls, the Unicode space
// separators, the two Unicode line terminators and the byte-order mark.
bool isRegExpSpace(QChar c) {
    const char16_t u = c.unicode();
    // These need naming: Unicode files the controls under Other_Control and U+FEFF under
    // Other_Format, so the category test below misses them.
    if (u == u'\t' || u == u'\n' || u == u'\v' || u == u'\f' || u == u'\r' || u == 0xFEFF) {
        return true;
    }
    const auto category = c.category();
    return category == QChar::Separator_Space || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph;
}

// Drops inner spaces as well as outer ones: " a .com\n" becomes "a.com".
QString withoutSpaces(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!isRegExpSpace(c)) {
            out += c;
        }
    }
    return out;
}

}  // namespace

AllowedDomains::AllowedDomains(Api::Config config, QObject* parent)
    : AllowedDomains(std::move(config), refreshPeriod, Api::Limits{}, parent) {}

AllowedDomains::AllowedDomains(Api::Config config, std::chrono::milliseconds period,
                               Api::Limits limits, QObject* parent)
    : QObject(parent), _config(std::move(config)), _limits(limits) {
    _refreshAndTell();
    connect(&_timer, &QTimer::timeout, this, [this] { _refreshAndTell(); });
    _timer.start(period);
}

QCoro::Task<void> AllowedDomains::_refreshAndTell() {
    // The object may be destroyed during the await; the pointer then turns null and no signal is
    // sent.
    const QPointer<AllowedDomains> self(this);
    co_await refresh(_config, _limits);
    if (self) {
        Q_EMIT self->refreshed();
    }
}

std::optional<QStringList> AllowedDomains::domainsFrom(const std::optional<ApiAnswer>& answer) {
    if (!answer || answer->status != 200 || !answer->data.is_object()) {
        return std::nullopt;
    }
    const auto list = answer->data.find("domains");
    if (list == answer->data.end() || !list->is_array()) {
        return std::nullopt;
    }
    QStringList out;
    for (const auto& entry : *list) {
        if (!entry.is_string()) {
            // One bad entry rejects the whole answer: ["a.com", 5] gives none, while [] gives a
            // valid empty list.
            return std::nullopt;
        }
        out.append(withoutSpaces(QString::fromStdString(entry.get<std::string>())));
    }
    return out;
}

QCoro::Task<void> AllowedDomains::refresh(Api::Config config, Api::Limits limits) {
    const auto answer = co_await Api::getAllowedDomains(std::move(config), limits);
    if (auto list = domainsFrom(answer)) {
        domains = std::move(*list);
        qCDebug(talvoBackend).noquote() << "domains test: " + domains.join(QStringLiteral(", "));
    } else {
        // A failed round doesn't keep the previous list.
        domains.clear();
    }
}
