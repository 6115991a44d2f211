/*
 * Turns an entry's stored data into an index checked against the display count, and carries an
 * index over from one display list to another.
 */
#include "region/monitor_list.h"

namespace orvimet {

std::optional<int> monitor_position(const QVariant &item_data, qsizetype monitor_count) {
    if (!item_data.isValid() || item_data.isNull())
        return std::nullopt;
    // A failed conversion makes toInt return 0, which would pass as the first display without this
    // flag.
    bool ok = false;
    const int position = item_data.toInt(&ok);
    if (!ok || position < 0 || position >= monitor_count)
        return std::nullopt;
    return position;
}

std::optional<int> same_monitor(const QList<Monitor> &before, const std::optional<int> &position,
                                const QList<Monitor> &now) {
    if (!position || *position < 0 || *position >= before.size())
        return std::nullopt;
    const QString &name = before.at(*position).name;
    // Should two displays share a name, the first match wins.
    for (qsizetype i = 0; i < now.size(); ++i) {
        if (now.at(i).name == name)
            return static_cast<int>(i);
    }
    return std::nullopt;
}

} // namespace orvimet
