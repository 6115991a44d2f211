// Off Windows there is no global hotkey and no Windows message; the filter passes everything on.
#include "platform/hotkey.h"

#ifndef Q_OS_WIN

namespace orvimet {

bool register_global_hotkey() {
    return false;
}

void unregister_global_hotkey() {}

bool NativeMessageFilter::nativeEventFilter(const QByteArray &, void *, qintptr *result) {
    if (result)
        *result = 0;
    return false;
}

} // namespace orvimet

#endif
