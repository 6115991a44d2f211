// TEMPORARY STUB so the skeleton links; replaced by the real implementation.
#include "app/icons.h"
namespace orvimet {
QIcon make_icon(bool) { return {}; }
}
