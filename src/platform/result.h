#pragma once

#include <QString>
#include <optional>
#include <utility>

// The outcome of an operation that can fail: its value, or the text of why it failed.
// Failures travel as values so that each caller decides what the user sees. Every call of the
// program that can fail reports through it; Result<void> is for those that give nothing else.
template <typename T>
class Result {
public:
    static Result success(T value) {
        Result r;
        r._value = std::move(value);
        return r;
    }
    static Result failure(QString error) {
        Result r;
        r._error = std::move(error);
        return r;
    }

    bool ok() const { return _value.has_value(); }
    explicit operator bool() const { return ok(); }

    // Only meaningful when ok().
    const T& value() const { return *_value; }
    // Only meaningful when not ok().
    const QString& error() const { return _error; }

private:
    std::optional<T> _value;
    QString _error;
};

template <>
class Result<void> {
public:
    static Result success() {
        Result r;
        r._ok = true;
        return r;
    }
    static Result failure(QString error) {
        Result r;
        r._error = std::move(error);
        return r;
    }

    bool ok() const { return _ok; }
    explicit operator bool() const { return ok(); }
    // Only meaningful when not ok().
    const QString& error() const { return _error; }

private:
    bool _ok = false;
    QString _error;
};
