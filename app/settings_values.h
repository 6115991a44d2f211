#pragma once

#include <QString>
#include <QVariant>

#include <optional>

namespace orvimet {

// A stored value read as the type its key was written with. The store hands back whatever an
// outside edit left there (an INI file returns every scalar as text, the registry may hold
// numbers where text was written); a value that does not convert cleanly counts as absent.
std::optional<int> stored_int(const QVariant &value);
// Real booleans and the texts "true"/"false" (how INI files and the registry give them back).
std::optional<bool> stored_bool(const QVariant &value);
// Text, or a number written as text; lists, byte blobs and other types count as absent.
std::optional<QString> stored_string(const QVariant &value);

} // namespace orvimet
