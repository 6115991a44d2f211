#pragma once

#include <QString>

namespace orvimet {

// Creates `path` with every missing parent; an existing folder is fine. Returns empty text on
// success, else the system's description of the failure naming the path, e.g.
// "Permission denied: '/srv/videos'".
QString create_folder(const QString &path);

} // namespace orvimet
