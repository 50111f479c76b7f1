#pragma once
// `--help` and `--version`: answered on standard output before any window, device or setting is
// touched, as a Linux user expects of a program started from a terminal.

#include <QStringList>
#include <optional>

namespace vistrel::app {

QString usageText();
QString versionText();

// The text to print when the arguments ask for help or the version (the first such argument
// wins), none otherwise. Every other argument is a command for the running program.
std::optional<QString> informationRequested(const QStringList& arguments);

}  // namespace vistrel::app
