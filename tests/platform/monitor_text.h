#pragma once

// How QCOMPARE prints a monitor when a comparison fails.

#include "app/records.h"

#include <QString>
#include <QTest>

namespace orvimet {
inline char *toString(const Monitor &m) {
    return qstrdup(qPrintable(QStringLiteral("%1 %2,%3 %4x%5%6")
                                  .arg(m.name)
                                  .arg(m.left)
                                  .arg(m.top)
                                  .arg(m.width)
                                  .arg(m.height)
                                  .arg(m.primary ? " primary" : "")));
}
} // namespace orvimet
