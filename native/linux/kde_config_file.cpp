#include "kde_config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Far beyond any real settings file; a larger one is not a settings file we should rewrite.
constexpr off_t largestFile = 4 * 1024 * 1024;
constexpr std::string_view immutableMark = "[$i]";

std::string_view trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::string unescaped(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[++i]) {
            case 's':
                out += ' ';
                break;
            case 't':
                out += '\t';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case '\\':
                out += '\\';
                break;
            default:
                out += '\\';
                out += value[i];
        }
    }
    return out;
}

// KConfig trims the value it reads, so the spaces that must stay at its ends are escaped.
std::string escaped(std::string_view value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == ' ' && (i == 0 || i + 1 == value.size())) {
            out += "\\s";
        } else {
            out += c;
        }
    }
    return out;
}

std::string entryLine(std::string_view key, std::string_view value) {
    return std::string(key) + "=" + escaped(value);
}

std::string systemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// The folders above a settings file may not exist in a fresh home.
bool makeFolders(const std::string& folder) {
    if (folder.empty()) {
        return true;
    }
    struct stat info {};
    if (stat(folder.c_str(), &info) == 0) {
        return S_ISDIR(info.st_mode);
    }
    const size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !makeFolders(folder.substr(0, slash))) {
        return false;
    }
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

KdeConfigFile::Line KdeConfigFile::_parse(std::string text, const std::string& group) {
    Line line;
    line.group = group;
    std::string_view body = trimmed(text);
    if (body.empty() || body.front() == '#') {
        line.text = std::move(text);
        return line;
    }
    if (body.front() == '[') {
        line.header = true;
        if (body.size() > immutableMark.size() && body.ends_with(immutableMark)) {
            line.immutableGroup = true;
            body.remove_suffix(immutableMark.size());
        } else if (body == immutableMark) {
            line.immutableGroup = true;
            body = {};
        }
        // "[A][B]" (a group inside a group) keeps its inner brackets, so it never equals a
        // plain group's name.
        if (body.size() >= 2 && body.back() == ']') {
            line.group = std::string(body.substr(1, body.size() - 2));
        } else {
            line.group.clear();
        }
        line.text = std::move(text);
        return line;
    }
    const size_t equals = body.find('=');
    if (equals != std::string_view::npos) {
        std::string_view key = trimmed(body.substr(0, equals));
        bool ownEntry = true;
        if (const size_t bracket = key.find('['); bracket != std::string_view::npos) {
            std::string_view options = key.substr(bracket);
            key = trimmed(key.substr(0, bracket));
            // "[$i]" and the like are options; any other bracket names a language.
            while (!options.empty() && options.front() == '[') {
                const size_t close = options.find(']');
                if (close == std::string_view::npos) {
                    break;
                }
                const std::string_view option = options.substr(1, close - 1);
                if (option.starts_with('$')) {
                    line.immutableEntry = line.immutableEntry || option.find('i') != option.npos;
                } else {
                    ownEntry = false;
                }
                options.remove_prefix(close + 1);
            }
        }
        if (ownEntry && !key.empty()) {
            line.key = std::string(key);
        }
    }
    line.text = std::move(text);
    return line;
}

std::optional<KdeConfigFile> KdeConfigFile::read(const std::string& path, std::string& error) {
    KdeConfigFile file;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return file;
        }
        error = systemError("cannot read", path);
        return std::nullopt;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > largestFile) {
        close(fd);
        error = "cannot read " + path + ": not a settings file";
        return std::nullopt;
    }
    std::string content;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            error = systemError("cannot read", path);
            close(fd);
            return std::nullopt;
        }
        if (n == 0 || static_cast<off_t>(content.size()) > largestFile) {
            break;
        }
        content.append(buffer, static_cast<size_t>(n));
    }
    close(fd);

    file._exists = true;
    std::string group;
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos) {
            end = content.size();
        }
        Line line = _parse(content.substr(start, end - start), group);
        if (line.header) {
            // "[$i]" before the first group locks the whole file.
            if (line.group.empty() && group.empty() && line.immutableGroup) {
                file._immutableFile = true;
            }
            group = line.group;
        }
        file._lines.push_back(std::move(line));
        start = end + 1;
    }
    return file;
}

std::optional<std::string> KdeConfigFile::value(std::string_view group,
                                                std::string_view key) const {
    std::optional<std::string> found;
    for (const Line& line : _lines) {
        if (!line.header && line.group == group && line.key == key) {
            const size_t equals = line.text.find('=');
            found = unescaped(trimmed(std::string_view(line.text).substr(equals + 1)));
        }
    }
    return found;
}

bool KdeConfigFile::isImmutable(std::string_view group, std::string_view key) const {
    if (_immutableFile) {
        return true;
    }
    for (const Line& line : _lines) {
        if (line.group != group) {
            continue;
        }
        if ((line.header && line.immutableGroup) ||
            (!line.header && line.key == key && line.immutableEntry)) {
            return true;
        }
    }
    return false;
}

void KdeConfigFile::set(std::string_view group, std::string_view key, std::string_view value) {
    const std::string groupName(group);
    std::optional<size_t> entry;
    std::optional<size_t> groupEnd;
    for (size_t i = 0; i < _lines.size(); ++i) {
        const Line& line = _lines[i];
        if (line.group != group) {
            continue;
        }
        if (line.header || !trimmed(line.text).empty()) {
            groupEnd = i;
        }
        if (!line.header && line.key == key) {
            // KConfig reads the last of several; only one is kept.
            if (entry) {
                _lines.erase(_lines.begin() + static_cast<std::ptrdiff_t>(*entry));
                --i;
                groupEnd = i;
            }
            entry = i;
        }
    }
    Line line = _parse(entryLine(key, value), groupName);
    if (entry) {
        _lines[*entry] = std::move(line);
        return;
    }
    if (groupEnd) {
        _lines.insert(_lines.begin() + static_cast<std::ptrdiff_t>(*groupEnd) + 1, std::move(line));
        return;
    }
    if (!_lines.empty() && !trimmed(_lines.back().text).empty()) {
        _lines.push_back(_parse({}, _lines.back().group));
    }
    _lines.push_back(_parse("[" + groupName + "]", groupName));
    _lines.push_back(std::move(line));
}

std::string KdeConfigFile::write(const std::string& path) const {
    std::string target = path;
    if (char* resolved = realpath(path.c_str(), nullptr)) {
        target = resolved;
        std::free(resolved);
    }
    const size_t slash = target.find_last_of('/');
    if (slash != std::string::npos && !makeFolders(target.substr(0, slash))) {
        return systemError("cannot make the folder of", target);
    }
    mode_t mode = 0600;
    if (struct stat info{}; stat(target.c_str(), &info) == 0) {
        mode = info.st_mode & 07777;
    }
    std::string content;
    for (const Line& line : _lines) {
        content += line.text;
        content += '\n';
    }

    std::string temporary = target + ".talvo-XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return systemError("cannot write next to", target);
    }
    const bool written = fchmod(fd, mode) == 0 && writeAll(fd, content) && fsync(fd) == 0;
    const int savedErrno = errno;
    if (close(fd) != 0 || !written) {
        errno = written ? errno : savedErrno;
        const std::string reason = systemError("cannot write", target);
        unlink(temporary.c_str());
        return reason;
    }
    if (rename(temporary.c_str(), target.c_str()) != 0) {
        const std::string reason = systemError("cannot replace", target);
        unlink(temporary.c_str());
        return reason;
    }
    return {};
}
