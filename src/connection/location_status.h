#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "connection/key_locations.h"
#include "connection/xray_api_client.h"
#include "core/connection_enums.h"
#include "platform/result.h"

// How Xray's answers become what the location list shows: pings, the balancer's active and
// pinned servers, and the order of the list. Pure functions over a key, testable without Xray.
namespace LocationStatus {

// Half the measured delay in milliseconds, rounded down; the unreachable mark stays as it is.
int pingFromDelay(qint64 delay);

// The servers by tag. A poll looks up every server of a key that may have tens of thousands,
// so lookups go through this rather than along the list. For a tag given twice (never in a
// stored key) the first server in the list's order is kept.
using ServersByTag = QHash<QString, VlessStaticPtr>;
ServersByTag indexByTag(const QList<VlessStaticPtr>& servers);

// The server with that tag, or none.
VlessStaticPtr findByTag(const ServersByTag& servers, const QString& tag);

// Gives each server named in `delays` its ping, in the order received. The first tag that no
// server carries stops the updating: the pings set so far stay, and it fails with its text.
[[nodiscard]] Result<void> applyDelays(KeyLocations& key, const QList<OutboundDelay>& delays);

// The principal target's tags as one text, the entries joined by ", ".
QString principalTargetText(const QStringList& tags);

// Sets the active server from the principal target (keeping the previous one when no server
// matches) and the pinned server from the override (none for an empty override). An override
// that names no server of the key clears both and fails with its text.
[[nodiscard]] Result<void> applyBalancerInfo(KeyLocations& key, const BalancerInfo& info);

// Sorts `key.servers` in place and stably: by ping (measured servers by rising ping, then
// unmeasured, then unreachable) or by title, comparing UTF-16 code units. Each server's ping is
// looked up once, not at every comparison.
void sortLocations(KeyLocations& key, VlessSortType type);

}  // namespace LocationStatus
