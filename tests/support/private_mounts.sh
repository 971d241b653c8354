#!/bin/sh
# Runs a test executable in a mount namespace of its own, where its cases may mount small
# disks that nothing else sees. Without the right to make one (not root) it runs as it is, and
# the cases that need it skip.
if unshare --mount --propagation private true 2>/dev/null; then
  TALVO_PRIVATE_MOUNTS=1 exec unshare --mount --propagation private "$@"
fi
exec "$@"
