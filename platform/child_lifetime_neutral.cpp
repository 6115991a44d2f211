// Systems other than Windows and Linux have no way to tie a child to its parent's life here.
#include "platform/child_lifetime.h"

#if !defined(Q_OS_WIN) && !defined(Q_OS_LINUX)

namespace orvimet {

void tie_child_to_this_process(QProcess &, const QString &) {}
QString adopt_started_child(QProcess &) {
    return {};
}

} // namespace orvimet

#endif
