#pragma once

#include "app/monitor_entries.h"
#include "app/records.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace orvimet {

// The monitor position an entry's item data names, if it still names one of `monitor_count`
// displays. The screens may have changed since the entry was made: no value then, and the
// caller records the whole desktop instead of reading past the list.
std::optional<int> monitor_position(const QVariant &item_data, qsizetype monitor_count);

// Which position in `now` shows the display that `position` named in `before` (matched by
// name); no value when it is gone or `position` named nothing.
std::optional<int> same_monitor(const QList<Monitor> &before, const std::optional<int> &position,
                                const QList<Monitor> &now);

} // namespace orvimet
