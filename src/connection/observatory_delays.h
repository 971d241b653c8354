#pragma once

#include <QList>
#include <QString>

#include "app/observatory/command/command.pb.h"
#include "connection/xray_api_client.h"

// The observatory's decoded answer as the poll takes it. For code that links Xray's generated
// messages: the API module, and the benchmark that sets a poll beside the decoding.
inline QList<OutboundDelay> delaysFrom(
    const xray::core::app::observatory::command::GetOutboundStatusResponse& response) {
    QList<OutboundDelay> delays;
    delays.reserve(response.status().status_size());
    for (const auto& status : response.status().status()) {
        delays.append(OutboundDelay{QString::fromStdString(status.outbound_tag()), status.delay()});
    }
    return delays;
}
