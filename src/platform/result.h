#pragma once

#include <QString>
#include <tl/expected.hpp>
#include <utility>

// What callers tell apart about a failure. Only the kinds that some caller treats differently
// have a name of their own; everything else is `failed`, and its text says what happened.
enum class ErrorKind {
    failed,
    // A time limit ran out before an answer came.
    timeout,
    // The thing asked for is not there (a file that does not exist).
    missing,
    // It is there but was not taken (too large, not a regular file).
    refused,
    // The call could not be made at all (the helper library or one of its exports is absent).
    unavailable,
    // An SFTP download logged in but could not start its SFTP session.
    sftpSession,
    // A transfer broke off after it had begun.
    interrupted,
};

struct Error {
    ErrorKind kind = ErrorKind::failed;
    // Why, in words for the log or the user; callers decide on `kind`, never on this.
    QString text;
};

// The outcome of an operation that can fail: its value, or the error of why it failed.
// Failures travel as values so that each caller decides what the user sees. It is the one way a
// call of the program reports a failure (Result<void> for calls that give nothing else). Only
// SafeFile, a device like the QSaveFile it wraps, answers its writes as Qt's devices do (a bool,
// and errorString()). Functions that give one are marked [[nodiscard]]: a failure nobody looks at
// is a fault.
template <typename T>
using Result = tl::expected<T, Error>;

// The failure to return from a function that gives a Result of any type.
inline tl::unexpected<Error> failure(QString text, ErrorKind kind = ErrorKind::failed) {
    return tl::unexpected<Error>(Error{kind, std::move(text)});
}

// Passes a failure on unchanged, to a Result of another type.
inline tl::unexpected<Error> failure(Error error) {
    return tl::unexpected<Error>(std::move(error));
}
