#pragma once

#include "app/records.h"

#include <QList>
#include <QString>
#include <QVariant>

namespace orvimet {

// The monitor list's entry for the display at `position` of the window's monitor list:
// "Monitor 1: 1920×1080" plus the translated primary suffix.
QString monitor_entry_text(int position, const Monitor &monitor);

// One entry of the monitor list: its text and its item data.
struct MonitorEntry {
    QString text;
    QVariant data;
};
// The whole monitor list: the whole desktop first, carrying no value, then one entry per
// display carrying its position in `monitors`.
QList<MonitorEntry> monitor_entries(const QList<Monitor> &monitors);

} // namespace orvimet
