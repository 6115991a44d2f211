#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace orvimet {

// The file name of the program that process `pid` runs ("orvimet-screen-recorder.exe"); no
// value when no such process runs or its program cannot be told (and on systems without a way
// to ask).
std::optional<QString> process_image_name(qint64 pid);

} // namespace orvimet
