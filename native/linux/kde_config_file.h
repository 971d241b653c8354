#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One of KDE's configuration files (KConfig's INI dialect), changed the way a user's own file
// must be: only the entries set here are touched, every other line (other groups, other
// entries, comments, entries in other languages) stays as it was.
class KdeConfigFile {
public:
    // The file's content; empty when it does not exist. None, with `error` set, when it exists
    // but cannot be read.
    static std::optional<KdeConfigFile> read(const std::string& path, std::string& error);

    bool exists() const { return _exists; }

    // The entry's value with KConfig's escapes undone; none when the group has no such entry.
    std::optional<std::string> value(std::string_view group, std::string_view key) const;

    // True when KConfig keeps the entry as it is: the file, its group or the entry itself is
    // marked immutable ("[$i]").
    bool isImmutable(std::string_view group, std::string_view key) const;

    // Sets the entry, in place where it stood, else at the end of its group (a group that is
    // missing is added at the end of the file).
    void set(std::string_view group, std::string_view key, std::string_view value);

    // Replaces the file at `path` in one step (through a symbolic link, its target), keeping its
    // mode. Empty, or why it failed.
    std::string write(const std::string& path) const;

private:
    struct Line {
        std::string text;
        // The group the line belongs to; for a group header, the group it opens.
        std::string group;
        bool header = false;
        // An entry without a language: its key (without options such as "[$e]") and whether
        // it is immutable.
        std::optional<std::string> key;
        bool immutableEntry = false;
        bool immutableGroup = false;
    };
    static Line _parse(std::string text, const std::string& group);

    std::vector<Line> _lines;
    bool _exists = false;
    bool _immutableFile = false;
};
