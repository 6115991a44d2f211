// TEMPORARY STUB so the skeleton links; replaced by the real implementation.
#include "platform/hotkey.h"
namespace orvimet {
bool register_global_hotkey() { return false; }
void unregister_global_hotkey() {}
NativeMessageFilter::NativeMessageFilter(Callback a, Callback b) : _on_hotkey(std::move(a)), _on_device_change(std::move(b)) {}
bool NativeMessageFilter::nativeEventFilter(const QByteArray &, void *, qintptr *r) { if (r) *r = 0; return false; }
}
