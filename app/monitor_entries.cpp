/*
 * Builds the entries of the monitor choice from the list of displays, with numbers counted from 1
 * in the text and from 0 in the data.
 */
#include "app/monitor_entries.h"

#include "app/texts.h"

namespace orvimet {

QString monitor_entry_text(int position, const Monitor &monitor) {
    QString text = QStringLiteral("Monitor %1: %2×%3")
                       .arg(position + 1)
                       .arg(monitor.width)
                       .arg(monitor.height);
    if (monitor.primary)
        text += orvimet::tr(QStringLiteral(" – hlavný"));
    return text;
}

QList<MonitorEntry> monitor_entries(const QList<Monitor> &monitors) {
    QList<MonitorEntry> entries{
        {orvimet::tr(QStringLiteral("Všetky monitory (celá pracovná plocha)")), QVariant()}};
    for (qsizetype i = 0; i < monitors.size(); ++i) {
        const int position = static_cast<int>(i);
        // The leading desktop entry shifts the rows: the display at position 0 sits in row 1, so
        // look up `monitors` by the data, not by the row.
        entries.append({monitor_entry_text(position, monitors.at(i)), position});
    }
    return entries;
}

} // namespace orvimet
