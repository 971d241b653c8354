/*
 * Decides whether a program file can be started with the rights a TUN device needs, and words the
 * refusal when it cannot. check() gathers facts from the system and hands them to judge(), which
 * asks the system nothing, so each outcome can be produced from made-up facts. Nothing is cached,
 * so a changed file is seen at the next call. Off Linux the check passes whatever the program.
 */
#include "platform/tun_permission.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_LINUX
#include <grp.h>
#include <pwd.h>
#include <sys/capability.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

Result<void> TunPermission::check(const QString& program) {
#ifdef Q_OS_LINUX
    // A missing core is reported by its start, with where to put it.
    if (!QFileInfo::exists(program) || processIsRoot()) {
        return {};
    }
    return judge(program, inspect(program), userName());
#else
    Q_UNUSED(program);
    return {};
#endif
}

Result<void> TunPermission::judge(const QString& program, const CoreFile& file,
                                  const QString& user) {
    // Tested before the capability, which is of no use on a file the user cannot run. With a core
    // of group talvovpn and mode 0750, a user outside the group has runnable false and a matching
    // group, so this advice is given whatever netAdmin says.
    if (!file.runnable && file.group == group) {
        // Also the text for a user added a moment ago: the group reaches a process only
        // through a new login.
        return failure(
            QStringLiteral("VPN mode is for the members of the group %1, and %2 is not one in "
                           "this session. Add the user with: sudo usermod -aG %1 %2, then log "
                           "out and log in again.\n"
                           "Режим VPN доступен участникам группы %1, а %2 в этом сеансе в неё "
                           "не входит. Добавьте пользователя командой: sudo usermod -aG %1 %2, "
                           "затем выйдите из системы и войдите снова.")
                .arg(group, user));
    }
    if (file.netAdmin) {
        return {};
    }
    if (file.group == group) {
        // The package's core, whose capability was lost (a copy, a file system without
        // extended attributes): the package's own script gives it back.
        return failure(
            QStringLiteral("%1 lacks the network-administration capability for its TUN device; "
                           "the package gives it back with: sudo dpkg-reconfigure talvovpn")
                .arg(program));
    }
    return failure(
        QStringLiteral("%1 needs the network-administration capability for its TUN device; "
                       "grant it with: sudo setcap cap_net_admin+ep %1")
            .arg(program));
}

TunPermission::CoreFile TunPermission::inspect([[maybe_unused]] const QString& program) {
    // A fact that cannot be read keeps its default (not runnable, empty group, no capability), so
    // a failed lookup leads to a refusal in judge().
    CoreFile file;
#ifdef Q_OS_LINUX
    const QByteArray path = QFile::encodeName(program);
    file.runnable = access(path.constData(), X_OK) == 0;
    struct stat status {};
    if (stat(path.constData(), &status) == 0) {
        // getgrgid() returns storage that a later call may overwrite, so the name is copied at
        // once.
        if (const struct group* owner = getgrgid(status.st_gid); owner != nullptr) {
            file.group = QString::fromLocal8Bit(owner->gr_name);
        }
    }
    file.netAdmin = fileHasNetAdmin(program);
#endif
    return file;
}

bool TunPermission::fileHasNetAdmin([[maybe_unused]] const QString& program) {
#ifdef Q_OS_LINUX
    const QByteArray path = QFile::encodeName(program);
    cap_t caps = cap_get_file(path.constData());
    if (caps == nullptr) {
        return false;  // no capabilities on the file, or no such file
    }
    // libcap allocates caps, so it is freed on the one path that got it, after the flag has been
    // copied out.
    cap_flag_value_t value = CAP_CLEAR;
    const bool read = cap_get_flag(caps, CAP_NET_ADMIN, CAP_PERMITTED, &value) == 0;
    cap_free(caps);
    return read && value == CAP_SET;
#else
    return false;
#endif
}

bool TunPermission::processIsRoot() {
#ifdef Q_OS_LINUX
    return geteuid() == 0;
#else
    return false;
#endif
}

QString TunPermission::userName() {
#ifdef Q_OS_LINUX
    if (const struct passwd* user = getpwuid(geteuid()); user != nullptr) {
        return QString::fromLocal8Bit(user->pw_name);
    }
#endif
    const QString fromEnvironment = qEnvironmentVariable("USER");
    // The last resort is the literal text $USER, which the shell replaces when the suggested
    // command is pasted.
    return fromEnvironment.isEmpty() ? QStringLiteral("$USER") : fromEnvironment;
}
