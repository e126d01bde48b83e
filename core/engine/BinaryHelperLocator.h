#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace fernwake::BinaryHelperLocator {

// The engine executable: the bundled one in the application folder first, then the development
// locations, then the system-wide installs. Absent when none of them is an executable file.
std::optional<QString> findRqbit();

// The candidates in search order for an executable living in applicationDirPath (the application
// folder's bin/) and the given current directory (empty when unknown).
QStringList candidatePaths(const QString& applicationDirPath, const QString& currentDirectory);

// The first path that is an executable regular file (symbolic links followed).
std::optional<QString> firstExecutable(const QStringList& candidates);

} // namespace fernwake::BinaryHelperLocator
