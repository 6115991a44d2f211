// Built only by the core_has_no_widgets test, with the settings of the widget-free core library:
// the include below must not be found there. Were it found, code without widgets could start
// depending on them again.
#include <QWidget>

int core_includes_a_widget() {
    return sizeof(QWidget);
}
