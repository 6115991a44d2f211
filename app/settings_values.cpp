/*
 * Reads loosely typed settings values by switching on the type the QVariant really holds, instead
 * of trusting QVariant's own lenient conversions. A result without a value leaves the choice of a
 * default to the caller.
 */
#include "app/settings_values.h"

#include <QMetaType>

#include <cmath>
#include <limits>

namespace orvimet {

std::optional<int> stored_int(const QVariant &value) {
    switch (value.typeId()) {
    case QMetaType::Int:
        return value.toInt();
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        bool ok = false;
        const qlonglong wide = value.toLongLong(&ok);
        // A stored 3000000000 fits a qlonglong but exceeds the int maximum of 2147483647, so it
        // counts as absent.
        if (!ok || wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max())
            return std::nullopt;
        if (value.typeId() == QMetaType::ULongLong && value.toULongLong() != qulonglong(wide))
            return std::nullopt;
        return int(wide);
    }
    case QMetaType::Double: {
        const double number = value.toDouble();
        // These checks come before the cast because converting a double outside the range of int
        // is undefined. 30.0 gives 30, while 30.5 gives no value.
        if (!std::isfinite(number) || number != std::trunc(number) ||
            number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
            return std::nullopt;
        return int(number);
    }
    case QMetaType::QString: {
        bool ok = false;
        // Spaces around the number are accepted; empty text, "30.0" and numbers too large for int
        // make toInt fail.
        const int number = value.toString().trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
        return number;
    }
    default:
        return std::nullopt;
    }
}

std::optional<bool> stored_bool(const QVariant &value) {
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        // The match is exact: "True", "1" and " true" give no value.
        if (text == QLatin1String("true"))
            return true;
        if (text == QLatin1String("false"))
            return false;
    }
    return std::nullopt;
}

std::optional<QString> stored_string(const QVariant &value) {
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toString();
    // Doubles and booleans end here too.
    default:
        return std::nullopt;
    }
}

} // namespace orvimet
