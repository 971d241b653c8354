#pragma once

#include <QByteArray>
#include <string>
#include <string_view>

// A text written as a JSON string, exactly as nlohmann's dump() writes it (UTF-8 kept as it is,
// the short escapes for \b \t \n \f \r " and \, "\u00xx" for the other control characters),
// with every run of characters that need no escape copied at once. The stored key list is one
// text of megabytes inside the preferences document, written again on every change; the
// library's writer looks at it one byte at a time.
namespace JsonText {

// `utf8` must be valid UTF-8 (QString::toStdString always gives that).
void append(std::string& out, std::string_view utf8);

// The same without the quotes around it. Every byte is escaped on its own, so the escapes of
// pieces put together are the escape of the pieces' text put together: a long text can be
// escaped piece by piece and the pieces kept.
void appendEscaped(QByteArray& out, std::string_view utf8);

}  // namespace JsonText
