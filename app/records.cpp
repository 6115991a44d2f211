/*
 * Searches the QUALITY table by key or by label, and unpacks audio devices from item data.
 */
#include "app/records.h"

namespace orvimet {

const QualityLevel &quality_level(const QString &key) {
    for (const QualityLevel &level : QUALITY) {
        if (key == QLatin1String(level.key))
            return level;
    }
    // This is the "medium" row, so reordering QUALITY changes the fallback.
    return QUALITY[1];
}

QString quality_label(const QString &key) {
    for (const QualityLevel &level : QUALITY) {
        if (key == QLatin1String(level.key))
            return QString::fromUtf8(level.label);
    }
    return {};
}

QString quality_from_legacy(const QString &stored) {
    for (const QualityLevel &level : QUALITY) {
        if (stored == QString::fromUtf8(level.label))
            return QString::fromLatin1(level.key);
    }
    return stored;
}

std::optional<AudioDevice> audio_device_in(const QVariant &item_data) {
    // Checked first because value() returns a default-constructed device, with an empty name, when
    // it cannot convert.
    if (item_data.metaType() != QMetaType::fromType<AudioDevice>())
        return std::nullopt;
    return item_data.value<AudioDevice>();
}

} // namespace orvimet
