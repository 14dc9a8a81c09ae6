#pragma once

#include <QString>
#include <QStringView>

namespace ordel {

/// A name, path or log line as one line of a view shows it, whatever it holds: each character
/// that would end the line or hide itself is written as an escape, so a name never reads as
/// another. Line feed and carriage return become "\n" and "\r"; line and paragraph separators
/// and the marks a text document takes for frames become "\u2028" and the like; bytes that are
/// not UTF-8 become "\xNN".
QString oneLineText(QStringView text);

} // namespace ordel
