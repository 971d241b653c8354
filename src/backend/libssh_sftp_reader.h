#pragma once

#include "backend/sftp_reader.h"

// SFTP over libssh: public-key login, the host key pinned by the deployment settings, several
// reads in flight. Built into the module talvo_sftp.
class LibsshSftpReader : public SftpReader {
public:
    [[nodiscard]] Result<void> read(int socket, const SftpRequest& request,
                                    const Progress& progress) override;
};
